#pragma once
// The IUnknown part shared by the porting layer's COM-style objects. An object starts with one
// reference, owned by whoever made it; the Release that drops the count to 0 deletes it.
#include "Shared/WindowsCompat/IUnknown.h"

#include <cstdint>

namespace Tovik {

class IUnknownImp : public Windows::IUnknown {
public:
    IUnknownImp() = default;
    IUnknownImp(const IUnknownImp &) = delete;
    IUnknownImp &operator=(const IUnknownImp &) = delete;

    // Answers 0 and produces no interface (the out pointer is cleared): nothing asks for one.
    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    // The new count.
    Windows::ULONG AddRef() override;
    // Always 0; deletes the object when the count reaches 0.
    Windows::ULONG Release() override;
    // Leaves 0xdeadbeef in the count, so a released object is recognisable in memory.
    virtual ~IUnknownImp();

protected:
    int32_t mRefCount = 1;
};

} // namespace Tovik
