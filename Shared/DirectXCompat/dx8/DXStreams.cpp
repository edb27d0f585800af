/*
 * Holds the buffers that draws read from. Draws fetch vertex data through StreamVertexData, which
 * also reports the stride. The bound slots are borrowed pointers, while mSequential and mSettable
 * are owned here and released in the destructor.
 */
#include "Shared/DirectXCompat/dx8/DXStreams.h"

namespace Tovik {

namespace {
constexpr Windows::DWORD kDynamicWriteOnly = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
} // namespace

DXStreams::DXStreams() : mSettable(new IDirect3DSettableVertexBufferImp(4, kDynamicWriteOnly, 0, 0)) {}

DXStreams::~DXStreams() {
    // The buffers' own destructors reach back through the current device: forget them first.
    IDirect3DIndexBufferImp *sequential = mSequential;
    IDirect3DSettableVertexBufferImp *settable = mSettable;
    mSequential = nullptr;
    mSettable = nullptr;
    for (Slot &slot : mSlots)
        slot = Slot{};
    mIndexBuffer = nullptr;
    if (sequential)
        sequential->Release();
    if (settable) {
        // The vertices belong to the caller, so the pointer to them is dropped before the release.
        settable->SetData(nullptr);
        settable->Release();
    }
}

Windows::HRESULT DXStreams::SetStreamSource(uint32_t stream, IDirect3DVertexBufferImp *buffer, uint32_t stride) {
    if (stream >= kStreams || (buffer && stride == 0))
        return D3DERR_INVALIDCALL;
    // A null buffer empties the slot and resets its stride to 0, whatever stride was passed.
    mSlots[stream] = Slot{buffer, buffer ? stride : 0};
    return 0;
}

Windows::HRESULT DXStreams::EnsureSequentialIndexBuffer(uint32_t count) {
    if (count > kMaxSequential)
        return D3DERR_INVALIDCALL;
    // An index takes two bytes: a buffer made for 100 indices has 200 bytes, so a request for 150
    // (300 bytes) replaces it. A smaller request keeps the larger buffer.
    if (mSequential && mSequential->Desc().Size < 2 * count) {
        IDirect3DIndexBufferImp *old = mSequential;
        mSequential = nullptr;
        // The binding holds no reference and would dangle after the release.
        if (mIndexBuffer == old)
            mIndexBuffer = nullptr;
        old->Release();
    }
    if (mSequential)
        return 0;
    auto *buffer = new IDirect3DIndexBufferImp(2 * count, kDynamicWriteOnly, D3DFMT_INDEX16, 0);
    buffer->SetSequential(true);
    buffer->SetNoDisplayListCaching(true);
    Windows::BYTE *data = nullptr;
    if (buffer->Lock(0, 0, &data, 0) != 0) {
        // mSequential is still null here, so the next call tries again.
        buffer->Unlock();
        buffer->Release();
        return static_cast<Windows::HRESULT>(0x8007000Eu);
    }
    auto *indices = reinterpret_cast<uint16_t *>(data);
    // With the largest count, 65536, the last index is 65535, which still fits 16 bits.
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = static_cast<uint16_t>(i);
    buffer->Unlock();
    mSequential = buffer;
    return 0;
}

Windows::BYTE *DXStreams::StreamVertexData(int32_t stream, uint32_t &stride) const {
    stride = Stride(stream);
    IDirect3DVertexBufferImp *buffer = Buffer(stream);
    if (!buffer)
        return nullptr;
    if (stream > 0)
        buffer->PrepareForDraw();
    return buffer->GetVertexData();
}

void DXStreams::BeginStreamDraw(int32_t stream, bool usingArrays) const {
    if (stream > 0)
        if (IDirect3DVertexBufferImp *buffer = Buffer(stream))
            buffer->BeginDraw(usingArrays);
}

void DXStreams::ForgetVertexBuffer(const IDirect3DVertexBufferImp *buffer) {
    // One buffer may be bound to several streams, so the search does not stop at the first match.
    for (Slot &slot : mSlots)
        if (slot.buffer == buffer)
            slot = Slot{};
}

void DXStreams::ForgetIndexBuffer(const IDirect3DIndexBufferImp *buffer) {
    if (mIndexBuffer == buffer)
        mIndexBuffer = nullptr;
}

} // namespace Tovik
