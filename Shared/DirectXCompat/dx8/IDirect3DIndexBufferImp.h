#pragma once
// The emulated index buffer: 16-bit indices in plain memory (32-bit ones are kept but not drawn).
// A sequential buffer holds 0, 1, 2, ... and is drawn without its indices.
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBufferImp.h"

#include <GL/gl.h>

namespace Tovik {

class IDirect3DIndexBufferImp : public Windows::IDirect3DIndexBuffer8, public IDirect3DResourceImp {
public:
    // Reserves a display-list name in the main GL context.
    IDirect3DIndexBufferImp(uint32_t storageSize, Windows::DWORD usage, D3DFORMAT format, Windows::D3DPOOL pool);
    ~IDirect3DIndexBufferImp() override;

    TOVIK_RESOURCE_METHODS_FROM_BASE

    Windows::HRESULT Lock(Windows::UINT offsetToLock, Windows::UINT sizeToLock, Windows::BYTE **data,
                          Windows::DWORD flags) override;
    Windows::HRESULT Unlock() override;
    Windows::HRESULT GetDesc(D3DINDEXBUFFER_DESC *desc) override;

    // For a draw cache that keeps one display list per index buffer: whether the list is to be
    // dropped for this vertex buffer (deleting it when so).
    bool ShouldDropDisplayList(IDirect3DVertexBufferImp *vertexBuffer);

    const D3DINDEXBUFFER_DESC &Desc() const { return mDesc; }
    const uint16_t *Indices() const { return reinterpret_cast<const uint16_t *>(mStorage); }
    GLuint DisplayList() const { return mDisplayList; }
    bool IsDirty() const { return mDirty; }
    void SetDirty(bool dirty) { mDirty = dirty; }
    bool IsSequential() const { return mSequential; }
    void SetSequential(bool sequential) { mSequential = sequential; }
    void SetNoDisplayListCaching(bool off) { mNoDisplayListCaching = off; }

private:
    GLuint mDisplayList = 0;
    IDirect3DVertexBufferImp *mCachedVertexBuffer = nullptr;
    bool mDirty = true;
    uint32_t mLastModified = 0;
    bool mNoDisplayListCaching = false;
    bool mSequential = false;
    D3DINDEXBUFFER_DESC mDesc;
};

// Rewrites a 16-bit indexed pair into sequential form: vertex i becomes the vertex index i named, and
// index i becomes i. False (nothing changed) when an index or the index count exceeds the vertices.
bool UnindexVertices(IDirect3DVertexBufferImp *vertexBuffer, IDirect3DIndexBufferImp *indexBuffer,
                     uint32_t vertexSize);

} // namespace Tovik
