#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"

#include <new>

namespace Tovik {

Windows::HRESULT IDirectSoundImp::SetCooperativeLevel(Windows::HWND, Windows::DWORD) {
    return 0;
}

} // namespace Tovik

Windows::HRESULT DirectSoundCreate8(const Windows::GUID *, IDirectSound8 **directSound, Windows::IUnknown *) {
    if (!directSound)
        return Windows::kGenericFailure;
    *directSound = new (std::nothrow) Tovik::IDirectSoundImp;
    return *directSound ? 0 : Windows::kGenericFailure;
}
