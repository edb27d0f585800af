#pragma once
// The device's vertex streams and index buffer, the growing sequential index buffer that non-indexed
// draws use, and the buffer that DrawPrimitiveUP points at the caller's vertices. The slots hold no
// references: a buffer empties the slots that hold it when it dies.
#include "Shared/DirectXCompat/dx8/IDirect3DIndexBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBufferImp.h"

namespace Tovik {

class DXStreams {
public:
    static constexpr int32_t kStreams = 8;
    // The largest sequential buffer: its 16-bit indices would wrap beyond.
    static constexpr uint32_t kMaxSequential = 65536;

    DXStreams();
    ~DXStreams();
    DXStreams(const DXStreams &) = delete;
    DXStreams &operator=(const DXStreams &) = delete;

    // D3DERR_INVALIDCALL for a stream above 7, or a buffer with a stride of 0.
    Windows::HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBufferImp *buffer, uint32_t stride);
    void SetIndices(IDirect3DIndexBufferImp *buffer) { mIndexBuffer = buffer; }

    IDirect3DVertexBufferImp *Buffer(int32_t stream) const {
        return stream >= 0 && stream < kStreams ? mSlots[stream].buffer : nullptr;
    }
    uint32_t Stride(int32_t stream) const { return stream >= 0 && stream < kStreams ? mSlots[stream].stride : 0; }
    // The vertex data of a stream (a further stream's buffer readied for drawing first) and its
    // stride; null for a stream without a buffer.
    Windows::BYTE *StreamVertexData(int32_t stream, uint32_t &stride) const;
    // Tells a further stream's buffer that a draw begins (nothing for stream 0 or an empty slot).
    void BeginStreamDraw(int32_t stream, bool usingArrays) const;
    IDirect3DIndexBufferImp *IndexBuffer() const { return mIndexBuffer; }

    // Holds at least `count` indices 0, 1, 2, ...; D3DERR_INVALIDCALL beyond 65536.
    Windows::HRESULT EnsureSequentialIndexBuffer(uint32_t count);
    IDirect3DIndexBufferImp *SequentialIndexBuffer() const { return mSequential; }
    IDirect3DSettableVertexBufferImp *SettableVertexBuffer() const { return mSettable; }

    void ForgetVertexBuffer(const IDirect3DVertexBufferImp *buffer);
    void ForgetIndexBuffer(const IDirect3DIndexBufferImp *buffer);

private:
    struct Slot {
        IDirect3DVertexBufferImp *buffer = nullptr;
        uint32_t stride = 0;
    };
    Slot mSlots[kStreams];
    IDirect3DIndexBufferImp *mIndexBuffer = nullptr;
    IDirect3DIndexBufferImp *mSequential = nullptr;
    IDirect3DSettableVertexBufferImp *mSettable = nullptr;
};

} // namespace Tovik
