#pragma once
// A DirectSound 8 buffer on OpenAL: a block of memory handed out by Lock, sent whole to one OpenAL
// buffer by Unlock, and played from its start on the buffer's own OpenAL source. There is no play
// cursor: positions read 0.
#include <AL/al.h>

#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

class IDirectSound3DBufferImp;

class IDirectSoundBufferImp : public Windows::IDirectSoundBuffer8, public IUnknownImp {
public:
    // Keeps a copy of the description; its format pointer points at the buffer's own format.
    explicit IDirectSoundBufferImp(const DSBUFFERDESC &desc);
    ~IDirectSoundBufferImp() override;

    // IID_IDirectSound3DBuffer: the buffer's 3D buffer (made on the first request);
    // IID_IDirectSound3DListener: the program's listener; each with a new reference. Else kGenericFailure.
    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    Windows::ULONG Release() override;
    Windows::HRESULT GetCaps(DSBCAPS *caps) override;
    // Writes 0 to each pointer given.
    Windows::HRESULT GetCurrentPosition(Windows::DWORD *play, Windows::DWORD *write) override;
    Windows::HRESULT GetFormat(WAVEFORMATEX *format, Windows::DWORD sizeAllocated,
                               Windows::DWORD *sizeWritten) override;
    Windows::HRESULT GetVolume(Windows::LONG *volume) override;
    Windows::HRESULT GetPan(Windows::LONG *pan) override;
    Windows::HRESULT GetFrequency(Windows::DWORD *frequency) override;
    // DSBSTATUS_PLAYING while the source plays, else 0.
    Windows::HRESULT GetStatus(Windows::DWORD *status) override;
    Windows::HRESULT Initialize(Windows::IDirectSound8 *directSound, const DSBUFFERDESC *desc) override;
    // Stops the buffer and hands out its memory from offset; a span past the end wraps to the start.
    // bytes 0 means the whole buffer. kGenericFailure for a span larger than the buffer.
    Windows::HRESULT Lock(Windows::DWORD offset, Windows::DWORD bytes, void **ptr1, Windows::DWORD *size1,
                          void **ptr2, Windows::DWORD *size2, Windows::DWORD flags) override;
    // Restarts the sound from its beginning, looping with DSBPLAY_LOOPING; kGenericFailure before any
    // Unlock or on an OpenAL error.
    Windows::HRESULT Play(Windows::DWORD reserved, Windows::DWORD priority, Windows::DWORD flags) override;
    Windows::HRESULT SetCurrentPosition(Windows::DWORD position) override;
    Windows::HRESULT SetFormat(const WAVEFORMATEX *format) override;
    // Stores the volume (hundredths of a decibel) and applies it to a source that exists.
    Windows::HRESULT SetVolume(Windows::LONG volume) override;
    Windows::HRESULT SetPan(Windows::LONG pan) override;
    Windows::HRESULT SetFrequency(Windows::DWORD frequency) override;
    Windows::HRESULT Stop() override;
    // Sends the whole memory to the OpenAL buffer, whatever the arguments say. Formats other than
    // 8- or 16-bit mono or stereo are refused with kGenericFailure, and so is every sound while
    // OpenAL is not up.
    Windows::HRESULT Unlock(void *ptr1, Windows::DWORD size1, void *ptr2, Windows::DWORD size2) override;
    Windows::HRESULT Restore() override;
    Windows::HRESULT SetFX(Windows::DWORD count, DSEFFECTDESC *effects, Windows::DWORD *results) override;
    Windows::HRESULT AcquireResources(Windows::DWORD flags, Windows::DWORD count, Windows::DWORD *results) override;
    Windows::HRESULT GetObjectInPath(Windows::REFGUID object, Windows::DWORD index, Windows::REFGUID iid,
                                     void **out) override;

    // The buffer behind a buffer interface: the buffer itself or the buffer a duplicate stands for.
    static IDirectSoundBufferImp *FromInterface(Windows::IDirectSoundBuffer8 *buffer);

    // The OpenAL format of 8- or 16-bit mono or stereo; 0 for any other layout.
    static ALenum ALFormat(Windows::WORD channels, Windows::WORD bits);
    // Attaches the AL buffer to the source (made when 0), applies volume and 3D parameters and
    // plays; kGenericFailure on an OpenAL error. Shared with duplicates, which own their source.
    static Windows::HRESULT PlaySource(ALuint &source, ALuint alBuffer, Windows::LONG volume,
                                       IDirectSound3DBufferImp *buffer3D, Windows::DWORD flags);
    // Stops the source and detaches its buffer; nothing for source 0.
    static void StopSource(ALuint source);
    // DSBSTATUS_PLAYING when the source is playing.
    static Windows::DWORD SourceStatus(ALuint source);
    // AL_GAIN of the volume on the source; kGenericFailure on an OpenAL error.
    static Windows::HRESULT ApplyVolume(ALuint source, Windows::LONG volume);

    // Shared OpenAL buffers: the buffer's AL buffer goes to the caller, who owns it from then on.
    static Windows::HRESULT TakeALBuffer(Windows::IDirectSoundBuffer8 *buffer, ALuint *name);
    // The buffer plays an AL buffer it does not own.
    static Windows::HRESULT AdoptALBuffer(Windows::IDirectSoundBuffer8 *buffer, ALuint name);
    static Windows::HRESULT MakeALBuffer(ALuint *name, const void *data, Windows::DWORD bytes, Windows::WORD channels,
                                         Windows::WORD bits, Windows::DWORD rate);
    // Stops every live buffer that plays the AL buffer, then deletes it; a deletion OpenAL refuses is
    // retried later.
    static void DeleteSharedALBuffer(ALuint name);
    // At most every 4 s: retries the deletions OpenAL refused.
    static void RetryPendingALBufferDeletes();

    ALuint GetALBuffer() const { return mALBuffer; }
    ALuint GetALSource() const { return mALSource; }
    IDirectSound3DBufferImp *Get3DBuffer() const { return mp3DBuffer; }
    const DSBUFFERDESC &GetDescription() const { return mDescription; }
    const WAVEFORMATEX &GetWaveFormat() const { return mFormat; }

private:
    IDirectSound3DBufferImp *mp3DBuffer = nullptr;
    DSBUFFERDESC mDescription;
    WAVEFORMATEX mFormat = {};
    unsigned char *mpMemory = nullptr;
    ALuint mALBuffer = 0;
    bool mbOwnsALBuffer = true;
    ALuint mALSource = 0;
    Windows::LONG mVolume = 0;
};

} // namespace Tovik
