// Vertex and index buffers, the device's streams and its sequential index buffer.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDynamicVertexBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DIndexBufferImp.h"

#include <cstring>
#include <vector>

using namespace Tovik;
using BuffersTest = DeviceFixture;

TEST_F(BuffersTest, PlainBufferLocksTheSameStorageAndRefusesOffsetsPastTheEnd) {
    // The buffer is built directly, not through the device, and is 64 bytes long. The test owns
    // its one reference until the Release at the end.
    auto *buffer = new IDirect3DVertexBufferImp(64, 0, 0x112, 0);
    Windows::BYTE *first = nullptr, *second = nullptr;
    EXPECT_EQ(buffer->Lock(16, 0, &first, 0), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, buffer->Storage() + 16) << "the whole storage is allocated, the offset added";
    EXPECT_EQ(buffer->Lock(0, 0, &second, 0), 0);
    EXPECT_EQ(second, buffer->Storage());
    // Locks are counted, not exclusive: the second succeeds while the first is still held.
    EXPECT_EQ(buffer->LockCount(), 2);
    // The pointer starts out non-null, so finding null afterwards proves that the failed lock
    // cleared it. Offset 65 lies beyond the 64 bytes.
    Windows::BYTE *past = first;
    EXPECT_LT(buffer->Lock(65, 0, &past, 0), 0) << "a failed lock is an error";
    EXPECT_EQ(past, nullptr) << "and hands out no pointer";
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, 0u);
    EXPECT_EQ(desc.Type, 0u);
    EXPECT_EQ(desc.FVF, 0x112u);
    EXPECT_EQ(desc.Size, 64u);
    // Release returns the references that remain; 0 means the locks added none.
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(BuffersTest, CreatedBuffersDescribeThemselvesAndKnowTheirDevice) {
    IDirect3DVertexBuffer8 *vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(320, 8, 0x112, 1, &vertices), 0);
    D3DVERTEXBUFFER_DESC desc{};
    vertices->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 320u);
    EXPECT_EQ(desc.Usage, 8u);
    EXPECT_EQ(desc.Pool, 1u);
    IDirect3DDevice8 *owner = nullptr;
    vertices->GetDevice(&owner);
    EXPECT_EQ(owner, device);
    Windows::BYTE *data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 320, &data, 0), 0);
    // Byte 319 is the last of the 320, so this write uses the full length that was asked for.
    data[319] = 7;
    vertices->Unlock();
    // The data pointer is still valid from the lock before, so the null checked next must come
    // from this refused call.
    EXPECT_EQ(vertices->Lock(321, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);

    IDirect3DIndexBuffer8 *indices = nullptr;
    // 12 bytes hold three 32-bit indices.
    ASSERT_EQ(device->CreateIndexBuffer(12, 8, D3DFMT_INDEX32, 0, &indices), 0) << "32-bit buffers are made";
    D3DINDEXBUFFER_DESC indexDesc{};
    indices->GetDesc(&indexDesc);
    EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(indexDesc.Size, 12u);
    // The trace holds one such call although two buffers have been made by now.
    EXPECT_EQ(trace.Count("glGenLists(1)"), 1u) << "a display-list name is reserved";
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
}

TEST_F(BuffersTest, StreamsRefuseBadNumbersAndStridesAndForgetDeadBuffers) {
    IDirect3DVertexBuffer8 *buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x112, 0, &buffer), 0);
    // There are eight streams, 0 to 7, so 8 is the first bad number and 7 the last good one. The
    // literal is the value of D3DERR_INVALIDCALL, spelled out to pin the constant's number too.
    EXPECT_EQ(device->SetStreamSource(8, buffer, 32), static_cast<Windows::HRESULT>(0x8876086Cu));
    EXPECT_EQ(device->SetStreamSource(7, buffer, 32), 0);
    EXPECT_EQ(device->SetStreamSource(0, buffer, 0), D3DERR_INVALIDCALL) << "a stride of 0 is refused";
    // The refused call must leave the slot as empty as it was.
    EXPECT_EQ(device->StreamBuffer(0), nullptr);
    EXPECT_EQ(device->SetStreamSource(0, buffer, 32), 0);
    // The buffer is now bound to streams 0, 3 and 7, so its release has three slots to clear.
    EXPECT_EQ(device->SetStreamSource(3, buffer, 32), 0);
    IDirect3DIndexBuffer8 *indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, 0, &indices), 0);
    EXPECT_EQ(device->SetIndices(indices, 100), 0);
    EXPECT_NE(device->Streams().IndexBuffer(), nullptr);

    // This drops the last reference: a binding does not keep a buffer alive. The slots must be
    // emptied as it dies, or they would point at freed memory. The index buffer below follows the
    // same rule.
    buffer->Release();
    for (int32_t stream = 0; stream < 8; ++stream)
        EXPECT_EQ(device->StreamBuffer(stream), nullptr) << stream;
    indices->Release();
    EXPECT_EQ(device->Streams().IndexBuffer(), nullptr);
}

namespace {

// A buffer that counts the draw preparations it is asked for.
class CountingVertexBuffer : public IDirect3DVertexBufferImp {
public:
    CountingVertexBuffer() : IDirect3DVertexBufferImp(64, 0, 0x002, 0) {}
    // Counts the call and then lets the base class do the work, so the buffer still behaves as a
    // normal one.
    bool PrepareForDraw() override {
        ++prepared;
        return IDirect3DVertexBufferImp::PrepareForDraw();
    }
    // Keeps the flag of each call in order, so a test can check both how often a draw was begun
    // and in which mode.
    void BeginDraw(bool usingArrays) override {
        begun.push_back(usingArrays);
        IDirect3DVertexBufferImp::BeginDraw(usingArrays);
    }
    int prepared = 0;
    std::vector<bool> begun;
};

} // namespace

TEST_F(BuffersTest, StreamAccessorsReadyOnlyTheFurtherStreamsAndPassOverEmptySlots) {
    auto *first = new CountingVertexBuffer;
    auto *second = new CountingVertexBuffer;
    ASSERT_EQ(device->SetStreamSource(0, first, 12), 0);
    // Stream 1 is left empty between the two bound ones, to show that a gap is passed over.
    ASSERT_EQ(device->SetStreamSource(2, second, 16), 0);
    const DXStreams &streams = device->Streams();
    // Starts at a value that no stream has, so each accessor call is seen to write it.
    uint32_t stride = 99;
    EXPECT_EQ(streams.StreamVertexData(0, stride), first->GetVertexData());
    EXPECT_EQ(stride, 12u);
    EXPECT_EQ(first->prepared, 0) << "stream 0 is readied by the draw itself";
    EXPECT_EQ(streams.StreamVertexData(2, stride), second->GetVertexData());
    EXPECT_EQ(stride, 16u);
    // Asking for a further stream's data prepares that buffer as a side effect, once per this one
    // call.
    EXPECT_EQ(second->prepared, 1);
    // An empty slot gives null and also resets the stride, which still held 16 from stream 2. A
    // number past the last stream gives null as well.
    EXPECT_EQ(streams.StreamVertexData(1, stride), nullptr);
    EXPECT_EQ(stride, 0u);
    EXPECT_EQ(streams.StreamVertexData(9, stride), nullptr);

    // Of these three calls one reaches a buffer: stream 0 is left to the draw itself, stream 1 is
    // empty, and stream 2 passes its flag on.
    streams.BeginStreamDraw(0, true);
    streams.BeginStreamDraw(1, true);
    streams.BeginStreamDraw(2, false);
    EXPECT_TRUE(first->begun.empty());
    EXPECT_EQ(second->begun, std::vector<bool>{false});
    // Closes the draw that was begun on the second buffer before it is released; the first had
    // none begun.
    second->EndDraw();
    first->Release();
    second->Release();
}

TEST_F(BuffersTest, SequentialIndexBufferGrowsOnlyWhenTooSmallAndStopsAt16Bits) {
    DXStreams &streams = device->Streams();
    ASSERT_EQ(streams.EnsureSequentialIndexBuffer(100), 0);
    IDirect3DIndexBufferImp *first = streams.SequentialIndexBuffer();
    // 100 indices of 2 bytes each. Entry i holds i, so the last is 99.
    EXPECT_EQ(first->Desc().Size, 200u);
    EXPECT_TRUE(first->IsSequential());
    EXPECT_EQ(first->Indices()[99], 99);
    // 50 indices fit into the 100 already there, so the same object stays.
    ASSERT_EQ(streams.EnsureSequentialIndexBuffer(50), 0);
    EXPECT_EQ(streams.SequentialIndexBuffer(), first);
    // A larger request brings a buffer of exactly the new size, 150 * 2 = 300 bytes. The buffer is
    // fetched anew, as the earlier pointer may no longer be the current one.
    ASSERT_EQ(streams.EnsureSequentialIndexBuffer(150), 0);
    EXPECT_EQ(streams.SequentialIndexBuffer()->Desc().Size, 300u);
    // 65536 indices run from 0 to 65535, the largest 16-bit value. One more would need index
    // 65536, which would be stored as 0.
    ASSERT_EQ(streams.EnsureSequentialIndexBuffer(65536), 0);
    EXPECT_EQ(streams.SequentialIndexBuffer()->Indices()[65535], 65535);
    EXPECT_EQ(streams.EnsureSequentialIndexBuffer(65537), D3DERR_INVALIDCALL) << "indices would wrap";
}

TEST_F(BuffersTest, FormatPixelSizes) {
    // Two sizes are not what the format names suggest: R8G8B8 counts 4 bytes for its three
    // channels, and the block-compressed DXT1 also answers 4.
    const struct {
        D3DFORMAT format;
        uint32_t bytes;
    } cases[] = {{D3DFMT_R5G6B5, 2}, {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2},
                 {D3DFMT_V8U8, 2},   {D3DFMT_A8R8G8B8, 4}, {D3DFMT_R8G8B8, 4},   {D3DFMT_DXT1, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(GetFormatPixelSize(c.format), c.bytes) << c.format;
}

TEST_F(BuffersTest, GatheringStreamsHappensOnceUntilAStreamChanges) {
    IDirect3DVertexBuffer8 *positions = nullptr, *uvs = nullptr, *other = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(36, 0, 0, 0, &positions), 0);
    ASSERT_EQ(device->CreateVertexBuffer(24, 0, 0, 0, &uvs), 0);
    ASSERT_EQ(device->CreateVertexBuffer(24, 0, 0, 0, &other), 0);
    // Fills a whole buffer with one byte value, so that any byte found later tells which buffer it
    // came from. A failed ASSERT leaves just this lambda, not the test.
    const auto fill = [](IDirect3DVertexBuffer8 *buffer, uint32_t bytes, uint8_t value) {
        Windows::BYTE *data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), 0);
        std::memset(data, value, bytes);
        buffer->Unlock();
    };
    fill(positions, 36, 1);
    fill(uvs, 24, 2);
    fill(other, 24, 3);
    // Both streams describe three vertices: 36 / 12 positions and 24 / 8 texture coordinates.
    device->SetStreamSource(0, positions, 12);
    device->SetStreamSource(1, uvs, 8);
    // The static cast goes from the interface to the implementation class; the dynamic cast then
    // yields null if the device made some other kind of buffer.
    auto *zero = dynamic_cast<IDirect3DFastBufferImp *>(static_cast<IDirect3DVertexBufferImp *>(positions));
    auto *one = dynamic_cast<IDirect3DFastBufferImp *>(static_cast<IDirect3DVertexBufferImp *>(uvs));
    // Gathering puts the further stream's data behind that of stream 0 in one pool: positions fill
    // bytes 0 to 35 and the texture coordinates start at 36, where the value 2 is found.
    zero->MergeStreams();
    VARBufferPool *shared = zero->Pool();
    EXPECT_EQ(one->Pool(), shared);
    EXPECT_EQ(one->Offset(), 36u);
    EXPECT_EQ(shared->CurrentMemory()[36], 2);
    zero->MergeStreams();
    EXPECT_EQ(zero->Pool(), shared) << "already together";

    // Changing the stream makes the gathered pool stale. The next merge must hand the old buffer
    // its bytes back before taking in the new one; byte 23 is the last of its 24.
    device->SetStreamSource(1, other, 8);
    zero->MergeStreams();
    EXPECT_TRUE(one->OwnsPool()) << "the old stream-1 buffer has its data back";
    EXPECT_EQ(static_cast<IDirect3DVertexBufferImp *>(uvs)->GetVertexData()[23], 2);
    EXPECT_EQ(static_cast<IDirect3DVertexBufferImp *>(other)->GetVertexData()[0], 3);

    // The stream-0 buffer dies first: the gathered buffer keeps its own copy and lives on.
    device->SetStreamSource(1, nullptr, 0);
    positions->Release();
    EXPECT_EQ(static_cast<IDirect3DVertexBufferImp *>(other)->GetVertexData()[23], 3);
    other->Release();
    uvs->Release();
}

// A mesh binds its texture coordinates to two streams: the gathered pool stays for the next draw,
// and the buffer's references come out even when it leaves.
TEST_F(BuffersTest, ABufferOnTwoStreamsIsGatheredOnceAndStaysTogether) {
    IDirect3DVertexBuffer8 *positions = nullptr, *uvs = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(36, 0, 0, 0, &positions), 0);
    ASSERT_EQ(device->CreateVertexBuffer(24, 0, 0, 0, &uvs), 0);
    Windows::BYTE *data = nullptr;
    ASSERT_EQ(uvs->Lock(0, 0, &data, 0), 0);
    std::memset(data, 7, 24);
    uvs->Unlock();
    device->SetStreamSource(0, positions, 12);
    device->SetStreamSource(1, uvs, 8);
    // The same buffer is bound again under another stream number, so a walk over the streams meets
    // it twice.
    device->SetStreamSource(5, uvs, 8);
    auto *zero = dynamic_cast<IDirect3DFastBufferImp *>(static_cast<IDirect3DVertexBufferImp *>(positions));
    auto *one = dynamic_cast<IDirect3DFastBufferImp *>(static_cast<IDirect3DVertexBufferImp *>(uvs));
    zero->MergeStreams();
    VARBufferPool *shared = zero->Pool();
    EXPECT_EQ(one->Pool(), shared);
    // A second copy placed behind the first would start at 36 + 24 = 60.
    EXPECT_EQ(one->Offset(), 36u) << "gathered once";
    zero->MergeStreams();
    EXPECT_EQ(zero->Pool(), shared) << "already together";
    EXPECT_EQ(one->Pool(), shared);

    // Unbinding alone does not end the sharing: the buffer's data is checked after the stream-0
    // buffer has been released, which is what gives it a pool of its own again.
    device->SetStreamSource(1, nullptr, 0);
    device->SetStreamSource(5, nullptr, 0);
    positions->Release();
    EXPECT_TRUE(one->OwnsPool()) << "its data came back when the stream-0 buffer went";
    EXPECT_EQ(static_cast<IDirect3DVertexBufferImp *>(uvs)->GetVertexData()[23], 7);
    // The count reaches 0 at the test's own release, so two bindings and one gathering have left
    // nothing behind that would leak the buffer.
    EXPECT_EQ(uvs->Release(), 0u) << "no reference of the gathering is left";
}

TEST_F(BuffersTest, UnindexingRewritesThePairIntoSequentialForm) {
    auto *vertices = new IDirect3DVertexBufferImp(16, 0, 0, 0);
    auto *indices = new IDirect3DIndexBufferImp(6, 0, D3DFMT_INDEX16, 0);
    Windows::BYTE *data = nullptr;
    vertices->Lock(0, 0, &data, 0);
    // Four vertices of one 32-bit word each, with values that differ from the indices so the two
    // cannot be confused.
    const uint32_t words[4] = {10, 11, 12, 13};
    std::memcpy(data, words, sizeof(words));
    vertices->Unlock();
    indices->Lock(0, 0, &data, 0);
    // Vertex 3 is used twice and vertex 0 once, so the expected order is 13, 10, 13.
    const uint16_t order[3] = {3, 0, 3};
    std::memcpy(data, order, sizeof(order));
    indices->Unlock();
    // The last argument is the vertex stride in bytes: 16 / 4 gives four vertices.
    ASSERT_TRUE(UnindexVertices(vertices, indices, 4));
    const auto *rewritten = reinterpret_cast<const uint32_t *>(vertices->Storage());
    EXPECT_EQ(rewritten[0], 13u);
    // The first slot has been overwritten with 13 by the time index 0 is looked up, so finding 10
    // here shows that the original vertices were read and not the rewritten ones.
    EXPECT_EQ(rewritten[1], 10u);
    EXPECT_EQ(rewritten[2], 13u);
    // The indices now count 0, 1, 2, matching the new vertex order.
    EXPECT_EQ(indices->Indices()[2], 2);
    EXPECT_TRUE(indices->IsSequential());
    // The rewrite must give back each lock it takes, on which this balance depends.
    EXPECT_EQ(vertices->LockCount(), 0);

    indices->Lock(0, 0, &data, 0);
    // Sets the low byte of the first index, which was 0, and so makes it 4. With four vertices the
    // valid indices are 0 to 3.
    data[0] = 4;
    indices->Unlock();
    EXPECT_FALSE(UnindexVertices(vertices, indices, 4)) << "index 4 names no vertex";
    // At a stride of 8 the 16 bytes hold two vertices, while one vertex per index would need 3 * 8
    // = 24 bytes, more than the buffer has.
    EXPECT_FALSE(UnindexVertices(vertices, indices, 8)) << "three indices, two vertices";
    indices->Release();
    vertices->Release();
}
