/*
 * Keeps 16-bit indices in locked process memory together with the name of one GL display list.
 * Lock marks the buffer dirty and Unlock stamps the time; ShouldDropDisplayList reads that stamp
 * to judge whether the buffers have settled. UnindexVertices works on a vertex and index pair
 * through the same locks, so its rewrite counts as a change too.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DIndexBufferImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace Tovik {

namespace {

// Runs the GL work with the main context current, then makes the earlier context current again.
template <typename F> void InMainContext(F work) {
    // The restorer must be built before the switch, as it is what brings the earlier context back
    // when the function ends.
    GLContextRestorer restore;
    EnsureMainGLContextCurrent();
    work();
}

uint32_t Now() {
    return static_cast<uint32_t>(std::time(nullptr));
}

} // namespace

IDirect3DIndexBufferImp::IDirect3DIndexBufferImp(uint32_t storageSize, Windows::DWORD usage, D3DFORMAT format,
                                                 Windows::D3DPOOL pool)
    : IDirect3DResourceImp(storageSize), mDesc{format, 0, usage, pool, storageSize} {
    InMainContext([this] { mDisplayList = gGL.GenLists(1); });
}

IDirect3DIndexBufferImp::~IDirect3DIndexBufferImp() {
    // The device hears of the end first, while this object is still whole.
    if (IDirect3DDeviceImp *device = GetCurrentDevice())
        device->ForgetIndexBuffer(this);
    if (mDisplayList)
        InMainContext([this] { gGL.DeleteLists(mDisplayList, 1); });
}

Windows::HRESULT IDirect3DIndexBufferImp::Lock(Windows::UINT offsetToLock, Windows::UINT, Windows::BYTE **data,
                                               Windows::DWORD) {
    // Flags and size are ignored, so even a lock meant for reading marks the buffer dirty.
    mDirty = true;
    return LockData(offsetToLock, data);
}

Windows::HRESULT IDirect3DIndexBufferImp::Unlock() {
    UnlockData();
    mLastModified = Now();
    return 0;
}

Windows::HRESULT IDirect3DIndexBufferImp::GetDesc(D3DINDEXBUFFER_DESC *desc) {
    if (desc)
        *desc = mDesc;
    return 0;
}

bool IDirect3DIndexBufferImp::ShouldDropDisplayList(IDirect3DVertexBufferImp *vertexBuffer) {
    if (mNoDisplayListCaching)
        return false;
    if (!mCachedVertexBuffer)
        return true;
    if (vertexBuffer != mCachedVertexBuffer)
        return false;
    const uint32_t now = Now();
    // Stamps are whole seconds, so a difference of 1 may be a mere instant. A buffer stamped 100
    // still counts as fresh at 101 and as settled from 102.
    if (now - mLastModified <= 1 || now - mCachedVertexBuffer->LastModified() <= 1)
        return false;
    gGL.DeleteLists(mDisplayList, 1);
    return true;
}

bool UnindexVertices(IDirect3DVertexBufferImp *vertexBuffer, IDirect3DIndexBufferImp *indexBuffer,
                     uint32_t vertexSize) {
    if (!vertexBuffer || !indexBuffer || vertexSize == 0)
        return false;
    const uint32_t bytes = vertexBuffer->Desc().Size;
    // A partial vertex at the end is not counted: 100 bytes at 32 per vertex give 3.
    const uint32_t vertexCount = bytes / vertexSize;
    const uint32_t n = indexBuffer->Desc().Size / 2;
    Windows::BYTE *vertices = nullptr, *indexBytes = nullptr;
    const bool locked = vertexBuffer->Lock(0, 0, &vertices, 0) == 0 && indexBuffer->Lock(0, 0, &indexBytes, 0) == 0;
    bool done = false;
    // Every index receives a vertex slot of its own, hence no more indices than vertices.
    if (locked && vertices && indexBytes && n <= vertexCount) {
        auto *indices = reinterpret_cast<uint16_t *>(indexBytes);
        bool inRange = true;
        // All indices are checked before the first write, so a bad one leaves both buffers'
        // contents as they were.
        for (uint32_t i = 0; i < n && inRange; ++i)
            inRange = indices[i] < vertexCount;
        if (inRange) {
            // Slots are overwritten while later indices may still name them, so reads come from a
            // copy. Vertices A, B, C with indices 2, 0, 1 become C, A, B with 0, 1, 2.
            const std::vector<Windows::BYTE> copy(vertices, vertices + bytes);
            for (uint32_t i = 0; i < n; ++i) {
                std::memcpy(vertices + static_cast<size_t>(i) * vertexSize,
                            copy.data() + static_cast<size_t>(indices[i]) * vertexSize, vertexSize);
                indices[i] = static_cast<uint16_t>(i);
            }
            indexBuffer->SetSequential(true);
            done = true;
        }
    }
    indexBuffer->Unlock();
    vertexBuffer->Unlock();
    return done;
}

} // namespace Tovik
