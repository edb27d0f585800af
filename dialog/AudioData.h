#pragma once
// A sound or piece of music (".aud"): a small meta stream describing the sound (length, wave format,
// buffer flags) followed by an Ogg Vorbis stream in the same file. Loading decodes the whole Ogg
// stream into one DirectSound buffer of 16-bit PCM; every playing AudioSound plays a duplicate of it.
// The streaming state (two alternating regions of one buffer) is kept and can be refilled, though
// the whole sound is decoded at load.
#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "Shared/WindowsCompat/CriticalSection.h"
#include "core/String.h"
#include "dialog/StreamFileReader.h"
#include "meta/d_bool.h"

class MetaClassDescription;
class MetaMemberDescription;
class MetaStream;

class AudioData {
public:
    // The state of streaming the sound through a buffer of two regions.
    class Streamed {
    public:
        Streamed();
        ~Streamed();
        Streamed(const Streamed &) = delete;
        Streamed &operator=(const Streamed &) = delete;

        static MetaClassDescription *InternalGetMetaClassDescription();

        bool mbEnded = false;
        int32_t mLastRegion = 0;
        int32_t mStreamRegionSize = 0;
        float mStreamBufferSecs = 1.0f;
        OggVorbis_File mOggStream;
        bool mbOggOpen = false;
        StreamFileReader mReader;
        String mStreamFileName;
        int32_t mStartOffset = 0;
        float mRegionStartTime[2] = {0.0f, 0.0f};
        float mRegionEndTime[2] = {0.0f, 0.0f};
        Windows::CRITICAL_SECTION mLock;
    };

    // The largest sound buffer a file may ask for.
    static constexpr uint32_t kMaxBufferBytes = 256u << 20;
    // The highest sample rate a sound is played at.
    static constexpr uint32_t kHighestRate = 192000;

    AudioData();
    ~AudioData();
    AudioData(const AudioData &) = delete;
    AudioData &operator=(const AudioData &) = delete;

    // Closes the reader and the Ogg stream, releases the buffer and forgets the file.
    void Clear();
    // Fills the region not filled last from the stream (looping back to its start when asked, else
    // padding with silence and marking the end). 1.
    int32_t RefillRegion(Windows::IDirectSoundBuffer8 *buffer, bool loop);
    // Moves the stream to the time and refills region 0 from there. 1.
    int32_t SeekAndRefill(Windows::IDirectSoundBuffer8 *buffer, float time);

    Windows::IDirectSoundBuffer8 *GetSoundBuffer() const { return mpSoundBuffer; }
    const WAVEFORMATEX &GetWaveFormat() const { return mWaveFormat; }
    const DSBUFFERDESC &GetBufferDescription() const { return mBufferDesc; }

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    // In a chore: the resource's "time" and "contribution" curves; playing, a AudioSound of its own
    // under the resource's controller, hanging on that controller as anonymous object data.
    static void MetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *pClass,
                                                  const MetaMemberDescription *pMember, void *pArgs);

    String mFilename;
    float mLength = 0.0f;
    d_bool mbStreamed;
    int32_t mDataFormat = 0;
    int32_t mBytesPerSecond = 0;
    Windows::IDirectSoundBuffer8 *mpSoundBuffer = nullptr;
    DSBUFFERDESC mBufferDesc = {};
    WAVEFORMATEX mWaveFormat = {};
    int32_t mDSBufferBytes = 0;
    Streamed mStreamInfo;

private:
    // Reads the wave format and buffer fields after the members, checks them, opens the Ogg stream
    // behind them and decodes it into a new buffer.
    void Load(MetaStream &stream);
    // Whether the header describes 16-bit PCM that fits a buffer; says what is wrong otherwise.
    bool CheckFormat(MetaStream &stream);
    void CloseStream();
    // Decodes with ov_read into the memory until it is full or the stream ends; answers the bytes.
    int32_t Decode(uint8_t *memory, int32_t bytes);
    // A load that decoded nothing says so: a warning naming the file where sound could play, a
    // debug line where there is no audio device.
    void ReportNothingDecoded(const String &name, bool hasDevice, int32_t decoded) const;
};
