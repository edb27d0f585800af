#pragma once
// The emulated vertex buffer: plain memory that a draw hands to GL as vertex arrays or vertex by
// vertex. Derived buffers keep their storage elsewhere and take part in the draw through the four
// draw operations.
#include "Shared/DirectXCompat/dx8/IDirect3DResourceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"

namespace Tovik {

// The resource methods a buffer interface and its resource part both declare, answered by the part.
#define TOVIK_RESOURCE_METHODS_FROM_BASE                                                                         \
    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override {                              \
        return IDirect3DResourceImp::QueryInterface(iid, object);                                               \
    }                                                                                                           \
    Windows::ULONG AddRef() override { return IDirect3DResourceImp::AddRef(); }                                 \
    Windows::ULONG Release() override { return IDirect3DResourceImp::Release(); }                               \
    Windows::HRESULT GetDevice(Windows::IDirect3DDevice8 **device) override {                                   \
        return IDirect3DResourceImp::GetDevice(device);                                                         \
    }                                                                                                           \
    Windows::HRESULT SetPrivateData(Windows::REFGUID guid, const void *data, Windows::DWORD size,               \
                                    Windows::DWORD flags) override {                                            \
        return IDirect3DResourceImp::SetPrivateData(guid, data, size, flags);                                   \
    }                                                                                                           \
    Windows::HRESULT GetPrivateData(Windows::REFGUID guid, void *data, Windows::DWORD *size) override {         \
        return IDirect3DResourceImp::GetPrivateData(guid, data, size);                                          \
    }                                                                                                           \
    Windows::HRESULT FreePrivateData(Windows::REFGUID guid) override {                                           \
        return IDirect3DResourceImp::FreePrivateData(guid);                                                     \
    }                                                                                                           \
    Windows::DWORD SetPriority(Windows::DWORD priority) override { return IDirect3DResourceImp::SetPriority(priority); } \
    Windows::DWORD GetPriority() override { return IDirect3DResourceImp::GetPriority(); }                       \
    void PreLoad() override { IDirect3DResourceImp::PreLoad(); }                                                \
    D3DRESOURCETYPE GetType() override { return IDirect3DResourceImp::GetType(); }

class IDirect3DVertexBufferImp : public Windows::IDirect3DVertexBuffer8, public IDirect3DResourceImp {
public:
    IDirect3DVertexBufferImp(uint32_t storageSize, Windows::DWORD usage, Windows::DWORD fvf, Windows::D3DPOOL pool);
    // Empties the current device's stream slots that hold this buffer.
    ~IDirect3DVertexBufferImp() override;

    TOVIK_RESOURCE_METHODS_FROM_BASE

    // Every lock writes from the offset on; size and flags are not used.
    Windows::HRESULT Lock(Windows::UINT offsetToLock, Windows::UINT sizeToLock, Windows::BYTE **data,
                          Windows::DWORD flags) override;
    Windows::HRESULT Unlock() override;
    Windows::HRESULT GetDesc(D3DVERTEXBUFFER_DESC *desc) override;

    // The first vertex.
    virtual Windows::BYTE *GetVertexData();
    // Whether the data may go to GL as vertex arrays.
    virtual bool PrepareForDraw();
    virtual void BeginDraw(bool usingArrays);
    virtual void EndDraw();

    const D3DVERTEXBUFFER_DESC &Desc() const { return mDesc; }
    void SetDescSize(uint32_t size) { mDesc.Size = size; }
    bool IsDirty() const { return mDirty; }
    void SetDirty(bool dirty) { mDirty = dirty; }
    void Touch();
    uint32_t LastModified() const { return mLastModified; }

protected:
    bool mDirty = true;
    D3DVERTEXBUFFER_DESC mDesc;
    uint32_t mLastModified = 0;
};

// The device's buffer for DrawPrimitiveUP: the device points it at the caller's vertices each time.
class IDirect3DSettableVertexBufferImp : public IDirect3DVertexBufferImp {
public:
    using IDirect3DVertexBufferImp::IDirect3DVertexBufferImp;
};

} // namespace Tovik
