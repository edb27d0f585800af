#pragma once
// The DirectSound 8 device on OpenAL. The first live device brings OpenAL up through ALUT and the
// last one to go shuts it down; the newest live device is the one the engine's sounds create
// their buffers with.
#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

class IDirectSoundImp : public Windows::IDirectSound8, public IUnknownImp {
public:
    IDirectSoundImp();
    ~IDirectSoundImp() override;

    // Answers 0 and produces nothing.
    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    // Always 0; the last reference deletes the device.
    Windows::ULONG Release() override;
    // A new buffer with the description (and its format), whose one reference the caller holds.
    Windows::HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, Windows::IDirectSoundBuffer8 **buffer,
                                       void *outer) override;
    Windows::HRESULT GetCaps(DSCAPS *caps) override;
    // A duplicate that shares the original's sound data and plays on a source of its own.
    Windows::HRESULT DuplicateSoundBuffer(Windows::IDirectSoundBuffer8 *original,
                                          Windows::IDirectSoundBuffer8 **duplicate) override;
    Windows::HRESULT SetCooperativeLevel(Windows::HWND window, Windows::DWORD level) override;
    Windows::HRESULT Compact() override;
    Windows::HRESULT GetSpeakerConfig(Windows::DWORD *config) override;
    Windows::HRESULT SetSpeakerConfig(Windows::DWORD config) override;
    Windows::HRESULT Initialize(const Windows::GUID *device) override;
    Windows::HRESULT VerifyCertification(Windows::DWORD *certified) override;

    // The newest live device; null when there is none.
    static Windows::IDirectSound8 *Current();
    // Whether OpenAL came up for the live devices.
    static bool IsOpenALReady();

    // ALUT, the inverse-distance-clamped model and the listener at the origin looking down +z.
    static bool InitOpenAL();
    // min(1, 10^(volume / 2000)) for a volume in hundredths of a decibel.
    static float VolumeToGain(Windows::LONG volume);
    // Positions and velocities are in the game's units, 10000 of them to OpenAL's unit.
    static constexpr float kUnitsPerALUnit = 10000.0f;
};

// A debugging dump of sound data: writes "sounds/NNNNN.aiff" (an index of 0 takes the next number of
// a counter from 1) with an AIFF header for the data as it is given; nothing when the file cannot
// be made.
void DumpAIFF(uint32_t index, const void *data, int32_t channels, int32_t bits, uint32_t bytes, double rate);

} // namespace Tovik

using IDirectSound8 = Windows::IDirectSound8;

// Stores a new device, whose one reference the caller holds, and answers 0; kGenericFailure
// without an out pointer or memory.
Windows::HRESULT DirectSoundCreate8(const Windows::GUID *device, IDirectSound8 **directSound,
                                    Windows::IUnknown *outer);
