#pragma once
// The device's draw calls as GL drawing: every draw becomes one indexed draw of the stream-0 data
// (and, for multi-stream layouts, further streams), handed to GL by the render piece of the current
// vertex shader or vertex format, as vertex arrays where the piece can, else vertex by vertex.
// Failures are thrown as Tovik::osExcept; the device turns them into its failure result.
#include "Shared/DirectXCompat/dx8/RenderPiece.h"

#include <cstdint>

namespace Tovik {

class IDirect3DDeviceImp;
class IDirect3DVertexBufferImp;

class PrimitiveDrawer {
public:
    void SetDevice(IDirect3DDeviceImp *device) { mDevice = device; }

    int32_t DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t primitiveCount);
    int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    int32_t DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void *vertices, uint32_t stride);

    // The current vertex shader's piece, else the piece of the buffer's FVF (stream 0's when null),
    // or of the device's FVF when the buffer has none.
    const RenderPiece *GetRenderPiece(IDirect3DVertexBufferImp *buffer) const;

private:
    IDirect3DDeviceImp *mDevice = nullptr;
};

} // namespace Tovik
