/*
 * Ties the life of OpenAL to the sound devices: the first live device starts it through ALUT and
 * sets up the listener, the last one to go shuts it down. A failed start is recorded in
 * gbOpenALReady and does not stop the device from being made, so the program runs on in silence.
 * The device makes buffers and duplicates of them and answers capability questions with fixed
 * figures. DumpAIFF stands apart from this and writes a block of samples to a numbered sound file.
 */
#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"

#include <AL/alut.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundDupeBufferImp.h"
#include "Shared/Elements/LogChannel.h"
#include "platform/Audio/AudioLibraryLog.h"
#include "platform/Cocoa/SystemLog.h"

namespace {

constinit LogChannel gIDirectSoundImpLog("code", "IDirectSoundImp", 4);

// Live devices, oldest first; OpenAL lives while there is one.
std::vector<Tovik::IDirectSoundImp *> &LiveDevices() {
    // Built on first use, so a device made during the start-up of another source file still finds
    // a list.
    static std::vector<Tovik::IDirectSoundImp *> devices;
    return devices;
}
// True just between a successful InitOpenAL and the matching alutExit.
bool gbOpenALReady = false;

} // namespace

namespace Tovik {

IDirectSoundImp::IDirectSoundImp() {
    // Tested before this device joins the list. After a failed start, further devices do not try
    // again until the list has been empty once more.
    if (LiveDevices().empty())
        gbOpenALReady = InitOpenAL();
    LiveDevices().push_back(this);
}

IDirectSoundImp::~IDirectSoundImp() {
    std::vector<IDirectSoundImp *> &devices = LiveDevices();
    for (auto it = devices.begin(); it != devices.end(); ++it)
        if (*it == this) {
            // erase keeps the order of the rest, so Current still finds the newest device at the
            // back.
            devices.erase(it);
            break;
        }
    // Only the last device shuts OpenAL down: buffers of other devices keep playing until then.
    if (devices.empty()) {
        // ALUT may be closed only after a successful start; the failing paths of InitOpenAL have
        // already closed it themselves.
        if (gbOpenALReady)
            alutExit();
        gbOpenALReady = false;
    }
}

Windows::IDirectSound8 *IDirectSoundImp::Current() {
    // The newest live device, without a new reference for the caller.
    return LiveDevices().empty() ? nullptr : LiveDevices().back();
}

bool IDirectSoundImp::IsOpenALReady() {
    return gbOpenALReady;
}

bool IDirectSoundImp::InitOpenAL() {
    AudioLibraryLog::Route();
    if (!alutInit(nullptr, nullptr)) {
        // A machine without a sound device is expected (servers, test runs): the game plays silently.
        const ALenum error = alutGetError();
        if (error == ALUT_ERROR_OPEN_DEVICE) {
            // Written whatever the channel's level: a debug line, which verbose mode shows.
            const std::string line = std::string("DEBUG [IDirectSoundImp] alutInit: ") + alutGetErrorString(error) +
                                     "; the game plays without sound";
            SystemLog::Write(SystemLog::kDebug, line.c_str());
        } else
            gIDirectSoundImpLog.Error("alutInit: %s", alutGetErrorString(error));
        return false;
    }
    // Drops any earlier error, so that the check below speaks for alDistanceModel alone.
    alGetError();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alGetError() != AL_NO_ERROR) {
        // Undone here, because the false result keeps the destructor from calling alutExit.
        alutExit();
        return false;
    }
    const ALfloat origin[3] = {0.0f, 0.0f, 0.0f};
    // Forward vector, then up vector: the listener looks along +z with +y up, as in DirectSound,
    // where OpenAL by default looks along -z.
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
    // Hundredths of a decibel to a linear factor: 0 gives 1, -600 gives about 0.5, -2000 gives
    // 0.1. Positive volumes are cut to 1 below.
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
    // The new buffer reaches the caller without an AddRef, so the reference it was made with
    // becomes the caller's.
    auto *made = new (std::nothrow) IDirectSoundBufferImp(*desc);
    if (!made)
        return Windows::kGenericFailure;
    // No standard exception from SetFormat may leave through the interface; the caller gets an
    // error code and a null buffer instead.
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
    // dwSize is filled in by the caller, so it is saved across the clearing.
    const Windows::DWORD size = caps->dwSize;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = size;
    caps->dwFlags = DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = 44100;
    caps->dwMaxSecondarySampleRate = 44100;
    caps->dwPrimaryBuffers = 1;
    // 100 static buffers plus 1 streaming buffer. The free counts equal the maxima and do not fall
    // as buffers are made.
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
    // 128 MB, reported as wholly free and in one piece.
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
    // A duplicate is resolved to the buffer behind it, so duplicating a duplicate makes no chain:
    // both refer to the same original.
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
    // Accepted without effect; the window and level are ignored.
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

namespace {

// Last number given to a dump that asked for none; explicit indexes do not advance it.
uint32_t gAiffDumpCounter = 0;

// AIFF headers are big-endian. Shifting gives the same bytes on any machine: 0x12345678 becomes 12
// 34 56 78.
void PutBig32(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

void PutBig16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// The 80-bit extended float of AIFF: sign and a 15-bit exponent biased by 16383, then a 64-bit
// mantissa with its leading bit written out; 0 is all zeros.
void DoubleToExtended80(double value, uint8_t out[10]) {
    std::memset(out, 0, 10);
    // Infinities and NaN are written as zero too, since frexp gives no usable exponent for them.
    if (value == 0.0 || !std::isfinite(value))
        return;
    const bool negative = value < 0.0;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // in [0.5, 1)
    // The fraction is below 1, so the product fits 64 bits, and at least 0.5, so the top bit is
    // set as the format demands.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    // frexp's fraction is half the 1.x form, hence the -1. For 44100 the exponent is 16, so 16398
    // (0x400E) is stored, with a mantissa starting AC 44.
    PutBig16(out, (negative ? 0x8000u : 0u) | static_cast<uint32_t>(exponent - 1 + 16383));
    PutBig32(out + 2, static_cast<uint32_t>(mantissa >> 32));
    PutBig32(out + 6, static_cast<uint32_t>(mantissa));
}

} // namespace

// Index 0 takes the next free number of the counter; any other index names the file directly and
// overwrites an older one. The sounds directory has to exist, as fopen does not make it; without
// it nothing is written.
void DumpAIFF(uint32_t index, const void *data, int32_t channels, int32_t bits, uint32_t bytes, double rate) {
    if (index == 0)
        index = ++gAiffDumpCounter;
    char name[32];
    std::snprintf(name, sizeof(name), "sounds/%05u.aiff", index);
    std::FILE *file = std::fopen(name, "wb");
    if (!file)
        return;
    // 12 bytes of FORM header, 26 of COMM chunk and 16 of SSND chunk before the samples.
    uint8_t header[54] = {};
    std::memcpy(header, "FORM", 4);
    // A chunk size leaves out its own 8 bytes of name and size: 54 - 8 = 46, so 1000 bytes of
    // samples give 1046.
    PutBig32(header + 4, bytes + 46);
    std::memcpy(header + 8, "AIFFCOMM", 8);
    // Channels 2, frames 4, bits 2 and rate 10 bytes.
    PutBig32(header + 16, 18);
    PutBig16(header + 20, static_cast<uint32_t>(channels));
    // A header of no channels or of less than a byte per sample counts no frames.
    const int32_t sampleBytes = bits / 8;
    // Frames, not samples: 4000 bytes of 16-bit stereo are 4000 / 2 / 2 = 1000.
    PutBig32(header + 22, channels > 0 && sampleBytes > 0
                              ? bytes / static_cast<uint32_t>(channels) / static_cast<uint32_t>(sampleBytes)
                              : 0);
    PutBig16(header + 26, static_cast<uint32_t>(bits));
    DoubleToExtended80(rate, header + 28);
    std::memcpy(header + 38, "SSND", 4);
    // The extra 8 are the offset and block size fields, left at 0 by the initializer.
    PutBig32(header + 42, bytes + 8);
    std::fwrite(header, 1, sizeof(header), file);
    if (data && bytes)
        std::fwrite(data, 1, bytes, file);
    std::fclose(file);
}

} // namespace Tovik

// Succeeds even when OpenAL could not start, since the constructor just records that; failure
// means a null argument or no memory.
Windows::HRESULT DirectSoundCreate8(const Windows::GUID *, IDirectSound8 **directSound, Windows::IUnknown *) {
    if (!directSound)
        return Windows::kGenericFailure;
    *directSound = new (std::nothrow) Tovik::IDirectSoundImp;
    return *directSound ? 0 : Windows::kGenericFailure;
}
