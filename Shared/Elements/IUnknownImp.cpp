#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

Windows::HRESULT IUnknownImp::QueryInterface(Windows::REFIID, void **object) {
    if (object)
        *object = nullptr;
    return 0;
}

Windows::ULONG IUnknownImp::AddRef() {
    return static_cast<Windows::ULONG>(++mRefCount);
}

Windows::ULONG IUnknownImp::Release() {
    if (--mRefCount <= 0) {
        mRefCount = 0;
        delete this;
    }
    return 0;
}

IUnknownImp::~IUnknownImp() {
    // Through a volatile store: a write into an object that is ending would otherwise be dropped.
    *static_cast<volatile int32_t *>(&mRefCount) = static_cast<int32_t>(0xdeadbeefu);
}

} // namespace Tovik
