#pragma once
// The DirectSound 8 device object; it plays nothing yet.
#include "Shared/Elements/IUnknownImp.h"
#include "Shared/WindowsCompat/GUID.h"

namespace Tovik {

class IDirectSoundImp : public IUnknownImp {
public:
    // Accepts any window and level: 0.
    Windows::HRESULT SetCooperativeLevel(Windows::HWND window, Windows::DWORD level);
};

} // namespace Tovik

using IDirectSound8 = Tovik::IDirectSoundImp;

constexpr Windows::DWORD DSSCL_PRIORITY = 2;

// Stores a new device object, whose one reference the caller holds, and answers 0;
// kGenericFailure without an out pointer or memory.
Windows::HRESULT DirectSoundCreate8(const Windows::GUID *device, IDirectSound8 **directSound,
                                    Windows::IUnknown *outer);
