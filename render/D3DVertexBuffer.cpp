/*
 * Keeps a Direct3D vertex buffer together with its vertex count, size and kind, and moves its
 * contents to and from a stream. Some contents are stored packed, at two bytes a vertex, and
 * unpacked to floats in the buffer. SetData and GetData convert between the two forms, each taking
 * and giving up the lock itself. When a record is read, the members come first, then the buffer is
 * created from them, and only then are the vertex bytes unpacked into it.
 */
#include "render/D3DVertexBuffer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Shared/Elements/ByteOrder.h"
#include "core/ConsoleBase.h"
#include "core/Quantize.h"
#include "core/StdAllocator.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaStream.h"
#include "render/D3DBufferLock.h"
#include "render/RenderDevice.h"

namespace {

constexpr Windows::DWORD kSoftwareProcessingUsage = 0x10; // D3DUSAGE_SOFTWAREPROCESSING
// In the managed pool Direct3D keeps a system memory copy and restores the buffer after a lost
// device, so no code here has to refill it.
constexpr Windows::UINT kPoolManaged = 1;
// A vertex of a kind the engine does not interpret may still be no larger than this.
constexpr int32_t kMaxVertexSize = 1024;

// The low byte comes first whatever the host's byte order, and the address needs no alignment:
// bytes 34 12 (hex) give 0x1234.
uint16_t ReadWord(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void WriteWord(uint8_t *at, uint16_t word) {
    at[0] = static_cast<uint8_t>(word & 0xFF);
    at[1] = static_cast<uint8_t>(word >> 8);
}

// Writes at most three floats; a smaller byte count keeps just the leading components, so 8 stores
// x and y.
void WriteVector(uint8_t *at, const Vector3 &v, int32_t bytes) {
    const float floats[3] = {v.x, v.y, v.z};
    std::memcpy(at, floats, static_cast<size_t>(bytes < 12 ? bytes : 12));
}

Vector3 ReadVector(const uint8_t *at) {
    float floats[3];
    std::memcpy(floats, at, sizeof(floats));
    return Vector3(floats[0], floats[1], floats[2]);
}

} // namespace

D3DVertexBuffer::~D3DVertexBuffer() { ReleaseBuffer(); }

// The count, size and kind stay as they were. Clearing both pointers makes a second call harmless.
void D3DVertexBuffer::ReleaseBuffer() {
    if (mpD3DVertexBuffer)
        mpD3DVertexBuffer->Release();
    mpD3DVertexBuffer = nullptr;
    mpLockedData = nullptr;
}

// The result is true with or without a device, so it does not prove that a buffer exists. The
// sizes are recorded either way, which lets GetStoredSize work when there is nothing to draw with.
bool D3DVertexBuffer::Create(int32_t numVerts, int32_t vertSize, int32_t type) {
    ReleaseBuffer();
    mNumVerts = numVerts;
    mVertSize = vertSize;
    mType = type;
    if (numVerts > 0 && vertSize > 0 && RenderDevice::mpDevice) {
        const Windows::DWORD usage =
            D3DUSAGE_WRITEONLY | (RenderDevice::mbSoftwareVertexProcessing ? kSoftwareProcessingUsage : 0);
        RenderDevice::mpDevice->CreateVertexBuffer(static_cast<Windows::UINT>(numVerts) *
                                                       static_cast<Windows::UINT>(vertSize),
                                                   usage, 0, kPoolManaged, &mpD3DVertexBuffer);
    }
    return true;
}

bool D3DVertexBuffer::Lock(bool readOnly) { return D3DBufferLock::Lock(mpD3DVertexBuffer, readOnly, mbLocked, mpLockedData); }

bool D3DVertexBuffer::Unlock() { return D3DBufferLock::Unlock(mpD3DVertexBuffer, mbLocked, mpLockedData); }

// Needs a lock already held, and copies a whole vertex in its unpacked layout. A call without a
// lock, or with an index out of range, is ignored silently.
void D3DVertexBuffer::SetVertex(int32_t index, const void *source) {
    if (!mbLocked || !mpLockedData || !source || index < 0 || index >= mNumVerts)
        return;
    std::memcpy(mpLockedData + static_cast<size_t>(index) * static_cast<size_t>(mVertSize), source,
                static_cast<size_t>(mVertSize));
}

// The size in the stream, not in video memory: 100 packed normals take 200 bytes here but 1200 in
// the buffer.
int32_t D3DVertexBuffer::GetStoredSize() const {
    if (mNumVerts <= 0 || mVertSize <= 0)
        return 0;
    return mNumVerts * (IsPacked() ? 2 : mVertSize);
}

// Zero means a kind with no fixed size, for which the reader accepts any positive size up to
// kMaxVertexSize.
int32_t D3DVertexBuffer::VertexSizeOfType(int32_t type) {
    switch (type) {
    case eType_Position:
    case eType_Normal:
    case eType_BlendWeight:
        return 12;
    case eType_TexCoord:
        return 8;
    case eType_Alpha:
        return 4;
    default:
        return 0;
    }
}

// The source is in stored form. Too few bytes fill only the leading vertices and leave the rest
// unchanged; surplus bytes are ignored.
bool D3DVertexBuffer::SetData(const void *source, int32_t byteCount) {
    int32_t n = GetStoredSize();
    if (byteCount < n)
        n = byteCount;
    // The source is tested before locking, so a null one cannot leave the buffer locked.
    if (!source || !Lock(false))
        return false;
    const auto *from = static_cast<const uint8_t *>(source);
    if (IsPacked()) {
        const int32_t bytes = mVertSize < 12 ? mVertSize : 12;
        // Both bytes of a word must lie within n: with n = 5, vertices 0 and 1 are unpacked and
        // the odd fifth byte is dropped.
        for (int32_t j = 0; j < mNumVerts && 2 * j + 1 < n; ++j) {
            const uint16_t word = ReadWord(from + 2 * j);
            const Vector3 v = mType == eType_Normal ? DecompressNormal(word) : DecompressBarycentric(word);
            WriteVector(mpLockedData + static_cast<size_t>(j) * static_cast<size_t>(mVertSize), v, bytes);
        }
    } else if (n > 0) {
        std::memcpy(mpLockedData, from, static_cast<size_t>(n));
        if (StoresWords())
            ByteOrder::SwapElements(mpLockedData, 4, static_cast<size_t>(n) / 4);
    }
    return Unlock();
}

bool D3DVertexBuffer::GetData(void *destination, int32_t byteCount) {
    int32_t n = GetStoredSize();
    if (byteCount < n)
        n = byteCount;
    if (!destination || !Lock(false))
        return false;
    auto *to = static_cast<uint8_t *>(destination);
    // ReadVector takes 12 bytes per vertex, so a smaller packed vertex is not read at all; the
    // destination then keeps what it held.
    if (IsPacked() && mVertSize >= 12) {
        for (int32_t i = 0; i < mNumVerts && 2 * i + 1 < n; ++i) {
            const Vector3 v = ReadVector(mpLockedData + static_cast<size_t>(i) * static_cast<size_t>(mVertSize));
            WriteWord(to + 2 * i, mType == eType_Normal ? CompressNormal(v) : CompressBarycentric(v));
        }
    } else if (n > 0 && !IsPacked()) {
        std::memcpy(to, mpLockedData, static_cast<size_t>(n));
        // The conversion works on the copy, leaving the locked vertices in the order the device
        // uses.
        if (StoresWords())
            ByteOrder::SwapElements(to, 4, static_cast<size_t>(n) / 4);
    }
    return Unlock();
}

// ---- Packed forms ----

uint16_t D3DVertexBuffer::CompressNormal(const Vector3 &normal) {
    // Bits 0 to 6 hold x, bits 7 to 13 hold y, and bit 14 is set for a negative z. Unit length is
    // what allows z to be rebuilt from the other two, so the vector is normalized first: (0, 0,
    // -2) becomes (0, 0, -1). A vector of almost no length is left alone to avoid dividing by
    // zero.
    Vector3 n = normal;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length >= 1e-20f) {
        const float inverse = 1.0f / length;
        n = Vector3(n.x * inverse, n.y * inverse, n.z * inverse);
    }
    const uint32_t x = QuantizeFloat(n.x, 7, -1.0f, 1.0f);
    const uint32_t y = QuantizeFloat(n.y, 7, -1.0f, 1.0f);
    return static_cast<uint16_t>(x | y << 7 | (n.z < 0.0f ? 1u << 14 : 0u));
}

Vector3 D3DVertexBuffer::DecompressNormal(uint16_t packed) {
    const float x = DequantizeFloat(packed & 0x7Fu, 7, -1.0f, 1.0f);
    const float y = DequantizeFloat((packed >> 7) & 0x7Fu, 7, -1.0f, 1.0f);
    // Rounded x and y can have squares adding to more than 1, which would put a negative number
    // under the root. Such a normal gets z = 0.
    const float rest = 1.0f - (x * x + y * y);
    float z = std::sqrt(rest > 0.0f ? rest : 0.0f);
    if (packed & (1u << 14))
        z = -z;
    return Vector3(x, y, z);
}

uint16_t D3DVertexBuffer::CompressBarycentric(const Vector3 &weights) {
    // Negative weights count as zero, and the rest are scaled to add up to 1. Only two are stored:
    // (2, 1, 1) has the sum 4 and keeps 0.5 and 0.25, and the third is recovered as 0.25.
    float w0 = weights.x > 0.0f ? weights.x : 0.0f;
    float w1 = weights.y > 0.0f ? weights.y : 0.0f;
    const float w2 = weights.z > 0.0f ? weights.z : 0.0f;
    const float sum = w2 + (w0 + w1);
    if (sum >= 1e-6f) {
        const float inverse = 1.0f / sum;
        w0 *= inverse;
        w1 *= inverse;
    } else {
        // With no usable weight, everything goes to the first corner, so decoding still gives a
        // sum of 1.
        w0 = 1.0f;
        w1 = 0.0f;
    }
    return static_cast<uint16_t>(QuantizeFloat(w0, 8, 0.0f, 1.0f) | QuantizeFloat(w1, 8, 0.0f, 1.0f) << 8);
}

Vector3 D3DVertexBuffer::DecompressBarycentric(uint16_t packed) {
    const float w0 = DequantizeFloat(packed & 0xFFu, 8, 0.0f, 1.0f);
    const float w1 = DequantizeFloat(packed >> 8, 8, 0.0f, 1.0f);
    return Vector3(w0, w1, 1.0f - (w1 + w0));
}

// ---- Stream record ----

void D3DVertexBuffer::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                              const MetaMemberDescription *pMember, void *pArgs) {
    auto *buffer = static_cast<D3DVertexBuffer *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!buffer || !stream)
        return;
    const bool reading = stream->mMode == MetaStream::eMode_Read;
    // Done before the members are overwritten, so the old buffer is never paired with the new
    // count and size.
    if (reading)
        buffer->ReleaseBuffer();
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (reading) {
        // A stored lock means nothing once read: the fresh buffer is unlocked.
        buffer->mbLocked = false;
        if (stream->HasFailed())
            return;
        // A known kind must have its own vertex size (packed data decodes into three floats);
        // any size must be positive and bounded, and the data must be in the stream.
        const int32_t typeSize = VertexSizeOfType(buffer->mType);
        // A position with a vertex size of 16 is refused, since its kind demands 12. An empty
        // buffer skips the test because its size is never used.
        const bool badSize = buffer->mNumVerts > 0 &&
                             (typeSize ? buffer->mVertSize != typeSize
                                       : buffer->mVertSize <= 0 || buffer->mVertSize > kMaxVertexSize);
        if (badSize) {
            if (ConsoleBase *console = ConsoleFor("Render"))
                *console << "D3DVertexBuffer: a vertex size of " << buffer->mVertSize << " does not fit type "
                         << buffer->mType << "\n";
            stream->Fail("bad vertex buffer");
            // A zero count leaves an empty object, so later calls do not work from the refused
            // sizes.
            buffer->mNumVerts = 0;
            return;
        }
        // Checked before the buffer and the block are allocated, so a damaged count fails here and
        // not as a huge allocation.
        if (buffer->mNumVerts > 0 &&
            !stream->CheckCount(buffer->mNumVerts, buffer->IsPacked() ? 2 : buffer->mVertSize, "vertex count")) {
            buffer->mNumVerts = 0;
            return;
        }
        buffer->Create(buffer->mNumVerts, buffer->mVertSize, buffer->mType);
    }
    if (buffer->mNumVerts <= 0)
        return;
    const int32_t n = buffer->GetStoredSize();
    std::vector<uint8_t, StdAllocator<uint8_t>> block(static_cast<size_t>(n));
    if (reading) {
        // The bytes are consumed whether or not a buffer can take them, to keep the stream in step.
        stream->serialize_bytes(block.data(), n);
        // The result is ignored on purpose: without a device the vertices are dropped, but reading
        // goes on.
        buffer->SetData(block.data(), n);
        return;
    }
    if (!buffer->GetData(block.data(), n)) {
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "D3DVertexBuffer: no vertex data to write\n";
        stream->Fail("vertex buffer without data");
    }
    // Also reached after the failure above, so the block still has the length that the members
    // already written announce.
    stream->serialize_bytes(block.data(), n);
}

MetaClassDescription *D3DVertexBuffer::InternalGetMetaClassDescription() {
    using B = D3DVertexBuffer;
    return MetaHelpers::Register<B>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        // Streaming this class now goes through its own operation, which calls the general one for
        // the members added below. The Direct3D and lock pointers are not among them, as they mean
        // nothing outside the running process.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &B::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<d_bool> locked, compressed;
        static MetaHelpers::MemberStorage<int> numVerts, vertSize, type;
        MetaHelpers::AddMember(description, locked, "mbLocked", MetaHelpers::MemberOffset<B>(&B::mbLocked));
        MetaHelpers::AddMember(description, numVerts, "mNumVerts", MetaHelpers::MemberOffset<B>(&B::mNumVerts));
        MetaHelpers::AddMember(description, vertSize, "mVertSize", MetaHelpers::MemberOffset<B>(&B::mVertSize));
        MetaHelpers::AddMember(description, type, "mType", MetaHelpers::MemberOffset<B>(&B::mType));
        MetaHelpers::AddMember(description, compressed, "mbStoreCompressed",
                               MetaHelpers::MemberOffset<B>(&B::mbStoreCompressed));
    });
}
