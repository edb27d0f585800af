// The device's draw calls as GL calls, the render-piece lookups and the vertex-format sizes.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include "Shared/DirectXCompat/dx8/D3DXShader.h"
#include "Shared/DirectXCompat/dx8/DisplayListRecorder.h"
#include "Shared/DirectXCompat/dx8/IndexedDrawCache.h"
#include "Shared/DirectXCompat/dx8/dxPrimitives.h"
#include "Shared/Elements/TovikExceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

using namespace Tovik;

namespace {

// Draws from small buffers through the device and checks which GL calls come out: arrays, ranged
// elements or single vertices after glBegin. Bind and Indices create a buffer, fill it, bind it
// and list it for TearDown to release, so a test can bind several in turn. A test then clears the
// trace, draws and counts calls; a failed draw has to return an error and leave no draw in the
// trace. The last tests turn to the lookup of render pieces by vertex format or declaration and to
// the arithmetic of vertex sizes and primitive counts.
class DrawingTest : public DeviceFixture {
protected:
    // A created buffer of the FVF holding `count` vertices of `stride` bytes, bound to stream 0.
    IDirect3DVertexBuffer8 *Bind(uint32_t fvf, uint32_t stride, uint32_t count, int32_t stream = 0) {
        IDirect3DVertexBuffer8 *buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(stride * count, 0, fvf, 0, &buffer), 0);
        Windows::BYTE *data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        // Zeroed because tests rely on the contents, such as the colour word that has to come out
        // as glColor4f(0,0,0,0).
        std::memset(data, 0, stride * count);
        buffer->Unlock();
        EXPECT_EQ(device->SetStreamSource(static_cast<Windows::UINT>(stream), buffer, stride), 0);
        // The test owns the reference that creation handed out; the list holds it until the draws
        // are over.
        mBuffers.push_back(buffer);
        return buffer;
    }
    IDirect3DIndexBuffer8 *Indices(std::vector<uint16_t> values, D3DFORMAT format = D3DFMT_INDEX16) {
        IDirect3DIndexBuffer8 *buffer = nullptr;
        // Two bytes an index whatever the format says. A buffer marked as 32-bit gets its size
        // from this too, which is enough for a draw that is refused for its format.
        const Windows::UINT bytes = static_cast<Windows::UINT>(values.size() * 2);
        EXPECT_EQ(device->CreateIndexBuffer(bytes, 0, format, 0, &buffer), 0);
        Windows::BYTE *data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, values.data(), bytes);
        buffer->Unlock();
        device->SetIndices(buffer, 0);
        mIndexBuffers.push_back(buffer);
        return buffer;
    }
    // Adds up the three ways in which these tests see a draw begin, so a sum of 0 means none of
    // them was sent.
    size_t Draws() const { return trace.Count("glDrawArrays") + trace.Count("glDrawRangeElements") + trace.Count("glBegin"); }
    void TearDown() override {
        for (IDirect3DVertexBuffer8 *buffer : mBuffers)
            buffer->Release();
        for (IDirect3DIndexBuffer8 *buffer : mIndexBuffers)
            buffer->Release();
    }
    std::vector<IDirect3DVertexBuffer8 *> mBuffers;
    std::vector<IDirect3DIndexBuffer8 *> mIndexBuffers;
};

} // namespace

// A skinned mesh keeps its bone-index bytes as a colour word on stream 4, which its program reads as
// the colour: GL gets them as the colour on either byte order, from the colour array or vertex by vertex.
TEST_F(DrawingTest, ASkinnedMeshHandsItsIndexBytesOverAsTheColourOnEitherByteOrder) {
    const Windows::DWORD declaration[] = {
        D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
        D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3), D3DVSD_STREAM(3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
        D3DVSD_STREAM(4), D3DVSD_REG(4, D3DVSDT_D3DCOLOR), D3DVSD_STREAM(5), D3DVSD_REG(5, D3DVSDT_FLOAT2),
        D3DVSD_END};
    const char program[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    Windows::DWORD shader = 0;
    // The program goes in as ARB text, through the pointer that Direct3D declares for shader
    // tokens.
    ASSERT_EQ(device->CreateVertexShader(declaration, reinterpret_cast<const Windows::DWORD *>(program), &shader, 0), 0);
    ASSERT_EQ(device->SetVertexShader(shader), 0);
    // Each stride is the size of the one element its stream feeds: FLOAT3 takes 12 bytes, FLOAT2
    // takes 8 and D3DCOLOR takes 4.
    const uint32_t strides[6] = {12, 8, 12, 12, 4, 8};
    for (int32_t stream = 0; stream < 6; ++stream)
        Bind(0, strides[stream], 3, stream);
    // Each vertex's index bytes 10, 20, 30, 40 from the word's low end.
    Windows::BYTE *words = nullptr;
    mBuffers[4]->Lock(0, 0, &words, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t word = 0x281E140Au;
        std::memcpy(words + 4 * i, &word, 4);
    }
    mBuffers[4]->Unlock();
    Indices({0, 1, 2});

    RecordColourArrayReads();
    trace.Clear();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), 0);
    // Direct3D's colour word keeps blue in its low byte, then green, red and alpha. The bytes 10,
    // 20, 30, 40 are therefore blue 10, green 20, red 30 and alpha 40. Sent vertex by vertex, the
    // same colour comes as fractions, red first: 30 / 255 = 0.117647.
    if constexpr (std::endian::native == std::endian::little)
        EXPECT_EQ(ColourArrayRead(), (std::array<int, 4>{30, 20, 10, 40})) << "red, green, blue, alpha";
    else
        EXPECT_EQ(trace.Count("glColor4f(0.117647,0.0784314,0.0392157,0.156863)"), 3u) << trace.Joined();
    EXPECT_EQ(trace.Count("glVertexAttrib4fARB(0x7,"), 0u) << "attribute 7 is no input of the program";
    // Unbound before it is deleted, so that the device is not left with the handle of a deleted
    // shader.
    device->SetVertexShader(0);
    device->DeleteVertexShader(shader);
}

TEST_F(DrawingTest, DrawPrimitiveDrawsSequentialArrays) {
    Bind(0x112, 32, 16);
    trace.Clear();
    // Two triangles from vertex 10 take vertices 10 to 15, which just fits the 16 that are bound.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 10, 2), 0);
    EXPECT_TRUE(trace.Has("glDrawArrays(0x4,10,6)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glVertexPointer(3,0x1406,32,ptr)"));
    EXPECT_TRUE(trace.Has("glNormalPointer(0x1406,32,ptr)"));
    // The draw goes through a buffer of indices that count upwards. Reaching vertex 15 takes 16 of
    // them at two bytes each, hence 32 bytes. That buffer is bound for the draw alone, so the
    // device's own index buffer, here none, must return.
    EXPECT_GE(device->Streams().SequentialIndexBuffer()->Desc().Size, 32u) << "at least 16 indices";
    EXPECT_EQ(device->Streams().IndexBuffer(), nullptr) << "the earlier index buffer is back";

    trace.Clear();
    // Direct3D's own primitive types end at 6. Three quads of four vertices make the 12.
    EXPECT_EQ(device->DrawPrimitive(7, 0, 3), 0);
    EXPECT_TRUE(trace.Has("glDrawArrays(0x7,0,12)")) << "type 7 draws quads";
}

TEST_F(DrawingTest, FailedDrawsAreErrorsThatDrawNothing) {
    Bind(0x112, 32, 16);
    Indices({0, 1, 2, 0, 0, 0}, D3DFMT_INDEX32);
    trace.Clear();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), Windows::kGenericFailure);
    EXPECT_TRUE(Logged("unsupported index buffer format!"));
    EXPECT_EQ(Draws(), 0u);

    const struct {
        std::vector<uint16_t> indices;
        uint32_t start, primitives, type;
        const char *why;
    } cases[] = {
        {{0, 1, 16}, 0, 1, D3DPT_TRIANGLELIST, "an index past the vertices"},
        {{0, 1, 2}, 1, 1, D3DPT_TRIANGLELIST, "indices past the index buffer"},
        {{0, 1, 2}, 0, 1, 9, "an unknown primitive type"},
    };
    // Each case breaks one rule. Index 16 is one past the last vertex, 15. Starting at index 1, a
    // triangle needs indices 1 to 3, but the buffer ends at 2. Type 9 is not among the types 1 to
    // 7 that can be converted.
    for (const auto &c : cases) {
        Indices(c.indices);
        trace.Clear();
        EXPECT_EQ(device->DrawIndexedPrimitive(c.type, 0, 3, c.start, c.primitives), Windows::kGenericFailure) << c.why;
        EXPECT_EQ(Draws(), 0u) << c.why;
    }
    device->SetIndices(nullptr, 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), Windows::kGenericFailure);
    EXPECT_TRUE(Logged("NULL Index buffer!"));
    // Seven points from 65530 end at vertex 65536, one more than a 16-bit index can name. This
    // limit answers D3DERR_INVALIDCALL, whereas a vertex missing from the buffer gives the generic
    // failure: the triangle from 14 needs vertices 14 to 16.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 65530, 7), D3DERR_INVALIDCALL) << "past 16-bit indices";
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 14, 1), Windows::kGenericFailure) << "vertex 16 is missing";
    const float vertices[3 * 8] = {};
    // The data pointer and the count are good here, so it is the stride of 0 that is refused.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 0), D3DERR_INVALIDCALL);
}

TEST_F(DrawingTest, IndexedDrawsUseRangeElementsAndUserDataDrawsArrays) {
    // Format 0x142 is a position of 12 bytes, a colour word of 4 and one texture pair of 8, hence
    // the stride of 24.
    Bind(0x142, 24, 4);
    Indices({3, 2, 1, 0});
    trace.Clear();
    // A strip of two triangles takes 2 + 2 = 4 indices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 2), 0);
    if constexpr (std::endian::native == std::endian::little) {
        // The range is the vertices the indices name, which GL copies for the draw.
        EXPECT_TRUE(trace.Has("glDrawRangeElements(0x5,0x0,0x3,4,0x1403,ptr)")) << trace.Joined();
        EXPECT_TRUE(trace.Has("glColorPointer(32993,0x1401,24,ptr)")) << "colour words as BGRA bytes";
    } else {
        EXPECT_EQ(trace.Count("glColorPointer"), 0u) << "no array reads big-endian colour words";
        EXPECT_EQ(trace.Count("glVertex3f"), 4u) << trace.Joined();
        EXPECT_TRUE(trace.Has("glColor4f(0,0,0,0)")) << "each vertex's colour word";
    }
    if constexpr (std::endian::native == std::endian::little) {
        // These indices name just vertices 2 and 3. The range handed to GL has to come from them,
        // 0x2 to 0x3, and not from the 0 and 4 given in the call.
        Indices({3, 2, 2, 3});
        trace.Clear();
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 2), 0);
        EXPECT_TRUE(trace.Has("glDrawRangeElements(0x5,0x2,0x3,4,0x1403,ptr)")) << "a part of the buffer: " << trace.Joined();
    }

    // User data has no buffer to tell its format, so the format is set on the device first. 0x112
    // is position 12, normal 12 and texture pair 8, which makes 32 bytes or eight floats a vertex.
    device->SetVertexShader(0x112);
    const float vertices[3 * 8] = {};
    trace.Clear();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 32), 0);
    EXPECT_TRUE(trace.Has("glDrawArrays(0x4,0,3)")) << trace.Joined();
    EXPECT_EQ(device->StreamStride(0), 24u) << "stream 0 is put back";
}

TEST_F(DrawingTest, RecordingIntoADisplayListDrawsVertexByVertex) {
    Bind(0x112, 32, 3);
    DisplayListRecorder recorder;
    trace.Clear();
    // GL does not allow one glNewList inside another, so the recorder opens the list at the first
    // Start and closes it at the End that matches it. While the list is open, a draw that would
    // use glDrawArrays sends its vertices one at a time.
    recorder.Start(true, device);
    recorder.Start(true, device);
    EXPECT_TRUE(device->IsRecording());
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), 0);
    recorder.End(device);
    EXPECT_EQ(trace.Count("glEndList"), 0u) << "the nested end keeps the list open";
    recorder.End(device);
    EXPECT_FALSE(device->IsRecording());
    EXPECT_EQ(trace.Count("glNewList"), 1u);
    EXPECT_EQ(trace.Count("glEndList"), 1u);
    EXPECT_EQ(trace.Count("glDrawArrays"), 0u);
    EXPECT_EQ(trace.Count("glVertex3f"), 3u);
}

TEST_F(DrawingTest, TheDrawCacheReplaysUntilAnArgumentOrABufferChanges) {
    IDirect3DVertexBuffer8 *vertices = Bind(0x112, 32, 4);
    Indices({0, 1, 2, 3, 2, 1});
    IndexedDrawCache cache;
    trace.Clear();
    // The first draw has no list yet, so it records one, and the six indices show up as six
    // vertices. The same arguments again then need just a glCallList.
    EXPECT_EQ(cache.Draw(device, D3DPT_TRIANGLELIST, 4, 0, 2), 0);
    EXPECT_EQ(trace.Count("glNewList"), 1u);
    EXPECT_EQ(trace.Count("glVertex3f"), 6u);
    EXPECT_EQ(cache.Draw(device, D3DPT_TRIANGLELIST, 4, 0, 2), 0);
    EXPECT_EQ(trace.Count("glCallList"), 1u) << "replayed";
    EXPECT_EQ(cache.Draw(device, D3DPT_TRIANGLELIST, 4, 3, 1), 0);
    EXPECT_EQ(trace.Count("glNewList"), 2u) << "another start index records again";
    Windows::BYTE *data = nullptr;
    // Nothing is written through the pointer; the lock alone has to make the recorded list stale,
    // since the buffer may have changed under it.
    vertices->Lock(0, 0, &data, 0);
    vertices->Unlock();
    EXPECT_EQ(cache.Draw(device, D3DPT_TRIANGLELIST, 4, 3, 1), 0);
    EXPECT_EQ(trace.Count("glNewList"), 3u) << "a locked buffer records again";
    // The counters belong to the class and not to this cache. The first draw is the creation, the
    // new start index and the lock are the two rerecordings, and the repeated draw is the replay.
    EXPECT_EQ(IndexedDrawCache::sCreations, 1u);
    EXPECT_EQ(IndexedDrawCache::sRerecordings, 2u);
    EXPECT_EQ(IndexedDrawCache::sReplays, 1u);
    // One triangle from index 5 needs indices 5 to 7, and the last one is 5. The cache throws
    // here, where the device returns a failure code.
    EXPECT_THROW(cache.Draw(device, D3DPT_TRIANGLELIST, 4, 5, 1), osExcept) << "indices past the buffer";
}

TEST_F(DrawingTest, UnknownFormatsDrawAPulsingGreenLineStrip) {
    // A format without a record gets the default piece and not null, so the draw below still has
    // something to draw with.
    EXPECT_EQ(FindRenderPieceByFVF(0x1C4), DefaultRenderPiece());
    Bind(0x1C4, 12, 3);
    trace.Clear();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), 0);
    EXPECT_TRUE(trace.Has("glColor3f(0,0.5,0)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glBegin(0x3)")) << "a line strip whatever was asked";
    EXPECT_EQ(trace.Count("glVertex3f"), 3u);
    // The current colour is GL state that outlives the draw. It is set back to white last, or the
    // green would tint later draws that set no colour.
    EXPECT_EQ(trace.Calls().back(), "glColor3f(1,1,1)");
    trace.Clear();
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    // The green moves by 0.001 with the second draw, from 0.5 to 0.501, so the pulse advances by
    // draws.
    EXPECT_TRUE(trace.Has("glColor3f(0,0.501,0)"));
}

TEST_F(DrawingTest, TheUnlistedRecordDrawsNothingAndItsArraySetUpOnlyMovesItsHistory) {
    const RenderPiece *unlisted = UnlistedRenderPiece();
    EXPECT_EQ(unlisted->declarationLength, -2);
    EXPECT_EQ(unlisted->fvf, 2u);
    EXPECT_TRUE(unlisted->HasDrawIndexed() && unlisted->HasDrawSequential() && unlisted->HasSetupArrays());
    EXPECT_EQ(FindRenderPieceByFVF(2), RenderPieceRecord(10)) << "the table's FVF 2 record, not the unlisted one";
    // Records are numbered from 1, and a null past the end of the table stops the loop.
    for (int32_t number = 1; RenderPieceRecord(number); ++number)
        EXPECT_NE(RenderPieceRecord(number), unlisted) << number;

    IDirect3DVertexBuffer8 *buffer = Bind(0x2, 12, 3);
    const uint8_t *data = static_cast<IDirect3DVertexBufferImp *>(buffer)->GetVertexData();
    const uint16_t indices[] = {0, 1, 2};
    uint32_t *history = UnlistedRenderPieceHistory();
    uint32_t saved[kUnlistedHistoryWords];
    // The history lives outside the test, so its words are saved here, replaced by known ones and
    // written back at the end. An early exit in between would leave the known words there.
    std::copy(history, history + kUnlistedHistoryWords, saved);
    const uint32_t words[kUnlistedHistoryWords] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(words), std::end(words), history);
    trace.Clear();
    unlisted->DrawIndexed(GL_TRIANGLES, 3, indices, data, 12, device);
    unlisted->DrawSequential(GL_TRIANGLES, 3, data, 12, device);
    unlisted->DrawArraysByVertex(GL_TRIANGLES, 3, indices, data, 12, device);
    EXPECT_EQ(std::vector<uint32_t>(history, history + kUnlistedHistoryWords),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}))
        << "only the array set-up moves the history";
    // The first set-up turns 1 2 3 4 5 6 into 2 3 4 5 6 6, the second into 3 4 5 6 6 6. Neither
    // makes a GL call.
    unlisted->SetupArrays(data, 12, device);
    unlisted->SetupArrays(data, 12, device);
    EXPECT_TRUE(trace.Calls().empty()) << trace.Joined();
    EXPECT_EQ(std::vector<uint32_t>(history, history + kUnlistedHistoryWords),
              (std::vector<uint32_t>{3, 4, 5, 6, 6, 6}))
        << "each set-up moves every word down by one; the last keeps its own";
    std::copy(std::begin(saved), std::end(saved), history);
}

TEST_F(DrawingTest, LookupsByFormatAndDeclaration) {
    EXPECT_EQ(FindRenderPieceByFVF(0x112), RenderPieceRecord(1));
    EXPECT_EQ(FindRenderPieceByFVF(0x144), RenderPieceRecord(3)) << "the first of two";
    EXPECT_EQ(FindRenderPieceByFVF(0x104), RenderPieceRecord(16));
    const uint32_t record34[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_STREAM(1),
                                 D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3),
                                 D3DVSD_STREAM(5), D3DVSD_REG(5, D3DVSDT_FLOAT2), D3DVSD_END};
    EXPECT_EQ(FindRenderPieceByDeclaration(record34), RenderPieceRecord(34)) << "record 37 is never found";
    const uint32_t record17[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
                                 D3DVSD_END};
    EXPECT_EQ(FindRenderPieceByDeclaration(record17), RenderPieceRecord(17));
    // Differs from known declarations by a FLOAT4 in register 0. A declaration without a match
    // gets the default piece, as a format does.
    const uint32_t unknown[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END};
    EXPECT_EQ(FindRenderPieceByDeclaration(unknown), DefaultRenderPiece());

    // The adjustment changes the records themselves, so the setting made last stays in force after
    // this test. Two texture units give record 27 four arrays; four units give it five.
    AdjustRenderPiecesForTextureUnits(2);
    EXPECT_EQ(RenderPieceRecord(27)->arrays->count, 4) << "two texture sets";
    AdjustRenderPiecesForTextureUnits(4);
    EXPECT_EQ(RenderPieceRecord(27)->arrays->count, 5);
}

TEST(VertexFormat, SizesAndPrimitiveTypes) {
    const struct {
        uint32_t fvf, bytes;
    } sizes[] = {{0x112, 32}, {0x144, 28}, {0x2 | 0x200 | (1u << 16) | (1u << 18), 36}, {0x42, 16}, {0x1C2, 28},
                 {0xF02, 12 + 8 * 8}};
    // A size is the sum of the parts the format names. 0x144 has a four-float position: 16 + 4 + 8
    // = 28. In the third row bits 16 and 18 make both texture sets three floats wide, so 12 + 2 *
    // 12 = 36. 0xF02 carries a count of 15 texture sets, but eight are counted: 12 + 64 = 76.
    for (const auto &s : sizes) {
        EXPECT_EQ(GetFVFVertexSize(s.fvf), s.bytes) << std::hex << s.fvf;
        EXPECT_EQ(Windows::D3DXGetFVFVertexSize(s.fvf), s.bytes);
    }
    const struct {
        uint32_t type, count;
        GLenum mode;
        uint32_t vertices;
    } types[] = {{1, 5, GL_POINTS, 5},         {2, 5, GL_LINES, 10},          {3, 5, GL_LINE_STRIP, 6},
                 {4, 5, GL_TRIANGLES, 15},     {5, 5, GL_TRIANGLE_STRIP, 7},  {6, 5, GL_TRIANGLE_FAN, 7},
                 {7, 3, GL_QUADS, 12}};
    // For n primitives, separate ones take n, 2n, 3n or 4n vertices, while joined ones share them:
    // a line strip takes n + 1, a triangle strip or fan n + 2. Five triangles are 15 vertices on
    // their own and 7 in a strip.
    for (const auto &t : types) {
        const GLPrimitive primitive = ConvertPrimitiveType(t.type, t.count);
        EXPECT_EQ(primitive.mode, t.mode);
        EXPECT_EQ(primitive.vertexCount, t.vertices);
    }
    EXPECT_THROW(ConvertPrimitiveType(0, 1), osExcept);
    // Three times 0xFFFFFFFF would wrap to 0xFFFFFFFD in 32 bits and pass for a real vertex count,
    // so it has to throw.
    EXPECT_THROW(ConvertPrimitiveType(4, 0xFFFFFFFFu), osExcept) << "a count that overflows";
}
