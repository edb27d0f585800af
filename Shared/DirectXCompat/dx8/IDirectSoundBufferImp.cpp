/*
 * Plays DirectSound buffers through OpenAL. Samples take the path SetFormat, Lock, writing into
 * process memory, then Unlock, which uploads them to an AL buffer; Play attaches that to an AL
 * source made at the first play. An AL buffer can also be made apart and shared: non-owners leave
 * its deletion to DeleteSharedALBuffer, and names OpenAL will not yet delete wait in a set for a
 * later retry. The static source helpers take the source as an argument and keep no state of the
 * object.
 */
#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"

#include <AL/alext.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "Shared/DirectXCompat/dx8/IDirectSound3DBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSound3DListenerImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundDupeBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/Elements/LogChannel.h"

namespace {

constinit LogChannel gIDirectSoundBufferImpLog("code", "IDirectSoundBufferImp", 4);

// Buffers of 16384 bytes and more give their memory back after each Unlock.
constexpr Windows::DWORD kKeepMemoryBelow = 16384;

// The constructor enters a buffer and the destructor removes it, so DeleteSharedALBuffer can find
// the users of an AL name. A static inside a function is built at first use, whatever the order in
// which other statics are constructed.
std::unordered_set<Tovik::IDirectSoundBufferImp *> &LiveBuffers() {
    static std::unordered_set<Tovik::IDirectSoundBufferImp *> buffers;
    return buffers;
}

// AL buffers whose deletion OpenAL refused (still queued somewhere), and the time of the last retry.
std::unordered_set<ALuint> &PendingDeletes() {
    static std::unordered_set<ALuint> names;
    return names;
}
// Zero makes the first retry go ahead, as the clock is then far more than 4 seconds on.
time_t gLastRetry = 0;

// OpenAL Soft's default resampler is linear: a sound of a lower rate than the device's (the 8 kHz
// voices) keeps mirror images of itself above its band, heard as a metallic hiss. The band-limited
// (sinc) resampler of the highest order removes them; -1 when the library offers none.
ALint BandLimitedResampler() {
    // -2 means not yet asked, which keeps it apart from -1, the answer that there is none. The
    // search runs once and its result serves later sources.
    static ALint chosen = -2;
    if (chosen != -2)
        return chosen;
    // Set before the extension check, so an early return is remembered too and the library is not
    // asked again.
    chosen = -1;
    if (!alIsExtensionPresent("AL_SOFT_source_resampler"))
        return chosen;
    auto nameOf = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    // A null function pointer ends the loop before its first round, leaving -1. There is no break
    // after a match: the last name containing "Sinc" wins.
    for (ALint i = 0; nameOf && i < count; ++i) {
        const ALchar *name = nameOf(AL_RESAMPLER_NAME_SOFT, i);
        // Listed from the plainest to the finest.
        if (name && std::strstr(name, "Sinc"))
            chosen = i;
    }
    // Clears whatever the queries raised, so the caller's next check does not see it.
    alGetError();
    return chosen;
}

} // namespace

namespace Tovik {

IDirectSoundBufferImp::IDirectSoundBufferImp(const DSBUFFERDESC &desc) : mDescription(desc) {
    // The copied description still points at the caller's format, which may not outlive the call.
    // It is turned to this object's own mFormat, which SetFormat fills.
    mDescription.lpwfxFormat = &mFormat;
    LiveBuffers().insert(this);
}

IDirectSoundBufferImp::~IDirectSoundBufferImp() {
    // Comes first because it takes the AL buffer off the source; OpenAL refuses to delete a buffer
    // that is still attached.
    StopSource(mALSource);
    if (mp3DBuffer) {
        // Others may hold references to the 3D part and keep it alive after this Release.
        // Detached, it stores their settings and no longer reaches for this buffer.
        mp3DBuffer->DetachBuffer();
        mp3DBuffer->Release();
        mp3DBuffer = nullptr;
    }
    std::free(mpMemory);
    mpMemory = nullptr;
    if (mALSource)
        alDeleteSources(1, &mALSource);
    // A taken or adopted name may be in use by other buffers, so only an owner deletes it.
    if (mALBuffer && mbOwnsALBuffer)
        alDeleteBuffers(1, &mALBuffer);
    alGetError();
    LiveBuffers().erase(this);
}

// A duplicate resolves to the original that holds the samples, so the static functions on AL
// buffers accept either kind. Null or a foreign implementation gives null.
IDirectSoundBufferImp *IDirectSoundBufferImp::FromInterface(Windows::IDirectSoundBuffer8 *buffer) {
    if (auto *own = dynamic_cast<IDirectSoundBufferImp *>(buffer))
        return own;
    if (auto *duplicate = dynamic_cast<IDirectSoundDupeBufferImp *>(buffer))
        return duplicate->GetOriginal();
    return nullptr;
}

Windows::HRESULT IDirectSoundBufferImp::QueryInterface(Windows::REFIID iid, void **object) {
    if (!object)
        return Windows::kGenericFailure;
    // The 3D part is made on first request and kept. The reference added here is the caller's; the
    // buffer holds its own until the destructor releases it.
    if (Windows::IsEqualGUID(iid, IID_IDirectSound3DBuffer)) {
        if (!mp3DBuffer)
            mp3DBuffer = new IDirectSound3DBufferImp(this);
        mp3DBuffer->AddRef();
        *object = static_cast<Windows::IDirectSound3DBuffer *>(mp3DBuffer);
        return 0;
    }
    if (Windows::IsEqualGUID(iid, IID_IDirectSound3DListener)) {
        *object = static_cast<Windows::IDirectSound3DListener *>(IDirectSound3DListenerImp::Acquire());
        return 0;
    }
    return Windows::kGenericFailure;
}

Windows::ULONG IDirectSoundBufferImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirectSoundBufferImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT IDirectSoundBufferImp::GetCaps(DSBCAPS *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetCurrentPosition(Windows::DWORD *play, Windows::DWORD *write) {
    // No position is tracked: both answers are 0 even while the sound plays.
    if (play)
        *play = 0;
    if (write)
        *write = 0;
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetFormat(WAVEFORMATEX *, Windows::DWORD, Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetVolume(Windows::LONG *volume) {
    if (volume)
        *volume = mVolume;
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetPan(Windows::LONG *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetFrequency(Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetStatus(Windows::DWORD *status) {
    // Asks OpenAL at the time of the call, so a sound that ran out reports 0 without a Stop. A
    // buffer never played has no source and also reports 0.
    if (status)
        *status = SourceStatus(mALSource);
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::Initialize(Windows::IDirectSound8 *, const DSBUFFERDESC *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::Lock(Windows::DWORD offset, Windows::DWORD bytes, void **ptr1,
                                             Windows::DWORD *size1, void **ptr2, Windows::DWORD *size2,
                                             Windows::DWORD) {
    // The sound is silenced before its samples change, even if the checks below then refuse the
    // lock.
    Stop();
    const Windows::DWORD total = mDescription.dwBufferBytes;
    if (bytes == 0)
        bytes = total;
    // A span can wrap once, but never covers more than the buffer.
    if (total == 0 || offset >= total || bytes > total)
        return Windows::kGenericFailure;
    // Made on the first lock, and again after an Unlock that freed it. malloc does not clear it,
    // so bytes the caller leaves unwritten are undefined.
    if (!mpMemory) {
        mpMemory = static_cast<unsigned char *>(std::malloc(total));
        if (!mpMemory)
            return Windows::kGenericFailure;
    }
    if (ptr1)
        *ptr1 = mpMemory + offset;
    // What lies between the offset and the end. With 1000 bytes in total, offset 800 and 500
    // wanted, the first part is 200 bytes and the second is 300 from the start of the memory.
    const Windows::DWORD room = total - offset;
    if (bytes <= room) {
        if (size1)
            *size1 = bytes;
        // The second part is reported only when both of its pointers are given; a caller passing
        // null for them learns of a wrap only from a first size smaller than requested.
        if (ptr2 && size2) {
            *ptr2 = nullptr;
            *size2 = 0;
        }
    } else {
        if (size1)
            *size1 = room;
        if (ptr2 && size2) {
            *ptr2 = mpMemory;
            *size2 = bytes - room;
        }
    }
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::Play(Windows::DWORD, Windows::DWORD, Windows::DWORD flags) {
    // A primary buffer has no sound of its own here, so playing it succeeds without touching
    // OpenAL.
    if (mDescription.dwFlags & DSBCAPS_PRIMARYBUFFER)
        return 0;
    // Nothing was uploaded or adopted yet: Unlock or AdoptALBuffer must come first.
    if (!mALBuffer)
        return Windows::kGenericFailure;
    // mALSource goes by reference, as PlaySource creates the source at the first play and stores
    // its name there for later plays.
    return PlaySource(mALSource, mALBuffer, mVolume, mp3DBuffer, flags);
}

Windows::HRESULT IDirectSoundBufferImp::SetCurrentPosition(Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::SetFormat(const WAVEFORMATEX *format) {
    // A null format leaves the present one in place and counts as success.
    if (!format)
        return 0;
    mFormat.wFormatTag = format->wFormatTag;
    mFormat.nChannels = format->nChannels;
    mFormat.nSamplesPerSec = format->nSamplesPerSec;
    mFormat.nAvgBytesPerSec = format->nAvgBytesPerSec;
    mFormat.nBlockAlign = format->nBlockAlign;
    mFormat.wBitsPerSample = format->wBitsPerSample;
    mFormat.cbSize = format->cbSize;
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::SetVolume(Windows::LONG volume) {
    // Remembered even without a source, because Play applies the stored volume to the source each
    // time.
    mVolume = volume;
    return mALSource ? ApplyVolume(mALSource, volume) : 0;
}

Windows::HRESULT IDirectSoundBufferImp::SetPan(Windows::LONG) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::SetFrequency(Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::Stop() {
    StopSource(mALSource);
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::Unlock(void *, Windows::DWORD, void *, Windows::DWORD) {
    // Without OpenAL (no audio device opened, as reported then) every OpenAL call answers with an
    // error of its own: the sound cannot be made, and there is no earlier error to eat.
    if (!IDirectSoundImp::IsOpenALReady()) {
        Stop();
        return Windows::kGenericFailure;
    }
    // Any error here stems from earlier code; it is logged and cleared so the checks below concern
    // only the upload.
    if (alGetError() != AL_NO_ERROR)
        gIDirectSoundBufferImpLog.Error("eating pre-Unlock error");
    // alBufferData fails on a buffer attached to a source, so this object's source must let go of
    // it first.
    Stop();
    const ALenum format = ALFormat(mFormat.nChannels, mFormat.wBitsPerSample);
    if (!format || !mpMemory)
        return Windows::kGenericFailure;
    // The name is made once and refilled by later unlocks. After a failure it is put back to 0,
    // which Play reads as nothing to play.
    if (!mALBuffer) {
        alGenBuffers(1, &mALBuffer);
        if (alGetError() != AL_NO_ERROR) {
            mALBuffer = 0;
            return Windows::kGenericFailure;
        }
        mbOwnsALBuffer = true;
    }
    alGetError();
    // Uploads the whole buffer, not just the locked part, whose pointers and sizes Unlock ignores.
    // OpenAL copies the samples, which is why the memory may be freed afterwards.
    alBufferData(mALBuffer, format, mpMemory, static_cast<ALsizei>(mDescription.dwBufferBytes),
                 static_cast<ALsizei>(mFormat.nSamplesPerSec));
    if (alGetError() != AL_NO_ERROR)
        return Windows::kGenericFailure;
    // A smaller buffer keeps its samples, so a partial Lock can change some and leave the rest. A
    // buffer of 16384 bytes or more gets new memory at the next Lock and must be written in full.
    if (mDescription.dwBufferBytes >= kKeepMemoryBelow) {
        std::free(mpMemory);
        mpMemory = nullptr;
    }
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::Restore() {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::SetFX(Windows::DWORD, DSEFFECTDESC *, Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::AcquireResources(Windows::DWORD, Windows::DWORD, Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::GetObjectInPath(Windows::REFGUID, Windows::DWORD, Windows::REFGUID, void **) {
    return 0;
}

// 0 means that no format fits and callers treat it as failure: only 8 or 16 bits with one or two
// channels pass, so 24-bit or six-channel sound is refused.
ALenum IDirectSoundBufferImp::ALFormat(Windows::WORD channels, Windows::WORD bits) {
    if (bits != 8 && bits != 16)
        return 0;
    if (channels == 1)
        return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    if (channels == 2)
        return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::PlaySource(ALuint &source, ALuint alBuffer, Windows::LONG volume,
                                                   IDirectSound3DBufferImp *buffer3D, Windows::DWORD flags) {
    // Playing again restarts from the beginning; the source must be stopped before another AL
    // buffer can be attached to it.
    StopSource(source);
    alGetError();
    if (!source) {
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) {
            source = 0;
            return Windows::kGenericFailure;
        }
        // Chosen once for each new source. It is a refinement only: an error from setting it is
        // cleared and the sound plays with the default.
        if (const ALint resampler = BandLimitedResampler(); resampler >= 0) {
            alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, resampler);
            alGetError();
        }
    }
    alSourcei(source, AL_BUFFER, static_cast<ALint>(alBuffer));
    alSourcef(source, AL_PITCH, 1.0f);
    if (alGetError() != AL_NO_ERROR)
        return Windows::kGenericFailure;
    // Its result is not looked at: a refused gain does not keep the sound from starting.
    ApplyVolume(source, volume);
    if (buffer3D) {
        // The 3D part brings settings made before this source existed; a failure here ends the
        // play before it starts.
        if (buffer3D->ApplyToSource(source) != 0)
            return Windows::kGenericFailure;
    } else {
        // A source is reused from play to play, so without a 3D part its position and velocity are
        // put back to zero.
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        if (alGetError() != AL_NO_ERROR)
            return Windows::kGenericFailure;
    }
    alSourcei(source, AL_LOOPING, (flags & DSBPLAY_LOOPING) ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
    // A source that did not start is not reported as playing.
    if (alGetError() != AL_NO_ERROR)
        return Windows::kGenericFailure;
    return 0;
}

void IDirectSoundBufferImp::StopSource(ALuint source) {
    if (!source)
        return;
    alSourceStop(source);
    // Stopping alone leaves the AL buffer attached, and it could then be neither refilled nor
    // deleted. Source 0, a sound never played, is passed over above.
    alSourcei(source, AL_BUFFER, 0);
    alGetError();
}

Windows::DWORD IDirectSoundBufferImp::SourceStatus(ALuint source) {
    if (!source)
        return 0;
    // Preset, so a query that fails leaves a value that reads as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetError();
    // AL_INITIAL is a source whose play never started.
    return state == AL_PLAYING ? DSBSTATUS_PLAYING : 0;
}

Windows::HRESULT IDirectSoundBufferImp::ApplyVolume(ALuint source, Windows::LONG volume) {
    alGetError();
    alSourcef(source, AL_GAIN, IDirectSoundImp::VolumeToGain(volume));
    return alGetError() == AL_NO_ERROR ? 0 : Windows::kGenericFailure;
}

// Lets the caller have the AL name: this buffer can still play it but no longer deletes it. The
// name may be 0 if nothing was uploaded. The sample memory is freed, whatever its size.
Windows::HRESULT IDirectSoundBufferImp::TakeALBuffer(Windows::IDirectSoundBuffer8 *buffer, ALuint *name) {
    IDirectSoundBufferImp *own = FromInterface(buffer);
    if (!own || !name)
        return Windows::kGenericFailure;
    own->Stop();
    *name = own->mALBuffer;
    own->mbOwnsALBuffer = false;
    std::free(own->mpMemory);
    own->mpMemory = nullptr;
    return 0;
}

Windows::HRESULT IDirectSoundBufferImp::AdoptALBuffer(Windows::IDirectSoundBuffer8 *buffer, ALuint name) {
    IDirectSoundBufferImp *own = FromInterface(buffer);
    if (!own)
        return Windows::kGenericFailure;
    own->Stop();
    // An owned AL buffer is deleted before its name is overwritten, since nothing else would
    // remember it. Adopting the name already held must not delete it, hence the last test.
    if (own->mALBuffer && own->mbOwnsALBuffer && own->mALBuffer != name)
        alDeleteBuffers(1, &own->mALBuffer);
    alGetError();
    own->mALBuffer = name;
    // The adopted name belongs to whoever made it, so the destructor leaves it alone and several
    // sound buffers can play it at once.
    own->mbOwnsALBuffer = false;
    return 0;
}

// Makes an AL buffer straight from samples without a sound buffer around it; AdoptALBuffer can
// then give it to one or more. The data must hold the given number of bytes for the length of the
// call.
Windows::HRESULT IDirectSoundBufferImp::MakeALBuffer(ALuint *name, const void *data, Windows::DWORD bytes,
                                                     Windows::WORD channels, Windows::WORD bits, Windows::DWORD rate) {
    if (!name)
        return Windows::kGenericFailure;
    const ALenum format = ALFormat(channels, bits);
    if (!format || !IDirectSoundImp::IsOpenALReady())
        return Windows::kGenericFailure;
    if (alGetError() != AL_NO_ERROR)
        gIDirectSoundBufferImpLog.Error("eating pre-Unlock error");
    alGenBuffers(1, name);
    if (alGetError() != AL_NO_ERROR)
        return Windows::kGenericFailure;
    alBufferData(*name, format, data, static_cast<ALsizei>(bytes), static_cast<ALsizei>(rate));
    if (alGetError() != AL_NO_ERROR) {
        // A name without samples is of no use: it is deleted and zeroed, so the caller does not
        // keep a dead name.
        alDeleteBuffers(1, name);
        alGetError();
        *name = 0;
        return Windows::kGenericFailure;
    }
    return 0;
}

void IDirectSoundBufferImp::DeleteSharedALBuffer(ALuint name) {
    if (!name)
        return;
    // OpenAL refuses to delete a buffer while a source holds it, so the sound buffers using the
    // name are stopped first. Non-owners also forget it, and their Play then fails instead of
    // using a deleted name.
    for (IDirectSoundBufferImp *buffer : LiveBuffers()) {
        if (buffer->mALBuffer != name)
            continue;
        buffer->Stop();
        if (!buffer->mbOwnsALBuffer)
            buffer->mALBuffer = 0;
    }
    alGetError();
    alDeleteBuffers(1, &name);
    // A source outside this set may still hold the buffer; the name is kept so that
    // RetryPendingALBufferDeletes can try again.
    if (alGetError() != AL_NO_ERROR)
        PendingDeletes().insert(name);
}

void IDirectSoundBufferImp::RetryPendingALBufferDeletes() {
    const time_t now = std::time(nullptr);
    // Limits the work to one pass in more than 4 seconds: after a retry at second 100, a call at
    // 104 returns at once and one at 105 tries again.
    if (now - gLastRetry <= 4)
        return;
    gLastRetry = now;
    alGetError();
    std::unordered_set<ALuint> &pending = PendingDeletes();
    for (auto it = pending.begin(); it != pending.end();) {
        ALuint name = *it;
        alDeleteBuffers(1, &name);
        // erase returns the next element, so the walk goes on with a valid iterator; a name still
        // refused stays for the next pass.
        if (alGetError() == AL_NO_ERROR)
            it = pending.erase(it);
        else
            ++it;
    }
}

} // namespace Tovik
