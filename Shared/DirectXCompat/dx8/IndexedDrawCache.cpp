/*
 * Serves one indexed draw from a GL display list. Draw gathers stream 0, its stride and the index
 * buffer from the device, syncs GL state and hands over to Record, which either calls the stored
 * list or checks the bounds and records it again. The arguments of the last recording and the
 * dirty marks of both buffers decide between the two. The three static counters are shared by all
 * caches.
 */
#include "Shared/DirectXCompat/dx8/IndexedDrawCache.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/dxPrimitives.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

namespace Tovik {

uint32_t IndexedDrawCache::sCreations = 0;
uint32_t IndexedDrawCache::sRerecordings = 0;
uint32_t IndexedDrawCache::sReplays = 0;

IndexedDrawCache::~IndexedDrawCache() {
    if (mRecorded)
        gGL.DeleteLists(mList, 1);
}

int32_t IndexedDrawCache::Draw(IDirect3DDeviceImp *device, uint32_t type, uint32_t vertexCount, uint32_t startIndex,
                               uint32_t primitiveCount) {
    IDirect3DVertexBufferImp *vertexBuffer = device->StreamBuffer(0);
    const uint32_t stride = device->StreamStride(0);
    IDirect3DIndexBufferImp *indexBuffer = device->Streams().IndexBuffer();
    COUNT_GL_OPERATION("pre-DrawIndexedPrimitive");
    // The sync runs before Record and outside the list, so a replayed draw gets the current GL
    // state as well.
    device->SyncGLState(false, false);
    // The piece is looked up once and then kept, so one cache must go on serving draws of the same
    // vertex format.
    if (!mPiece)
        mPiece = device->Drawer().GetRenderPiece(vertexBuffer);
    return Record(device, type, vertexCount, startIndex, primitiveCount, vertexBuffer, stride, indexBuffer);
}

int32_t IndexedDrawCache::Record(IDirect3DDeviceImp *device, uint32_t type, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount, IDirect3DVertexBufferImp *vertexBuffer,
                                 uint32_t stride, IDirect3DIndexBufferImp *indexBuffer) {
    if (!mPiece || !mPiece->HasDrawIndexed())
        return Windows::kGenericFailure;
    if (!vertexBuffer)
        TOVIK_THROW("NULL Vertex buffer!", 0);
    if (!indexBuffer)
        TOVIK_THROW("NULL Index buffer!", 0);
    // Buffers are compared by address, and their dirty marks stand for changed contents.
    const bool same = mRecorded && mType == static_cast<int32_t>(type) && mVertexCount == vertexCount &&
                      mStartIndex == startIndex && mPrimitiveCount == primitiveCount && mVertexBuffer == vertexBuffer &&
                      mStride == stride && mIndexBuffer == indexBuffer && !vertexBuffer->IsDirty() &&
                      !indexBuffer->IsDirty();
    if (same) {
        gGL.CallList(mList);
        ++sReplays;
        return 0;
    }
    const GLPrimitive primitive = ConvertPrimitiveType(type, primitiveCount);
    // The same bounds as the device's own draw: the indices and the vertices they name.
    const uint32_t indexCount = indexBuffer->Desc().Size / 2;
    // The subtraction cannot wrap once startIndex is known to be in range: with 100 indices, a
    // start of 90 and 12 to read, 12 > 10 throws.
    if (stride == 0 || !indexBuffer->Indices() || startIndex > indexCount ||
        primitive.vertexCount > indexCount - startIndex)
        TOVIK_THROW("indices past the index buffer", static_cast<int32_t>(startIndex));
    const uint16_t *indices = indexBuffer->Indices() + startIndex;
    // Testing the highest index is enough, because the other vertices lie before it.
    uint32_t highest = 0;
    for (uint32_t i = 0; i < primitive.vertexCount; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    if (!mPiece->Fits(highest, vertexBuffer->Desc().Size, stride, false, device))
        TOVIK_THROW("vertices past the vertex buffer or an empty stream", static_cast<int32_t>(highest));

    if (!mRecorded) {
        mList = gGL.GenLists(1);
        mRecorded = true;
        ++sCreations;
    } else {
        ++sRerecordings;
    }
    // The key is stored after the checks, so a draw that throws above leaves the earlier recording
    // and its key intact.
    mType = static_cast<int32_t>(type);
    mVertexCount = vertexCount;
    mStartIndex = startIndex;
    mPrimitiveCount = primitiveCount;
    mVertexBuffer = vertexBuffer;
    mStride = stride;
    mIndexBuffer = indexBuffer;
    vertexBuffer->SetDirty(false);
    indexBuffer->SetDirty(false);
    // Compile-and-execute makes the recording call draw too, so no CallList follows.
    gGL.NewList(mList, GL_COMPILE_AND_EXECUTE);
    vertexBuffer->PrepareForDraw();
    vertexBuffer->BeginDraw(false);
    mPiece->DrawIndexed(primitive.mode, primitive.vertexCount, indices, vertexBuffer->GetVertexData(), stride, device);
    gGL.EndList();
    vertexBuffer->EndDraw();
    return 0;
}

} // namespace Tovik
