/*
 * Turns Direct3D draw calls into OpenAL-free GL draws from the device's streams.
 */
#include "Shared/DirectXCompat/dx8/PrimitiveDrawer.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDynamicVertexBufferImp.h"
#include "Shared/DirectXCompat/dx8/dxPrimitives.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

namespace Tovik {

namespace {

// Puts the index buffer (and stream 0) of the device back when a substituted draw ends.
class StreamRestorer {
public:
    // Takes down the current bindings, so it must be constructed before the substitutes are set.
    explicit StreamRestorer(DXStreams &streams, bool stream0)
        : mStreams(streams), mIndexBuffer(streams.IndexBuffer()), mStream0(stream0), mBuffer(streams.Buffer(0)),
          mStride(streams.Stride(0)) {}
    // As a destructor this also runs when the draw throws, so the substitutes do not stay bound.
    ~StreamRestorer() {
        mStreams.SetIndices(mIndexBuffer);
        if (mStream0)
            mStreams.SetStreamSource(0, mBuffer, mStride);
    }
    StreamRestorer(const StreamRestorer &) = delete;
    StreamRestorer &operator=(const StreamRestorer &) = delete;

private:
    DXStreams &mStreams;
    IDirect3DIndexBufferImp *mIndexBuffer;
    bool mStream0;
    IDirect3DVertexBufferImp *mBuffer;
    uint32_t mStride;
};

} // namespace

// A piece from the current shader wins, then the buffer's own FVF, then the device's current FVF
// when the buffer has none. The result is never null: an FVF without a piece throws.
const RenderPiece *PrimitiveDrawer::GetRenderPiece(IDirect3DVertexBufferImp *buffer) const {
    if (const RenderPiece *shaderPiece = mDevice->Shaders().CurrentRenderPiece())
        return shaderPiece;
    if (!buffer)
        buffer = mDevice->StreamBuffer(0);
    uint32_t fvf = buffer ? buffer->Desc().FVF : 0;
    if (fvf == 0)
        fvf = mDevice->Shaders().CurrentFVF();
    const RenderPiece *piece = FindRenderPieceByFVF(fvf);
    if (!piece)
        TOVIK_THROW("no renderer for given vertex fvf type", static_cast<int32_t>(fvf));
    return piece;
}

// The two unnamed arguments are ignored, because the vertex range is worked out from the indices
// themselves.
int32_t PrimitiveDrawer::DrawIndexedPrimitive(uint32_t type, uint32_t, uint32_t, uint32_t startIndex,
                                              uint32_t primitiveCount) {
    DXStreams &streams = mDevice->Streams();
    IDirect3DVertexBufferImp *vertexBuffer = streams.Buffer(0);
    IDirect3DIndexBufferImp *indexBuffer = streams.IndexBuffer();
    mDevice->SyncGLState(false, false);
    COUNT_GL_OPERATION("pre-DrawIndexedPrimitive");
    if (!indexBuffer)
        TOVIK_THROW("NULL Index buffer!", 0);
    if (!vertexBuffer)
        TOVIK_THROW("NULL Vertex buffer!", 0);
    if (indexBuffer->Desc().Format != D3DFMT_INDEX16)
        TOVIK_THROW("unsupported index buffer format!", 0);
    // Merging comes first, before the buffer is prepared and its data pointer is read.
    if (auto *fast = dynamic_cast<IDirect3DFastBufferImp *>(vertexBuffer))
        fast->MergeStreams();
    const bool usingArrays = vertexBuffer->PrepareForDraw();
    const RenderPiece *piece = GetRenderPiece(vertexBuffer);
    gGL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    const GLPrimitive primitive = ConvertPrimitiveType(type, primitiveCount);
    const uint32_t count = primitive.vertexCount;
    // Nothing to draw counts as success. Leaving here also keeps startIndex + count - 1 and
    // indices[0] below valid.
    if (count == 0)
        return 0;

    // Everything the draw reads must lie inside the buffers: the indices, and every vertex they name.
    const uint32_t stride = streams.Stride(0);
    if (stride == 0)
        TOVIK_THROW("zero vertex stride", 0);
    // The format check above guarantees 16-bit indices, hence two bytes each.
    const uint32_t indexCount = indexBuffer->Desc().Size / 2;
    if (startIndex > indexCount || count > indexCount - startIndex || !indexBuffer->Indices())
        TOVIK_THROW("indices past the index buffer", static_cast<int32_t>(startIndex));
    const uint16_t *indices = indexBuffer->Indices() + startIndex;
    // The vertices the indices name, no more: GL copies arrays in memory of ours for every draw, as
    // many vertices as the range it is given holds.
    uint32_t lowest = startIndex, highest = startIndex + count - 1;
    // In a sequential buffer each index equals its position, so a start of 10 and a count of 6
    // name vertices 10 to 15 without a scan.
    if (!indexBuffer->IsSequential()) {
        lowest = indices[0];
        highest = indices[0];
        for (uint32_t i = 1; i < count; ++i) {
            lowest = indices[i] < lowest ? indices[i] : lowest;
            highest = indices[i] > highest ? indices[i] : highest;
        }
    }
    // While the device is recording, both array paths are off and the draw falls through to
    // DrawIndexed.
    const bool recording = mDevice->IsRecording();
    const bool arrayPath = piece->UsesArrays() && !recording;
    // Arrays whose colour words no GL array format reads (on a big-endian machine) are drawn vertex by
    // vertex with the same attributes.
    const bool arraysByVertex = !arrayPath && !recording && piece->HasSetupArrays();
    const uint8_t *data = vertexBuffer->GetVertexData();
    if (!data || !piece->Fits(highest, vertexBuffer->Desc().Size, stride, arrayPath || arraysByVertex, mDevice))
        TOVIK_THROW("vertices past the vertex buffer or an empty stream", static_cast<int32_t>(highest));

    if (arrayPath) {
        if (usingArrays)
            piece->SetupArrays(data, stride, mDevice);
        vertexBuffer->BeginDraw(usingArrays);
        // Sequential indices need no index array; otherwise the range found above is passed so
        // that GL knows which vertices are used.
        if (indexBuffer->IsSequential())
            gGL.DrawArrays(primitive.mode, static_cast<GLint>(startIndex), static_cast<GLsizei>(count));
        else
            gGL.DrawRangeElements(primitive.mode, lowest, highest, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                  indices);
        vertexBuffer->EndDraw();
        return 0;
    }
    if (arraysByVertex) {
        vertexBuffer->BeginDraw(false);
        piece->DrawArraysVertexByVertex(primitive.mode, count, indices, data, stride, mDevice);
        vertexBuffer->EndDraw();
        return 0;
    }
    // Tested before BeginDraw, so the throw does not leave a draw begun without its EndDraw.
    if (!piece->HasDrawIndexed())
        TOVIK_THROW("no renderer for given vertex type", 0);
    vertexBuffer->BeginDraw(false);
    piece->DrawIndexed(primitive.mode, count, indices, data, stride, mDevice);
    vertexBuffer->EndDraw();
    return 0;
}

int32_t PrimitiveDrawer::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    const GLPrimitive primitive = ConvertPrimitiveType(type, primitiveCount);
    DXStreams &streams = mDevice->Streams();
    // The start vertex is used as the start index, so 6 vertices from 100 need 106 sequential
    // entries. The sum is 64-bit because a start near the 32-bit limit would wrap to a small
    // number and pass the test.
    const uint64_t needed = static_cast<uint64_t>(startVertex) + primitive.vertexCount;
    const int32_t result =
        needed > DXStreams::kMaxSequential ? D3DERR_INVALIDCALL
                                           : streams.EnsureSequentialIndexBuffer(static_cast<uint32_t>(needed));
    if (result != 0)
        return result;
    IDirect3DIndexBufferImp *sequential = streams.SequentialIndexBuffer();
    // The dirty mark makes an IndexedDrawCache that meets this buffer record again instead of
    // replaying.
    sequential->SetDirty(true);
    StreamRestorer restore(streams, false);
    streams.SetIndices(sequential);
    return DrawIndexedPrimitive(type, 0, primitive.vertexCount, startVertex, primitiveCount);
}

int32_t PrimitiveDrawer::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void *vertices,
                                         uint32_t stride) {
    if (!vertices || stride == 0)
        return D3DERR_INVALIDCALL;
    const GLPrimitive primitive = ConvertPrimitiveType(type, primitiveCount);
    DXStreams &streams = mDevice->Streams();
    const int32_t result = streams.EnsureSequentialIndexBuffer(primitive.vertexCount);
    if (result != 0)
        return result;
    IDirect3DIndexBufferImp *sequential = streams.SequentialIndexBuffer();
    sequential->SetDirty(true);
    IDirect3DSettableVertexBufferImp *settable = streams.SettableVertexBuffer();
    // Computed in 64 bits because 65536 vertices of 65536 bytes would wrap to 0 in 32.
    const uint64_t bytes = static_cast<uint64_t>(stride) * primitive.vertexCount;
    if (bytes > 0xFFFFFFFFu)
        return D3DERR_INVALIDCALL;
    settable->SetData(const_cast<void *>(vertices));
    settable->SetSize(static_cast<uint32_t>(bytes));
    // The bounds check in DrawIndexedPrimitive reads the size from the description, so it must
    // match this call's data.
    settable->SetDescSize(static_cast<uint32_t>(bytes));
    settable->Touch();
    // The same buffer object serves each call, so its address alone does not tell that the
    // vertices changed.
    settable->SetDirty(true);
    StreamRestorer restore(streams, true);
    streams.SetIndices(sequential);
    streams.SetStreamSource(0, settable, stride);
    // The caller's data begins at its first vertex, so the indices start at 0.
    return DrawIndexedPrimitive(type, 0, primitive.vertexCount, 0, primitiveCount);
}

} // namespace Tovik
