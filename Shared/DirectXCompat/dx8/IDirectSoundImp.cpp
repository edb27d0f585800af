#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"

#include <AL/alut.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundDupeBufferImp.h"
#include "Shared/Elements/LogChannel.h"

namespace {

constinit LogChannel gIDirectSoundImpLog("code", "IDirectSoundImp", 4);

// Live devices, oldest first; OpenAL lives while there is one.
std::vector<Tovik::IDirectSoundImp *> &LiveDevices() {
    static std::vector<Tovik::IDirectSoundImp *> devices;
    return devices;
}
bool gbOpenALReady = false;

} // namespace

namespace Tovik {

IDirectSoundImp::IDirectSoundImp() {
    if (LiveDevices().empty())
        gbOpenALReady = InitOpenAL();
    LiveDevices().push_back(this);
}

IDirectSoundImp::~IDirectSoundImp() {
    std::vector<IDirectSoundImp *> &devices = LiveDevices();
    for (auto it = devices.begin(); it != devices.end(); ++it)
        if (*it == this) {
            devices.erase(it);
            break;
        }
    // Only the last device shuts OpenAL down: buffers of other devices keep playing until then.
    if (devices.empty()) {
        if (gbOpenALReady)
            alutExit();
        gbOpenALReady = false;
    }
}

Windows::IDirectSound8 *IDirectSoundImp::Current() {
    return LiveDevices().empty() ? nullptr : LiveDevices().back();
}

bool IDirectSoundImp::IsOpenALReady() {
    return gbOpenALReady;
}

bool IDirectSoundImp::InitOpenAL() {
    if (!alutInit(nullptr, nullptr)) {
        gIDirectSoundImpLog.Error("alutInit: %s", alutGetErrorString(alutGetError()));
        return false;
    }
    alGetError();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alGetError() != AL_NO_ERROR) {
        alutExit();
        return false;
    }
    const ALfloat origin[3] = {0.0f, 0.0f, 0.0f};
    const ALfloat orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_POSITION, origin);
    alListenerfv(AL_VELOCITY, origin);
    alListenerfv(AL_ORIENTATION, orientation);
    if (alGetError() != AL_NO_ERROR) {
        alutExit();
        return false;
    }
    return true;
}

float IDirectSoundImp::VolumeToGain(Windows::LONG volume) {
    const float gain = std::pow(10.0f, static_cast<float>(volume) / 100.0f / 20.0f);
    return gain < 1.0f ? gain : 1.0f;
}

Windows::HRESULT IDirectSoundImp::QueryInterface(Windows::REFIID, void **) {
    return 0;
}

Windows::ULONG IDirectSoundImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirectSoundImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT IDirectSoundImp::CreateSoundBuffer(const DSBUFFERDESC *desc, Windows::IDirectSoundBuffer8 **buffer,
                                                    void *) {
    if (!desc || !buffer)
        return Windows::kGenericFailure;
    *buffer = nullptr;
    auto *made = new (std::nothrow) IDirectSoundBufferImp(*desc);
    if (!made)
        return Windows::kGenericFailure;
    try {
        if (desc->lpwfxFormat)
            made->SetFormat(desc->lpwfxFormat);
    } catch (const std::exception &error) {
        gIDirectSoundImpLog.WriteException("ERROR", error);
        made->Release();
        return Windows::kGenericFailure;
    }
    *buffer = made;
    return 0;
}

Windows::HRESULT IDirectSoundImp::GetCaps(DSCAPS *caps) {
    if (!caps)
        return 0;
    const Windows::DWORD size = caps->dwSize;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = size;
    caps->dwFlags = DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = 44100;
    caps->dwMaxSecondarySampleRate = 44100;
    caps->dwPrimaryBuffers = 1;
    caps->dwMaxHwMixingAllBuffers = 101;
    caps->dwFreeHwMixingAllBuffers = 101;
    caps->dwMaxHwMixingStaticBuffers = 100;
    caps->dwFreeHwMixingStaticBuffers = 100;
    caps->dwMaxHw3DStaticBuffers = 100;
    caps->dwFreeHw3DStaticBuffers = 100;
    caps->dwMaxHwMixingStreamingBuffers = 1;
    caps->dwFreeHwMixingStreamingBuffers = 1;
    caps->dwMaxHw3DStreamingBuffers = 1;
    caps->dwFreeHw3DStreamingBuffers = 1;
    caps->dwTotalHwMemBytes = 0x8000000;
    caps->dwFreeHwMemBytes = 0x8000000;
    caps->dwMaxContigFreeHwMemBytes = 0x8000000;
    return 0;
}

Windows::HRESULT IDirectSoundImp::DuplicateSoundBuffer(Windows::IDirectSoundBuffer8 *original,
                                                       Windows::IDirectSoundBuffer8 **duplicate) {
    if (!duplicate)
        return Windows::kGenericFailure;
    *duplicate = nullptr;
    IDirectSoundBufferImp *buffer = IDirectSoundBufferImp::FromInterface(original);
    if (!buffer)
        return Windows::kGenericFailure;
    auto *made = new (std::nothrow) IDirectSoundDupeBufferImp(buffer);
    if (!made)
        return Windows::kGenericFailure;
    *duplicate = made;
    return 0;
}

Windows::HRESULT IDirectSoundImp::SetCooperativeLevel(Windows::HWND, Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSoundImp::Compact() {
    return 0;
}

Windows::HRESULT IDirectSoundImp::GetSpeakerConfig(Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirectSoundImp::SetSpeakerConfig(Windows::DWORD) {
    return 0;
}

Windows::HRESULT IDirectSoundImp::Initialize(const Windows::GUID *) {
    return 0;
}

Windows::HRESULT IDirectSoundImp::VerifyCertification(Windows::DWORD *) {
    return 0;
}

} // namespace Tovik

Windows::HRESULT DirectSoundCreate8(const Windows::GUID *, IDirectSound8 **directSound, Windows::IUnknown *) {
    if (!directSound)
        return Windows::kGenericFailure;
    *directSound = new (std::nothrow) Tovik::IDirectSoundImp;
    return *directSound ? 0 : Windows::kGenericFailure;
}
