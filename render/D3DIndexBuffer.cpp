/*
 * Holds a reference-counted Direct3D index buffer with its format and count, gives access to
 * single indices while it is locked, and reads or writes it as a stream record. Copies share the
 * device buffer instead of duplicating the indices. Create or the stream reader makes the buffer,
 * Lock fills mpLockedData, and GetIndex and SetIndex work through that pointer until Unlock clears
 * it. The stream record is the registered members followed by the raw indices, which go through
 * the same Lock and Unlock.
 */
#include "render/D3DIndexBuffer.h"

#include <cstring>

#include "Shared/Elements/ByteOrder.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/D3DBufferLock.h"
#include "render/RenderDevice.h"

namespace {

constexpr Windows::UINT kPoolSystemMemory = 2;

} // namespace

// Both objects then own one reference to the same buffer, so an index changed through one is
// changed for the other. The other's lock is not taken over.
D3DIndexBuffer::D3DIndexBuffer(const D3DIndexBuffer &other)
    : mFormat(other.mFormat), mNumIndicies(other.mNumIndicies), mIndexByteSize(other.mIndexByteSize),
      mpD3DIndexBuffer(other.mpD3DIndexBuffer) {
    if (mpD3DIndexBuffer)
        mpD3DIndexBuffer->AddRef();
}

D3DIndexBuffer &D3DIndexBuffer::operator=(const D3DIndexBuffer &other) {
    if (this == &other)
        return *this;
    // Held first: the two may share the buffer.
    if (other.mpD3DIndexBuffer)
        other.mpD3DIndexBuffer->AddRef();
    ReleaseBuffer();
    // ReleaseBuffer leaves this flag alone; left true, it would make the next Lock succeed at once
    // without a data pointer.
    mbLocked = false;
    mFormat = other.mFormat;
    mNumIndicies = other.mNumIndicies;
    mIndexByteSize = other.mIndexByteSize;
    mpLockedData = nullptr;
    mpD3DIndexBuffer = other.mpD3DIndexBuffer;
    return *this;
}

D3DIndexBuffer::~D3DIndexBuffer() {
    ReleaseBuffer();
    mFormat = 0;
    mNumIndicies = 0;
    mIndexByteSize = 0;
}

// Gives up this object's reference only; the buffer lives on while a copy still holds one. The
// data pointer goes too, as it pointed into that buffer.
void D3DIndexBuffer::ReleaseBuffer() {
    if (mpD3DIndexBuffer)
        mpD3DIndexBuffer->Release();
    mpD3DIndexBuffer = nullptr;
    mpLockedData = nullptr;
}

// The format fixes the byte size, so 300 indices of 2 bytes ask for 600 bytes. With no device or a
// count of zero the pointer stays null and Lock answers false, which is how
// MetaOperation_Serialize notices.
bool D3DIndexBuffer::Create(int32_t numIndices, int32_t format) {
    ReleaseBuffer();
    mFormat = format;
    mNumIndicies = numIndices;
    mIndexByteSize = IndexByteSizeOf(format);
    if (numIndices > 0 && RenderDevice::mpDevice)
        RenderDevice::mpDevice->CreateIndexBuffer(static_cast<Windows::UINT>(mIndexByteSize) *
                                                      static_cast<Windows::UINT>(numIndices),
                                                  D3DUSAGE_WRITEONLY, static_cast<D3DFORMAT>(format),
                                                  kPoolSystemMemory, &mpD3DIndexBuffer);
    return true;
}

// readOnly counts only for the call that takes the lock; a call while locked keeps the first one's
// mode.
bool D3DIndexBuffer::Lock(bool readOnly) { return D3DBufferLock::Lock(mpD3DIndexBuffer, readOnly, mbLocked, mpLockedData); }

bool D3DIndexBuffer::Unlock() { return D3DBufferLock::Unlock(mpD3DIndexBuffer, mbLocked, mpLockedData); }

// Answers 0 when unlocked or out of range, which a caller cannot tell from a stored index 0.
int32_t D3DIndexBuffer::GetIndex(int32_t position) const {
    if (!mpLockedData || position < 0 || position >= mNumIndicies)
        return 0;
    // Read as unsigned, so a stored 0xFFFF comes back as 65535 and not -1. The copy by memcpy asks
    // no alignment of the locked bytes.
    if (mIndexByteSize == 2) {
        uint16_t index;
        std::memcpy(&index, mpLockedData + 2 * static_cast<size_t>(position), sizeof(index));
        return index;
    }
    if (mIndexByteSize == 4) {
        int32_t index;
        std::memcpy(&index, mpLockedData + 4 * static_cast<size_t>(position), sizeof(index));
        return index;
    }
    return 0;
}

void D3DIndexBuffer::SetIndex(int32_t position, int32_t value) {
    if (!mpLockedData || position < 0 || position >= mNumIndicies)
        return;
    if (mIndexByteSize == 2) {
        // Only the low 16 bits are kept: 65537 is stored as 1.
        const uint16_t index = static_cast<uint16_t>(value);
        std::memcpy(mpLockedData + 2 * static_cast<size_t>(position), &index, sizeof(index));
    } else if (mIndexByteSize == 4) {
        std::memcpy(mpLockedData + 4 * static_cast<size_t>(position), &value, sizeof(value));
    }
}

// ---- Stream record ----

void D3DIndexBuffer::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                             const MetaMemberDescription *pMember, void *pArgs) {
    auto *buffer = static_cast<D3DIndexBuffer *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!buffer || !stream)
        return;
    const bool reading = stream->mMode == MetaStream::eMode_Read;
    // The old buffer goes before the member pass overwrites the count and format that describe it.
    if (reading)
        buffer->ReleaseBuffer();
    // Passes the registered members, count and format among them; when reading, they must be in
    // place before a buffer can be made for the indices.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (reading) {
        // A stored lock means nothing once read; the byte size follows the format.
        buffer->mbLocked = false;
        buffer->mIndexByteSize = IndexByteSizeOf(buffer->mFormat);
        // The count comes from the stream, so it is checked before it sizes a buffer or enters the
        // multiplication below. On failure it is set to 0, so that no count stands without its
        // indices.
        if (stream->HasFailed() ||
            (buffer->mNumIndicies != 0 &&
             !stream->CheckCount(buffer->mNumIndicies, buffer->mIndexByteSize, "index count"))) {
            buffer->mNumIndicies = 0;
            return;
        }
        buffer->Create(buffer->mNumIndicies, buffer->mFormat);
    }
    if (buffer->mNumIndicies <= 0)
        return;
    const int32_t bytes = buffer->mNumIndicies * buffer->mIndexByteSize;
    // Writing only needs to read the buffer, so it asks for a read-only lock; reading asks for a
    // writable one.
    if (!buffer->Lock(!reading)) {
        if (reading) {
            // No buffer takes the indices (no device): they are passed over, not stored.
            stream->Advance(bytes);
            return;
        }
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "D3DIndexBuffer: no index data to write\n";
        // The member pass has already written a count above zero, so a reader would expect that
        // many indices to follow; the stream is failed instead of left short.
        stream->Fail("index buffer without data");
        return;
    }
    // Little-endian in the stream, the machine's order in the buffer.
    const size_t size = static_cast<size_t>(buffer->mIndexByteSize), count = static_cast<size_t>(buffer->mNumIndicies);
    if (reading) {
        stream->serialize_bytes(buffer->mpLockedData, bytes);
        ByteOrder::SwapElements(buffer->mpLockedData, size, count);
    } else {
        // Swapped in place for the stream and swapped back afterwards, so the buffer ends in the
        // machine's order again. Without the second swap, drawing and GetIndex would see reversed
        // bytes on a big-endian machine.
        ByteOrder::SwapElements(buffer->mpLockedData, size, count);
        stream->serialize_bytes(buffer->mpLockedData, bytes);
        ByteOrder::SwapElements(buffer->mpLockedData, size, count);
    }
    buffer->Unlock();
}

// Registers the four plain members and the serializer above. The two pointers are left out, as
// they mean nothing outside this process; the indices travel through MetaOperation_Serialize
// instead.
MetaClassDescription *D3DIndexBuffer::InternalGetMetaClassDescription() {
    using B = D3DIndexBuffer;
    return MetaHelpers::Register<B>([](MetaClassDescription &description) {
        // Static, like the member storage below, so that it lives on after the lambda returns.
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &B::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<d_bool> locked;
        static MetaHelpers::MemberStorage<int> format, count, byteSize;
        MetaHelpers::AddMember(description, locked, "mbLocked", MetaHelpers::MemberOffset<B>(&B::mbLocked));
        MetaHelpers::AddMember(description, format, "mFormat", MetaHelpers::MemberOffset<B>(&B::mFormat));
        MetaHelpers::AddMember(description, count, "mNumIndicies", MetaHelpers::MemberOffset<B>(&B::mNumIndicies));
        MetaHelpers::AddMember(description, byteSize, "mIndexByteSize",
                               MetaHelpers::MemberOffset<B>(&B::mIndexByteSize));
    });
}
