#pragma once
// The engine's wrapper of one Direct3D index buffer of 16-bit (D3DFMT_INDEX16) or 32-bit indices,
// with its record in a meta stream. Copies share the Direct3D buffer, each holding a reference; a
// copy starts unlocked, since only the original holds the lock's data pointer.
#include <cstdint>

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "meta/d_bool.h"

class MetaClassDescription;
class MetaMemberDescription;

class D3DIndexBuffer {
public:
    D3DIndexBuffer() = default;
    D3DIndexBuffer(const D3DIndexBuffer &other);
    D3DIndexBuffer &operator=(const D3DIndexBuffer &other);
    ~D3DIndexBuffer();

    // Replaces the Direct3D buffer with one of count indices of the format; always true.
    bool Create(int32_t numIndices, int32_t format);
    bool Lock(bool readOnly);
    bool Unlock();
    // The index at a position of the locked data; 0 when unlocked, out of range or of no known size.
    int32_t GetIndex(int32_t position) const;
    void SetIndex(int32_t position, int32_t value);
    void ReleaseBuffer();

    static int32_t IndexByteSizeOf(int32_t format) { return format == D3DFMT_INDEX16 ? 2 : 4; }

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    d_bool mbLocked = false;
    int32_t mFormat = D3DFMT_INDEX16;
    int32_t mNumIndicies = 0;
    int32_t mIndexByteSize = 0;

    uint8_t *mpLockedData = nullptr;
    IDirect3DIndexBuffer8 *mpD3DIndexBuffer = nullptr;
};
