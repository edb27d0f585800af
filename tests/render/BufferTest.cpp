// The vertex and index buffer wrappers: the packed normal and weight forms, their records in meta
// streams, and locking, over a Direct3D device without a display.
#include <gtest/gtest.h>

#include <cstring>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DVertexBuffer.h"
#include "render/RenderDevice.h"
#include "tests/meta/StreamFixture.h"
#include "tests/render/RecordingDevice.h"

namespace {

// Gives each test a real device object with no window and installs it as RenderDevice::mpDevice,
// where the buffer wrappers look for it. Records go through files named by the stream fixture:
// Write and Read use a wrapper's own serialisation, and Body returns the bytes written for it.
class BufferTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        device = new Tovik::IDirect3DDeviceImp;
        RenderDevice::mpDevice = device;
    }
    void TearDown() override {
        // The global is cleared before the release so that it never points at a destroyed device.
        // The release goes through the fixture's own pointer, so it works even if a test has
        // changed the global.
        RenderDevice::mpDevice = nullptr;
        device->Release();
    }

    // A record of the object's members as they are, followed by the given data bytes.
    template <class T> void WriteRecord(const std::string &name, T &members, const Bytes &data) {
        // Writes the members through their meta description instead of the wrapper's own
        // serialisation, so the header may contradict the data after it. The assertions here leave
        // only this helper, not the calling test.
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf(name), MetaStream::eMode_Write));
        Meta::MetaOperation_Serialize(&members, Describe<T>(), nullptr, &stream);
        Bytes copy = data;
        stream.serialize_bytes(copy.data(), static_cast<int32_t>(copy.size()));
        ASSERT_TRUE(stream.Close());
    }

    Tovik::IDirect3DDeviceImp *device = nullptr;
};

void ExpectNear(const Vector3 &actual, const Vector3 &expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

// In a packed normal, bits 0 to 6 hold x, bits 7 to 13 hold y and bit 14 the sign of z, whose size
// is rebuilt from the other two. An x of 0 becomes 63.5, cut to 63, which unpacks to 63 / 63.5 - 1
// = -0.00787, so zero does not survive the trip exactly.
TEST(PackedForms, NormalsAndWeightsPackAndUnpack) {
    struct Case {
        Vector3 value;
        uint16_t packed;
        Vector3 unpacked;
    };
    // The input is normalised first, so a z of 5 packs like a z of 1, and negative zero does not
    // set the sign bit.
    const Case normals[] = {
        {{0, 0, 1}, 0x1FBF, {-0.00787f, -0.00787f, 0.99994f}},
        {{0, 0, -1}, 0x5FBF, {-0.00787f, -0.00787f, -0.99994f}},
        {{1, 0, 0}, 0x1FFF, {1.0f, -0.00787f, 0.0f}},
        {{0, 0, 0}, 0x1FBF, {-0.00787f, -0.00787f, 0.99994f}}, // too short to normalise
        {{0, 0, -0.0f}, 0x1FBF, {-0.00787f, -0.00787f, 0.99994f}},
        {{0, 0, 5}, 0x1FBF, {-0.00787f, -0.00787f, 0.99994f}},
    };
    for (const Case &c : normals) {
        SCOPED_TRACE(testing::Message() << c.value.x << " " << c.value.y << " " << c.value.z);
        EXPECT_EQ(D3DVertexBuffer::CompressNormal(c.value), c.packed);
        ExpectNear(D3DVertexBuffer::DecompressNormal(c.packed), c.unpacked, 1e-4f);
    }
    // The first weight sits in the low byte and the second in the high byte, and the third is what
    // remains of 1. 0.5 * 255 is cut to 127 and 0.25 * 255 to 63, giving 0x3F7F and a third weight
    // of 1 - 190 / 255 = 0.255. All zeros become a full first weight, and a negative weight
    // becomes 0.
    const Case weights[] = {
        {{0.5f, 0.25f, 0.25f}, 0x3F7F, {0.498f, 0.247f, 0.255f}},
        {{0, 0, 0}, 0x00FF, {1, 0, 0}},
        {{-1, 0.5f, 0.5f}, 0x7F00, {0.0f, 0.498f, 0.502f}},
    };
    for (const Case &c : weights) {
        SCOPED_TRACE(testing::Message() << c.value.x << " " << c.value.y << " " << c.value.z);
        EXPECT_EQ(D3DVertexBuffer::CompressBarycentric(c.value), c.packed);
        ExpectNear(D3DVertexBuffer::DecompressBarycentric(c.packed), c.unpacked, 1e-3f);
    }
    // Bit 15 is not read.
    ExpectNear(D3DVertexBuffer::DecompressNormal(0x9FFF), Vector3(1.0f, -0.00787f, 0.0f), 1e-4f);
}

TEST_F(BufferTest, EmptyRecordsTakeTheirFixedSizes) {
    D3DVertexBuffer vertices;
    vertices.mbStoreCompressed = true;
    ASSERT_TRUE(Write("v.bin", vertices));
    const Bytes vertexBody = Body("v.bin");
    // A flag is stored as the character 0 or 1 and a number as four bytes, low byte first: 1 + 3 *
    // 4 + 1 = 14 bytes. The last flag is mbStoreCompressed, the only member changed here. Later
    // tests skip these 14 bytes to reach the vertex data.
    EXPECT_EQ(vertexBody, (Bytes{'0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '1'}));

    D3DIndexBuffer indices;
    ASSERT_TRUE(Write("i.bin", indices));
    // The index header has no closing flag, so it takes 13 bytes. Its format starts as 101, which
    // is D3DFMT_INDEX16.
    EXPECT_EQ(Body("i.bin"), (Bytes{'0', 101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BufferTest, VertexRecordsTravelPackedOrRawAndReadBack) {
    const float normals[2][3] = {{0, 0, 1}, {1, 0, 0}};
    D3DVertexBuffer written;
    written.Create(2, 12, D3DVertexBuffer::eType_Normal);
    written.mbStoreCompressed = true;
    ASSERT_TRUE(written.Lock(false));
    written.SetVertex(0, normals[0]);
    written.SetVertex(1, normals[1]);
    ASSERT_TRUE(written.Unlock());
    // Two packed normals of 2 bytes each, where the buffer in memory holds 24 bytes.
    EXPECT_EQ(written.GetStoredSize(), 4);
    ASSERT_TRUE(Write("n.bin", written));
    const Bytes body = Body("n.bin");
    ASSERT_EQ(body.size(), 18u);
    // 0x1FBF and 0x1FFF from the packing cases above, low byte first.
    EXPECT_EQ(Bytes(body.begin() + 14, body.end()), (Bytes{0xBF, 0x1F, 0xFF, 0x1F}));

    D3DVertexBuffer read;
    ASSERT_TRUE(Read("n.bin", read));
    EXPECT_EQ(read.mNumVerts, 2);
    EXPECT_EQ(read.mVertSize, 12);
    EXPECT_FALSE(read.mbLocked);
    ASSERT_TRUE(read.Lock(true));
    Vector3 second;
    // Reading unpacks to the full 12 bytes a vertex, so the second starts at byte 12. Its y
    // returns as -0.00787, the loss of the packed form.
    std::memcpy(&second, read.mpLockedData + 12, 12);
    ExpectNear(second, Vector3(1.0f, -0.00787f, 0.0f), 1e-4f);
    read.Unlock();

    // Texture coordinates are never packed: the flag leaves them raw.
    D3DVertexBuffer uvs;
    uvs.Create(3, 8, D3DVertexBuffer::eType_TexCoord);
    uvs.mbStoreCompressed = true;
    EXPECT_EQ(uvs.GetStoredSize(), 24);
    ASSERT_TRUE(Write("uv.bin", uvs));
    EXPECT_EQ(Body("uv.bin").size(), 14u + 24u);
}

TEST_F(BufferTest, UninterpretedKindsTravelAsLittleEndianWordsOnEveryHost) {
    // A tangent as the working-mesh conversion makes it: three floats in a buffer of type 0.
    const float tangent[3] = {1.0f, -2.0f, 0.5f};
    D3DVertexBuffer written;
    written.Create(1, 12, 0);
    ASSERT_TRUE(written.Lock(false));
    written.SetVertex(0, tangent);
    ASSERT_TRUE(written.Unlock());
    ASSERT_TRUE(Write("t.bin", written));
    const Bytes body = Body("t.bin");
    ASSERT_EQ(body.size(), 14u + 12u);
    // Each float goes as a 32-bit word, low byte first: 1.0f is 0x3F800000, hence 0, 0, 0x80,
    // 0x3F.
    EXPECT_EQ(Bytes(body.begin() + 14, body.end()), (Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F}));

    D3DVertexBuffer read;
    ASSERT_TRUE(Read("t.bin", read));
    ASSERT_TRUE(read.Lock(true));
    float back[3];
    std::memcpy(back, read.mpLockedData, sizeof(back));
    read.Unlock();
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], -2.0f);
    EXPECT_EQ(back[2], 0.5f);

    // A vertex of 6 bytes is no whole number of words: its bytes go as they are.
    const uint8_t bytes[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    D3DVertexBuffer odd;
    odd.Create(2, 6, 0);
    ASSERT_TRUE(odd.Lock(false));
    odd.SetVertex(0, bytes[0]);
    odd.SetVertex(1, bytes[1]);
    ASSERT_TRUE(odd.Unlock());
    ASSERT_TRUE(Write("odd.bin", odd));
    const Bytes oddBody = Body("odd.bin");
    ASSERT_EQ(oddBody.size(), 14u + 12u);
    EXPECT_EQ(Bytes(oddBody.begin() + 14, oddBody.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(BufferTest, DamagedVertexRecordsFailTheirReadAndLeaveNoBuffer) {
    struct Case {
        const char *what;
        int32_t count, size, type;
        bool compressed;
    };
    // Each header goes in front of the same 16 bytes of data. The third claims 100000 * 12 =
    // 1200000 bytes, so the count has to be checked against what the stream still holds.
    const Case cases[] = {
        {"a packed normal of 4 bytes would write past its vertex", 2, 4, 2, true},
        {"positions of the wrong size", 2, 8, 1, false},
        {"more vertices than the stream holds", 100000, 12, 1, false},
        {"a vertex size of no bytes", 2, 0, 9, false},
        {"an unknown kind of absurd size", 2, 1 << 20, 9, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        D3DVertexBuffer members;
        members.mNumVerts = c.count;
        members.mVertSize = c.size;
        members.mType = c.type;
        members.mbStoreCompressed = c.compressed;
        WriteRecord("bad.bin", members, Bytes(16, 0xAB));
        D3DVertexBuffer read;
        EXPECT_FALSE(Read("bad.bin", read));
        // A refused record must not leave a half-made buffer behind, and a stored size of 0 shows
        // that its counts are not kept either.
        EXPECT_EQ(read.mpD3DVertexBuffer, nullptr);
        EXPECT_EQ(read.GetStoredSize(), 0);
    }
}

TEST_F(BufferTest, IndexRecordsReadByTheirFormatAndSkipDataNoBufferTakes) {
    // Format 102 with a stored byte size of 2: four bytes per index.
    D3DIndexBuffer wide;
    wide.mFormat = 102;
    wide.mNumIndicies = 2;
    wide.mIndexByteSize = 2;
    const Bytes indices = {7, 0, 0, 0, 9, 0, 0, 0};
    WriteRecord("wide.bin", wide, indices);
    D3DIndexBuffer read;
    ASSERT_TRUE(Read("wide.bin", read));
    // The size comes from the format, not from the record: 102 is D3DFMT_INDEX32, so the stored 2
    // is replaced by 4 and the eight bytes read as two indices, 7 and 9.
    EXPECT_EQ(read.mIndexByteSize, 4);
    ASSERT_TRUE(read.Lock(true));
    EXPECT_EQ(read.GetIndex(0), 7);
    EXPECT_EQ(read.GetIndex(1), 9);
    EXPECT_EQ(read.GetIndex(2), 0) << "past the end";
    read.Unlock();

    // 16-bit indices written and read back.
    D3DIndexBuffer written;
    written.Create(3, D3DFMT_INDEX16);
    ASSERT_TRUE(written.Lock(false));
    // A 16-bit buffer keeps the low half of an index, so 0x10000 + 40 is stored as 40.
    for (int32_t i = 0; i < 3; ++i)
        written.SetIndex(i, 0x10000 + 40 + i);
    ASSERT_TRUE(written.Unlock());
    ASSERT_TRUE(Write("short.bin", written));
    const Bytes body = Body("short.bin");
    EXPECT_EQ(Bytes(body.begin() + 13, body.end()), (Bytes{40, 0, 41, 0, 42, 0}));

    // Without a device no buffer can take the indices: they are passed over, and what follows is read.
    RenderDevice::mpDevice = nullptr;
    Bytes two = indices;
    // A second record written out by hand: the flag, format 101, one index, 2 bytes per index,
    // then the index 5.
    two.insert(two.end(), {'0', 101, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0});
    WriteRecord("two.bin", wide, two);
    MetaStream stream;
    ASSERT_TRUE(stream.Open(PathOf("two.bin"), MetaStream::eMode_Read));
    D3DIndexBuffer first, second;
    // The first record's data must be skipped by its format, 2 * 4 = 8 bytes. Going by the stored
    // size of 2 would skip only 4 and start the second record in the middle of the first one's
    // indices.
    Serialize(first, stream);
    Serialize(second, stream);
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_EQ(first.mpD3DIndexBuffer, nullptr);
    EXPECT_EQ(second.mFormat, 101);
    EXPECT_EQ(second.mNumIndicies, 1);
    // Nothing left over shows that the second record's two bytes of data were passed over as well.
    EXPECT_EQ(stream.GetBytesLeft(), 0);
    RenderDevice::mpDevice = device;
}

TEST_F(BufferTest, LockingAndCopies) {
    D3DVertexBuffer none;
    EXPECT_FALSE(none.Lock(false)) << "no Direct3D buffer";
    EXPECT_FALSE(none.Unlock());

    D3DVertexBuffer vertices;
    vertices.Create(1, 12, D3DVertexBuffer::eType_Position);
    EXPECT_TRUE(vertices.Unlock()) << "not locked";
    ASSERT_TRUE(vertices.Lock(false));
    uint8_t *data = vertices.mpLockedData;
    // Locks do not nest: locking again succeeds and keeps the same pointer, and the single Unlock
    // below ends the lock and clears it.
    EXPECT_TRUE(vertices.Lock(true));
    EXPECT_EQ(vertices.mpLockedData, data);
    EXPECT_TRUE(vertices.Unlock());
    EXPECT_EQ(vertices.mpLockedData, nullptr);

    // Index buffers share their Direct3D buffer between copies.
    D3DIndexBuffer indices;
    indices.Create(2, D3DFMT_INDEX32);
    ASSERT_TRUE(indices.Lock(false));
    indices.SetIndex(1, 123456);
    // Copied while the original is locked: the copy shares the Direct3D buffer but not the lock,
    // so only the original has to unlock.
    D3DIndexBuffer copy(indices);
    EXPECT_EQ(copy.mpD3DIndexBuffer, indices.mpD3DIndexBuffer);
    EXPECT_FALSE(copy.mbLocked) << "the lock stays with the original";
    ASSERT_TRUE(indices.Unlock());
    {
        D3DIndexBuffer assigned;
        assigned = copy;
        // Emptying one sharer must leave the buffer alive for the others. The index is read
        // through the assigned copy here, and through the original once that copy has been
        // destroyed.
        copy = D3DIndexBuffer();
        ASSERT_TRUE(assigned.Lock(true));
        EXPECT_EQ(assigned.GetIndex(1), 123456);
        assigned.Unlock();
    }
    ASSERT_TRUE(indices.Lock(true));
    EXPECT_EQ(indices.GetIndex(1), 123456);
    indices.Unlock();
}

TEST(BufferCreation, UsageFollowsTheVertexProcessing) {
    // Declared before the buffers so that it outlives them, since locals are destroyed in reverse
    // order. It logs each creation call as text in place of making a real buffer.
    RenderTest::RecordingDevice device;
    RenderDevice::mpDevice = &device;
    D3DVertexBuffer vertices;
    vertices.Create(4, 12, D3DVertexBuffer::eType_Position);
    RenderDevice::mbSoftwareVertexProcessing = true;
    vertices.Create(2, 8, D3DVertexBuffer::eType_TexCoord);
    // A count of zero reaches no creation call, for vertices as for indices below, though the
    // index buffer still takes its byte size from the format.
    vertices.Create(0, 8, D3DVertexBuffer::eType_TexCoord);
    D3DIndexBuffer indices;
    indices.Create(6, D3DFMT_INDEX16);
    indices.Create(0, D3DFMT_INDEX32);
    EXPECT_EQ(indices.mIndexByteSize, 4);
    // Sizes are count times element size: 4 * 12 = 48, 2 * 8 = 16 and 6 * 2 = 12. Software vertex
    // processing adds 0x10, D3DUSAGE_SOFTWAREPROCESSING, to the write-only 0x08 of the vertex
    // buffer, while the index buffer made under the same setting keeps 0x08.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateVertexBuffer 48 0x00000008 0 1",
                                                      "CreateVertexBuffer 16 0x00000018 0 1",
                                                      "CreateIndexBuffer 12 0x00000008 101 2"}));
    // This test has no fixture to restore the globals. The pointer would otherwise outlast the
    // local device, and the flag would alter buffers made by later tests.
    RenderDevice::mpDevice = nullptr;
    RenderDevice::mbSoftwareVertexProcessing = false;
}
