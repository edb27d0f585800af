#pragma once
// The vertex buffer the device creates: its storage is a vertex-array-range pool.
#include "Shared/DirectXCompat/dx8/IDirect3DFastBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBufferImp.h"

namespace Tovik {

class IDirect3DDynamicVertexBufferImp : public IDirect3DVertexBufferImp, public IDirect3DFastBufferImp {
public:
    IDirect3DDynamicVertexBufferImp(Windows::DWORD usage, Windows::DWORD fvf, Windows::D3DPOOL pool);
    ~IDirect3DDynamicVertexBufferImp() override;

    // A block of the pool + the part's offset + the offset asked for; an offset past the buffer's
    // length answers an error and null.
    Windows::HRESULT Lock(Windows::UINT offsetToLock, Windows::UINT sizeToLock, Windows::BYTE **data,
                          Windows::DWORD flags) override;
    Windows::HRESULT Unlock() override;
    Windows::BYTE *GetVertexData() override;
    bool PrepareForDraw() override;
    void BeginDraw(bool usingArrays) override;
    void EndDraw() override;
};

} // namespace Tovik
