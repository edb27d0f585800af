#pragma once
// The D3DX buffer interface and the emulation's buffer: a block of bytes (an assembled shader, an
// error text) released by the kind of allocation that made it.
#include "Shared/Elements/IUnknownImp.h"

#include <cstdint>

namespace Windows {

struct ID3DXBuffer : IUnknown {
    virtual void *GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

} // namespace Windows

namespace Tovik {

class ID3DXBufferImp : public Windows::ID3DXBuffer, public IUnknownImp {
public:
    enum Kind : int32_t { kEmpty = 0, kNew = 1, kNewArray = 2, kMalloc = 3 };

    ID3DXBufferImp() = default;
    ~ID3DXBufferImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override { return IUnknownImp::AddRef(); }
    Windows::ULONG Release() override { return IUnknownImp::Release(); }
    void *GetBufferPointer() override { return mData; }
    Windows::DWORD GetBufferSize() override { return mSize; }

    // Takes the data; throws std::logic_error when the buffer already holds other data.
    void SetContent(void *data, uint32_t size, Kind kind);

private:
    void *mData = nullptr;
    uint32_t mSize = 0;
    Kind mKind = kEmpty;
};

} // namespace Tovik
