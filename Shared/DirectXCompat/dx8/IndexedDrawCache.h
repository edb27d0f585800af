#pragma once
// A display list that holds one indexed draw and replays it while the draw's arguments and buffers
// stay the same; a changed argument or a locked buffer records it again.
#include "Shared/DirectXCompat/dx8/RenderPiece.h"

#include <GL/gl.h>
#include <cstdint>

namespace Tovik {

class IDirect3DDeviceImp;
class IDirect3DIndexBufferImp;
class IDirect3DVertexBufferImp;

class IndexedDrawCache {
public:
    // How often lists were made, recorded again and replayed (all caches together).
    static uint32_t sCreations, sRerecordings, sReplays;

    IndexedDrawCache() = default;
    ~IndexedDrawCache();
    IndexedDrawCache(const IndexedDrawCache &) = delete;
    IndexedDrawCache &operator=(const IndexedDrawCache &) = delete;

    // Draws the device's stream 0 with its index buffer through the piece found once; -2020 when
    // the piece cannot draw vertex by vertex. Throws as the device's own indexed draw does.
    int32_t Draw(IDirect3DDeviceImp *device, uint32_t type, uint32_t vertexCount, uint32_t startIndex,
                 uint32_t primitiveCount);

private:
    int32_t Record(IDirect3DDeviceImp *device, uint32_t type, uint32_t vertexCount, uint32_t startIndex,
                   uint32_t primitiveCount, IDirect3DVertexBufferImp *vertexBuffer, uint32_t stride,
                   IDirect3DIndexBufferImp *indexBuffer);

    GLuint mList = 0;
    bool mRecorded = false;
    const RenderPiece *mPiece = nullptr;
    int32_t mType = -1;
    uint32_t mVertexCount = 0;
    uint32_t mStartIndex = 0;
    uint32_t mPrimitiveCount = 0;
    IDirect3DVertexBufferImp *mVertexBuffer = nullptr;
    uint32_t mStride = 0;
    IDirect3DIndexBufferImp *mIndexBuffer = nullptr;
};

} // namespace Tovik
