/*
 * Loads a sound's header, decodes the Ogg Vorbis stream behind it into a DirectSound buffer and
 * attaches playing sounds to chores. Serializing runs the generic member pass first and then, when
 * reading, Load, which checks the header, opens the stream through the callbacks below and decodes
 * it. RefillRegion and SeekAndRefill continue on the same Ogg stream, so they start from wherever
 * the last decode or seek left it. They hold mLock while using it; Load and Clear do not take that
 * lock, so neither may overlap a refill. The flag mbOggOpen decides whether the stream may be used
 * or cleared.
 */
#include "dialog/AudioData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/Elements/ByteOrder.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/ConsoleBase.h"
#include "dialog/AudioSound.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(AudioData, "aud");

namespace {

// vorbisfile reads the file through the resource's reader.
size_t ReadCallback(void *destination, size_t size, size_t count, void *source) {
    // Also keeps the division at the end from dividing by zero.
    if (size == 0 || count == 0)
        return 0;
    // Read takes a 32-bit count, so a larger request is cut down; vorbisfile accepts a short read
    // and asks again.
    const size_t bytes = std::min<size_t>(size * count, INT32_MAX);
    const int32_t got = static_cast<StreamFileReader *>(source)->Read(static_cast<int32_t>(bytes), destination);
    // Like fread, the answer counts whole items, not bytes: 10 bytes read with a size of 4 give 2.
    return static_cast<size_t>(got) / size;
}

// vorbisfile makes a trial seek when it opens a source, and the 0 answered here makes it treat the
// source as seekable, which ov_time_seek and ov_pcm_seek depend on.
int SeekCallback(void *source, ogg_int64_t offset, int origin) {
    static_cast<StreamFileReader *>(source)->Seek(static_cast<int32_t>(offset), origin);
    return 0;
}

// ov_clear calls this, so clearing an open Ogg stream closes the reader as well.
int CloseCallback(void *source) {
    static_cast<StreamFileReader *>(source)->Close();
    return 0;
}

long TellCallback(void *source) {
    return static_cast<StreamFileReader *>(source)->Tell();
}

// The order is fixed by ov_callbacks: read, seek, close, tell.
const ov_callbacks kCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

// ov_read's samples in the order the sound buffer plays them: the host's.
constexpr int kBigEndianSamples = ByteOrder::kHostIsBigEndian ? 1 : 0;

} // namespace

AudioData::Streamed::Streamed() {
    std::memset(&mOggStream, 0, sizeof(mOggStream));
    Windows::InitializeCriticalSection(&mLock);
}

// The Ogg stream has to go first, because ov_clear calls CloseCallback on mReader. The lock goes
// last. When an AudioData is destroyed, its Clear has already run and reset mbOggOpen, so ov_clear
// is not called a second time here.
AudioData::Streamed::~Streamed() {
    if (mbOggOpen)
        ov_clear(&mOggStream);
    mbOggOpen = false;
    mReader.Close();
    Windows::DeleteCriticalSection(&mLock);
}

MetaClassDescription *AudioData::Streamed::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Streamed>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int32_t> regionSize;
        static MetaHelpers::MemberStorage<float> bufferSecs;
        MetaHelpers::AddMember(description, regionSize, "mStreamRegionSize",
                               MetaHelpers::MemberOffset<Streamed>(&Streamed::mStreamRegionSize));
        MetaHelpers::AddMember(description, bufferSecs, "mStreamBufferSecs",
                               MetaHelpers::MemberOffset<Streamed>(&Streamed::mStreamBufferSecs));
    });
}

AudioData::AudioData() = default;

AudioData::~AudioData() {
    Clear();
}

// Can be called repeatedly: the flag lets ov_clear run once per successful open. The explicit
// Close covers a reader that was opened without an Ogg stream on top of it.
void AudioData::CloseStream() {
    if (mStreamInfo.mbOggOpen)
        ov_clear(&mStreamInfo.mOggStream);
    mStreamInfo.mbOggOpen = false;
    mStreamInfo.mReader.Close();
}

// Gives up this object's reference to the buffer. The length, wave format and buffer description
// keep their last values, so a null mpSoundBuffer is the sign that nothing is loaded.
void AudioData::Clear() {
    CloseStream();
    if (mpSoundBuffer)
        mpSoundBuffer->Release();
    mpSoundBuffer = nullptr;
    mFilename = String();
    mDataFormat = 0;
    mDSBufferBytes = 0;
}

// mWaveFormat and mBufferDesc are not registered as members; MetaOperation_Serialize and Load
// handle their fields by hand.
MetaClassDescription *AudioData::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<AudioData>([](MetaClassDescription &description) {
        description.mpExt = "aud";
        description.mpDescription = "Audio File";
        static MetaOperationDescription serialize, length;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &AudioData::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &AudioData::MetaOperation_GetLength);
        static MetaOperationDescription addToChore, addToAgentInst;
        MetaHelpers::InstallOperation(description, addToChore, Meta_AddToChore, &AudioData::MetaOperation_AddToChore);
        MetaHelpers::InstallOperation(description, addToAgentInst, MetaOp_AddToChoreAgentInst,
                                      &AudioData::MetaOperation_AddToChoreAgentInst);
        static MetaHelpers::MemberStorage<String> filename;
        static MetaHelpers::MemberStorage<float> length_;
        static MetaHelpers::MemberStorage<d_bool> streamed;
        static MetaHelpers::MemberStorage<int32_t> dataFormat, bytesPerSecond, bufferBytes;
        static MetaHelpers::MemberStorage<Streamed> streamInfo;
        MetaHelpers::AddMember(description, filename, "mFilename", MetaHelpers::MemberOffset<AudioData>(&AudioData::mFilename));
        MetaHelpers::AddMember(description, length_, "mLength", MetaHelpers::MemberOffset<AudioData>(&AudioData::mLength));
        MetaHelpers::AddMember(description, streamed, "mbStreamed",
                               MetaHelpers::MemberOffset<AudioData>(&AudioData::mbStreamed));
        MetaHelpers::AddMember(description, dataFormat, "mDataFormat",
                               MetaHelpers::MemberOffset<AudioData>(&AudioData::mDataFormat));
        MetaHelpers::AddMember(description, bytesPerSecond, "mBytesPerSecond",
                               MetaHelpers::MemberOffset<AudioData>(&AudioData::mBytesPerSecond));
        MetaHelpers::AddMember(description, bufferBytes, "mDSBufferBytes",
                               MetaHelpers::MemberOffset<AudioData>(&AudioData::mDSBufferBytes));
        MetaHelpers::AddMember(description, streamInfo, "mStreamInfo",
                               MetaHelpers::MemberOffset<AudioData>(&AudioData::mStreamInfo));
    });
}

void AudioData::MetaOperation_GetLength(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    if (pObj && pArgs)
        *static_cast<float *>(pArgs) = static_cast<AudioData *>(pObj)->mLength;
}

void AudioData::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs) {
    auto *data = static_cast<AudioData *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!data || !stream)
        return;
    // Has to come before Load, which needs mLength to check the format and to size the buffer.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (stream->mMode == MetaStream::eMode_Write) {
        // These eight fields must keep the order and types in which Load reads them; a change on
        // one side alone shifts everything after it.
        WAVEFORMATEX &format = data->mWaveFormat;
        stream->serialize_number(format.nChannels);
        stream->serialize_number(format.wBitsPerSample);
        stream->serialize_number(format.nSamplesPerSec);
        stream->serialize_number(format.nAvgBytesPerSec);
        stream->serialize_number(format.nBlockAlign);
        stream->serialize_number(format.wFormatTag);
        stream->serialize_number(data->mBufferDesc.dwFlags);
        stream->serialize_number(data->mBufferDesc.dwBufferBytes);
        return;
    }
    data->Load(*stream);
}

bool AudioData::CheckFormat(MetaStream &stream) {
    const WAVEFORMATEX &f = mWaveFormat;
    // The tests run in order and the first failure supplies the message. Later tests lean on
    // earlier ones: with at most two channels and 192000 samples per second, the byte rate cannot
    // overflow 32 bits. For 44100 Hz stereo the block must be 4 bytes and the rate 176400 bytes
    // per second, which lets a sound last about 1521 seconds before it passes kMaxBufferBytes. The
    // isfinite test is needed because a NaN length would pass both comparisons after it.
    const char *problem = nullptr;
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.wBitsPerSample != 16 || (f.nChannels != 1 && f.nChannels != 2))
        problem = "is not 16-bit mono or stereo PCM";
    else if (f.nSamplesPerSec == 0 || f.nSamplesPerSec > kHighestRate || f.nBlockAlign != f.nChannels * 2 ||
             f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign)
        problem = "has an inconsistent wave format";
    else if (!std::isfinite(mLength) || mLength < 0.0f ||
             static_cast<double>(f.nAvgBytesPerSec) * mLength > kMaxBufferBytes)
        problem = "has a length no sound buffer can hold";
    if (!problem)
        return true;
    if (ConsoleBase *console = ConsoleFor())
        *console << "AudioData \"" << stream.mName << "\" " << problem << "\n";
    // The stream is marked as failed even when there is no console to print to.
    stream.Fail("audio format");
    return false;
}

void AudioData::Load(MetaStream &stream) {
    // The object may already hold a sound, so the old stream and buffer are let go before anything
    // new is read.
    CloseStream();
    if (mpSoundBuffer)
        mpSoundBuffer->Release();
    mpSoundBuffer = nullptr;

    mWaveFormat = {};
    mWaveFormat.cbSize = 18;
    stream.serialize_number(mWaveFormat.nChannels);
    stream.serialize_number(mWaveFormat.wBitsPerSample);
    stream.serialize_number(mWaveFormat.nSamplesPerSec);
    stream.serialize_number(mWaveFormat.nAvgBytesPerSec);
    stream.serialize_number(mWaveFormat.nBlockAlign);
    stream.serialize_number(mWaveFormat.wFormatTag);
    stream.serialize_number(mBufferDesc.dwFlags);
    stream.serialize_number(mBufferDesc.dwBufferBytes);
    // Nothing below may run on an unchecked header: the rounding divides by nBlockAlign, which
    // CheckFormat has shown to be 2 or 4.
    if (stream.HasFailed() || !CheckFormat(stream))
        return;

    // The buffer always holds the whole sound, in whole sample frames, whatever the file stored.
    mBufferDesc.dwSize = kDSBufferDescSize;
    // Points into this object, so the description is good only as long as this AudioData lives.
    mBufferDesc.lpwfxFormat = &mWaveFormat;
    mBufferDesc.dwReserved = 0;
    // Rounds down to whole frames. At 176400 bytes per second and 4 bytes per frame, 0.1235
    // seconds come to 21785 bytes, which become 21784.
    const auto bytes = static_cast<uint32_t>(std::max(0.0f, static_cast<float>(mWaveFormat.nAvgBytesPerSec) * mLength));
    mBufferDesc.dwBufferBytes = bytes - bytes % mWaveFormat.nBlockAlign;
    mBufferDesc.guid3DAlgorithm = Windows::GUID_NULL;

    // The Ogg Vorbis stream follows the header in the same file, read through the file system by the
    // name the stream was opened with, which finds archived files too. vorbisfile counts offsets from
    // where the reader starts, so the reader starts at the top of the file and page synchronisation
    // skips the header.
    Streamed &info = mStreamInfo;
    info.mStreamFileName = stream.mName;
    info.mStartOffset = 0;
    info.mReader.OpenFile(info.mStreamFileName, info.mStartOffset);
    // vorbisfile keeps the address of mReader, so the reader has to stay in place and open while
    // the Ogg stream is in use. When opening fails, vorbisfile does not call the close callback,
    // so the reader is closed by hand below.
    if (ov_open_callbacks(&info.mReader, &info.mOggStream, nullptr, 0, kCallbacks) != 0) {
        std::memset(&info.mOggStream, 0, sizeof(info.mOggStream));
        info.mReader.Close();
        if (ConsoleBase *console = ConsoleFor())
            *console << "AudioData \"" << stream.mName << "\" holds no Ogg Vorbis stream\n";
        stream.Fail("Ogg Vorbis stream");
        return;
    }
    // Set only after a successful open, since this flag is what permits ov_clear later.
    info.mbOggOpen = true;
    // The -1 asks for the current logical bitstream. Its channels and rate must equal the
    // header's, because the buffer is sized and played by the header while the samples come from
    // the stream; a difference would change the speed or mix up the channels.
    const vorbis_info *vorbis = ov_info(&info.mOggStream, -1);
    if (!vorbis || vorbis->channels != mWaveFormat.nChannels ||
        vorbis->rate != static_cast<long>(mWaveFormat.nSamplesPerSec)) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "AudioData \"" << stream.mName << "\": the Ogg Vorbis stream's format differs from the header\n";
        CloseStream();
        stream.Fail("Ogg Vorbis format");
        return;
    }
    info.mRegionStartTime[0] = static_cast<float>(ov_time_tell(&info.mOggStream));

    // A missing device or a refused buffer does not fail the load. The sound stays without a
    // buffer, decoded stays 0 and ReportNothingDecoded says why.
    IDirectSound8 *device = Tovik::IDirectSoundImp::Current();
    if (device && device->CreateSoundBuffer(&mBufferDesc, &mpSoundBuffer, nullptr) != 0)
        mpSoundBuffer = nullptr;
    int32_t decoded = 0;
    if (mpSoundBuffer && mBufferDesc.dwBufferBytes > 0) {
        void *memory = nullptr;
        Windows::DWORD locked = 0;
        // The whole buffer is locked from its start, so the region cannot wrap and no second
        // pointer is needed.
        if (mpSoundBuffer->Lock(0, mBufferDesc.dwBufferBytes, &memory, &locked, nullptr, nullptr,
                                DSBLOCK_ENTIREBUFFER) == 0 &&
            memory) {
            decoded = Decode(static_cast<uint8_t *>(memory), static_cast<int32_t>(locked));
            // A stream shorter than its header says ends in silence, not in stale memory.
            std::memset(static_cast<uint8_t *>(memory) + decoded, 0, locked - static_cast<uint32_t>(decoded));
            mpSoundBuffer->Unlock(memory, mBufferDesc.dwBufferBytes, nullptr, 0);
        }
    }
    info.mRegionEndTime[0] = static_cast<float>(ov_time_tell(&info.mOggStream));
    ReportNothingDecoded(stream.mName, device != nullptr, decoded);
}

// Stays quiet when something was decoded or when the header describes an empty sound. The silent
// case is tested before the missing buffer, because without a device the buffer is null too and
// would otherwise be described as a buffer that could not be made.
void AudioData::ReportNothingDecoded(const String &name, bool hasDevice, int32_t decoded) const {
    if (decoded > 0 || mBufferDesc.dwBufferBytes == 0)
        return;
    // Without a device, or on a machine where OpenAL opens none, every sound is silent by design.
    const bool silentByDesign = !hasDevice || !Tovik::IDirectSoundImp::IsOpenALReady();
    ConsoleBase *console = ConsoleFor("Audio", silentByDesign ? ConsoleBase::kDebug : ConsoleBase::kWarning);
    if (!console)
        return;
    *console << "AudioData \"" << name << "\": ";
    if (silentByDesign)
        *console << "no audio device, so nothing was decoded\n";
    else if (!mpSoundBuffer)
        *console << "no sound buffer could be made for it, so nothing was decoded; it plays silently\n";
    else
        *console << "its Ogg Vorbis stream decoded to no sound; it plays silently\n";
}

// ov_read hands out a limited piece per call, often far less than asked for, hence the loop. The
// arguments 2 and 1 ask for signed 16-bit samples. Zero means the end of the stream and a negative
// value an error; both stop the loop, so callers must expect fewer bytes than they wanted.
int32_t AudioData::Decode(uint8_t *memory, int32_t bytes) {
    int32_t total = 0;
    int bitstream = 0;
    while (total < bytes) {
        const long got = ov_read(&mStreamInfo.mOggStream, reinterpret_cast<char *>(memory + total), bytes - total,
                                 kBigEndianSamples, 2, 1, &bitstream);
        if (got <= 0)
            break;
        total += static_cast<int32_t>(got);
    }
    return total;
}

// The lock is held from start to end, so the region index, the region times and the stream
// position change together.
int32_t AudioData::RefillRegion(Windows::IDirectSoundBuffer8 *buffer, bool loop) {
    Streamed &info = mStreamInfo;
    Windows::EnterCriticalSection(&info.mLock);
    info.mbEnded = false;
    const float t = info.mbOggOpen ? static_cast<float>(ov_time_tell(&info.mOggStream)) : 0.0f;
    // Alternates between the halves: after region 0 comes region 1, at offset mStreamRegionSize,
    // and after region 1 comes region 0, at offset 0. The index moves on even if the buffer cannot
    // be locked.
    const int32_t region = info.mLastRegion != 0 ? 0 : 1;
    info.mLastRegion = region;
    info.mRegionStartTime[region] = t;
    const auto offset = static_cast<Windows::DWORD>(region == 0 ? 0 : info.mStreamRegionSize);
    void *memory = nullptr;
    Windows::DWORD locked = 0;
    if (buffer && info.mStreamRegionSize > 0 &&
        buffer->Lock(offset, static_cast<Windows::DWORD>(info.mStreamRegionSize), &memory, &locked, nullptr,
                     nullptr, 0) == 0 &&
        memory) {
        auto *bytes = static_cast<uint8_t *>(memory);
        const auto size = static_cast<int32_t>(locked);
        if (mDataFormat == 1 && info.mbOggOpen) {
            int32_t total = Decode(bytes, size);
            // At the end of the stream: start over in the same region, or pad with silence.
            while (total < size) {
                // With a region of 8192 bytes and a sound of 5000, starting at its beginning, the
                // first decode gives 5000 bytes and the rewound stream the other 3192. A very
                // short sound may go round several times.
                if (loop && ov_pcm_seek(&info.mOggStream, 0) == 0) {
                    const int32_t more = Decode(bytes + total, size - total);
                    // Without this test a stream that yields nothing after rewinding would loop
                    // forever; instead it falls through to the silence.
                    if (more > 0) {
                        total += more;
                        continue;
                    }
                }
                std::memset(bytes + total, 0, static_cast<size_t>(size - total));
                info.mbEnded = true;
                break;
            }
        }
        buffer->Unlock(memory, locked, nullptr, 0);
    }
    // Taken after decoding, so when the stream has looped, a region's end time can be smaller than
    // its start time.
    info.mRegionEndTime[region] = info.mbOggOpen ? static_cast<float>(ov_time_tell(&info.mOggStream)) : 0.0f;
    Windows::LeaveCriticalSection(&info.mLock);
    return 1;
}

int32_t AudioData::SeekAndRefill(Windows::IDirectSoundBuffer8 *buffer, float time) {
    Streamed &info = mStreamInfo;
    Windows::EnterCriticalSection(&info.mLock);
    if (info.mbOggOpen)
        ov_time_seek(&info.mOggStream, time);
    // Makes the refill below choose region 0, because it takes the region that was not filled
    // last.
    info.mLastRegion = 1;
    Windows::LeaveCriticalSection(&info.mLock);
    // Called after the lock is released, since RefillRegion takes it itself. Looping is on, so a
    // seek close to the end goes on with the start of the sound.
    return RefillRegion(buffer, true);
}

void AudioData::MetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                                   void *pArgs) {
    DefaultMetaOperation_AddToChore(pObj, pClass, pMember, pArgs);
}

void AudioData::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                            void *pArgs) {
    // Without an instance or its controller there is nothing to hang the sound on, so none is
    // created.
    auto *instance = static_cast<ChoreAgentInst *>(pArgs);
    PlaybackController *controller = instance ? instance->mpResourceController.get() : nullptr;
    if (!pObj || !controller)
        return;
    // Each call makes its own AudioSound, so several instances can play the same data
    // independently. It gets its data and controller before it is attached; afterwards this
    // function keeps no pointer to it, and it is reached through the controller.
    auto *sound = new AudioSound();
    sound->SetAudioData(static_cast<AudioData *>(pObj));
    sound->SetPlaybackController(controller);
    controller->AddObjDataAnon(sound);
}
