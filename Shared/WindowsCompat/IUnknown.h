#pragma once
// The COM base interface: objects are reference-counted with AddRef and Release.
#include "Shared/WindowsCompat/GUID.h"
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

} // namespace Windows
