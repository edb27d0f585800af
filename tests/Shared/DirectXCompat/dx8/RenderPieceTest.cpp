// What the render pieces hand to GL for their vertex layouts.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include "Shared/DirectXCompat/dx8/RenderPiece.h"
#include "Shared/RenderStuff/Basics.h"

#include <array>
#include <bit>
#include <cstring>

using namespace Tovik;
using RenderPieceTest = DeviceFixture;

namespace {

// A vertex of `bytes` bytes with floats 1, 2, 3, ... from the start.
std::vector<uint8_t> Counting(uint32_t bytes) {
    // Bytes past the last whole float stay zero. Float n starts at byte 4 * (n - 1), so a number
    // in the trace tells the offset it was read from: a 7 comes from byte 24.
    std::vector<uint8_t> vertex(bytes);
    for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
        const float value = static_cast<float>(i / 4 + 1);
        std::memcpy(vertex.data() + i, &value, 4);
    }
    return vertex;
}

} // namespace

// Checks the attribute calls of three interleaved layouts. The numbers show where record 1 reads:
// position at byte 0, normal at 12, texture coordinates at 24. The position has to come last
// because glVertex emits the vertex with whatever attributes are current at that moment.
TEST_F(RenderPieceTest, ImmediateAttributesInTheirOrderWithThePositionLast) {
    const std::vector<uint8_t> vertex = Counting(32);
    const uint16_t index = 0;
    RenderPieceRecord(1)->DrawIndexed(GL_TRIANGLES, 1, &index, vertex.data(), 0, device);
    // The whole list is compared, so one more traced call or another order fails the test too.
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glColor3f(1,1,1)", "glBegin(0x4)", "glTexCoord2f(7,8)",
                                                       "glNormal3f(4,5,6)", "glVertex3f(1,2,3)", "glEnd()"}));

    // Colour word 0x80FF0000: alpha 128, red 255.
    std::vector<uint8_t> coloured = Counting(24);
    const uint32_t word = 0x80FF0000u;
    // The word takes the place of float 4, straight after the three position floats.
    std::memcpy(coloured.data() + 12, &word, 4);
    trace.Clear();
    RenderPieceRecord(2)->DrawIndexed(GL_TRIANGLES, 1, &index, coloured.data(), 0, device);
    // Red leads in the GL call although alpha is the word's top byte; 128 / 255 = 0.501961.
    EXPECT_TRUE(trace.Has("glColor4f(1,0,0,0.501961)")) << trace.Joined();

    // Four unsigned 16-bit values become floats.
    std::vector<uint8_t> skinned = Counting(80);
    // 65535 tells the conversions apart: read as signed it would arrive as -1, and normalized as
    // 1.
    const uint16_t shorts[4] = {1, 2, 3, 65535};
    std::memcpy(skinned.data() + 64, shorts, sizeof(shorts));
    trace.Clear();
    RenderPieceRecord(22)->DrawIndexed(GL_TRIANGLES, 1, &index, skinned.data(), 0, device);
    EXPECT_TRUE(trace.Has("glVertexAttrib4fARB(0xE,1,2,3,65535)")) << trace.Joined();
}

// Covers a layout whose positions are already in pixels, so the piece has to set up a projection
// of its own and take it away again after the draw.
TEST_F(RenderPieceTest, PretransformedPiecesDrawInPixelsWithoutLighting) {
    std::vector<uint8_t> vertex = Counting(28);
    const uint16_t index = 0;
    RenderPieceRecord(3)->DrawIndexed(GL_TRIANGLES, 1, &index, vertex.data(), 0, device);
    EXPECT_TRUE(trace.Has("glOrtho(0,800,0,600,-10,10)")) << trace.Joined();
    // 0xB50 is GL_LIGHTING.
    EXPECT_TRUE(trace.Has("glDisable(0xB50)"));
    // The third float of the vertex is 3, yet the z handed to GL is 0.
    EXPECT_TRUE(trace.Has("glVertex3f(1,2,0)"));
    // The count is exact because a missing pop would leave the matrix stack deeper after each
    // draw, and one too many would underflow it.
    EXPECT_EQ(trace.Count("glPopMatrix"), 2u);
}

// Covers a layout with a stride of its own, then one that gathers each vertex from six streams,
// drawn the usual way, vertex by vertex, and with a stream missing.
TEST_F(RenderPieceTest, FixedStrideArraysAndMultiStreamColourBytes) {
    const std::vector<uint8_t> vertex = Counting(64);
    RenderPieceRecord(28)->SetupArrays(vertex.data(), 64, device);
    // The stride passed in is 64, but the layout's own 48 must reach GL. 0x1406 is GL_FLOAT.
    EXPECT_TRUE(trace.Has("glVertexPointer(3,0x1406,48,ptr)")) << "always 48\n" << trace.Joined();
    EXPECT_TRUE(trace.Has("glColorPointer(4,0x1406,48,ptr)"));
    // Later texture coordinate pointer calls act on the client unit selected here, so another unit
    // left active would redirect them.
    EXPECT_EQ(trace.Calls().back(), "glClientActiveTextureARB(0x84C0)") << "unit 0 is left active";

    // Record 36: positions, texture sets, normals, weights and index bytes on streams 0 to 5.
    const uint32_t strides[6] = {12, 8, 12, 12, 4, 8};
    std::vector<IDirect3DVertexBuffer8 *> buffers;
    for (uint32_t stream = 0; stream < 6; ++stream) {
        IDirect3DVertexBuffer8 *buffer = nullptr;
        // Each buffer holds exactly one vertex, so its size equals its stride and index 0 is the
        // only valid index.
        ASSERT_EQ(device->CreateVertexBuffer(strides[stream], 0, 0, 0, &buffer), 0);
        Windows::BYTE *data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        // Counting starts again at 1 in each stream, so the position reads 1,2,3 and a texture set
        // 1,2.
        const std::vector<uint8_t> values = Counting(strides[stream]);
        std::memcpy(data, values.data(), strides[stream]);
        if (stream == 4) {
            // A colour word of bytes 10, 20, 30, 40 from its low end.
            const uint32_t word = 0x281E140Au;
            std::memcpy(data, &word, 4);
        }
        buffer->Unlock();
        device->SetStreamSource(stream, buffer, strides[stream]);
        buffers.push_back(buffer);
    }
    const uint16_t index = 0;
    trace.Clear();
    // The vertex pointer is null here: the data comes from the streams set on the device.
    RenderPieceRecord(36)->DrawIndexed(GL_TRIANGLES, 1, &index, nullptr, 0, device);
    // The bytes arrive as 20, 30, 40, 10, each divided by 255, so the low byte moves to the last
    // component.
    EXPECT_TRUE(trace.Has("glVertexAttrib4fARB(0x7,0.0784314,0.117647,0.156863,0.0392157)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glMultiTexCoord2fARB(0x84C1,1,2)"));
    // The last call is glEnd, which makes the one before it the final call of the vertex.
    EXPECT_EQ(trace.Calls()[trace.Calls().size() - 2], "glVertex3f(1,2,3)");
    // Drawn vertex by vertex as its arrays would be (what a big-endian machine does): the colour word
    // is the colour, the position comes last.
    EXPECT_EQ(RenderPieceRecord(36)->ArraysDrawnByVertex(), std::endian::native == std::endian::big);
    trace.Clear();
    RenderPieceRecord(36)->DrawArraysByVertex(GL_TRIANGLES, 1, &index, nullptr, 0, device);
    // Here the same word is read as ARGB: red 30, green 20, blue 10, alpha 40, each over 255.
    EXPECT_TRUE(trace.Has("glColor4f(0.117647,0.0784314,0.0392157,0.156863)")) << trace.Joined();
    EXPECT_FALSE(trace.Has("glVertexAttrib4fARB(0x7"));
    EXPECT_TRUE(trace.Has("glMultiTexCoord2fARB(0x84C1,1,2)"));
    EXPECT_EQ(trace.Calls()[trace.Calls().size() - 2], "glVertex3f(1,2,3)");
    // This holds with a byte size of 0, so for this record the size argument is not what limits
    // the draw; the streams are.
    EXPECT_TRUE(RenderPieceRecord(36)->Fits(0, 0, 12, false, device));
    device->SetStreamSource(5, nullptr, 0);
    EXPECT_FALSE(RenderPieceRecord(36)->Fits(0, 0, 12, false, device)) << "an empty stream is refused";
    trace.Clear();
    // The draw must refuse by itself as well, before it opens a glBegin.
    RenderPieceRecord(36)->DrawIndexed(GL_TRIANGLES, 1, &index, nullptr, 0, device);
    EXPECT_EQ(trace.Count("glBegin"), 0u);
    for (IDirect3DVertexBuffer8 *buffer : buffers)
        buffer->Release();
}

// Array switches belong to a GL context, so what the pieces remember about them must not carry
// over from one context to the next. The two ints only lend distinct addresses to stand for
// contexts.
TEST_F(RenderPieceTest, InAnotherContextTheArraysAreTurnedOnAndOffExplicitly) {
    int first = 0, second = 0;
    const std::vector<uint8_t> vertex = Counting(64);
    MakeGLContextCurrent(GLContextRef::FromOther(&first));
    // This first call brings the switches to the state record 28 needs; the trace is cleared after
    // it so that only the repeat is examined.
    RenderPieceRecord(28)->SetupArrays(vertex.data(), 64, device);
    trace.Clear();
    RenderPieceRecord(28)->SetupArrays(vertex.data(), 64, device);
    // 0x8074 is GL_VERTEX_ARRAY, and 0x84C1 below is texture unit 1.
    EXPECT_FALSE(trace.Has("glEnableClientState(0x8074)")) << "already on in this context\n" << trace.Joined();
    EXPECT_FALSE(trace.Has("glClientActiveTextureARB(0x84C1)")) << "unit 1 was turned off already";

    // The positions and normals go on again, and unit 1's coordinates, not used here, are turned off.
    MakeGLContextCurrent(GLContextRef::FromOther(&second));
    trace.Clear();
    RenderPieceRecord(28)->SetupArrays(vertex.data(), 64, device);
    EXPECT_TRUE(trace.Has("glEnableClientState(0x8074)")) << trace.Joined();
    // 0x8075 is GL_NORMAL_ARRAY.
    EXPECT_TRUE(trace.Has("glEnableClientState(0x8075)"));
    EXPECT_TRUE(trace.Has("glClientActiveTextureARB(0x84C1)"));
    // Both ints die with this test, so neither address may stay behind as the current context.
    MakeGLContextCurrent(NullGLContextRef);
}

TEST_F(RenderPieceTest, ShortStridesAreRefusedWhereTheLayoutReadsFurther) {
    // Record 8 reads 44 bytes a vertex whatever the stream's stride.
    EXPECT_TRUE(RenderPieceRecord(8)->Fits(1, 88, 44, false, device));
    // Index 1 starts at byte 32 and reads 44 bytes, up to 76, which is past 64. The next check
    // gives exactly 76 bytes and passes, so the limit is inclusive.
    EXPECT_FALSE(RenderPieceRecord(8)->Fits(1, 64, 32, false, device));
    EXPECT_TRUE(RenderPieceRecord(8)->Fits(1, 76, 32, false, device));
}

// A colour word is a native 32-bit ARGB value: on either byte order GL must see its red, green, blue
// and alpha, whether through a colour array or colour by colour.
TEST_F(RenderPieceTest, ColourWordsReachGLAsTheirChannelsOnEitherByteOrder) {
    // 24 bytes are three position floats, the colour word and two texture coordinates, which is
    // what FVF 0x142 describes.
    std::vector<uint8_t> vertex = Counting(24);
    const uint32_t word = 0x80FF4010u; // alpha 0x80, red 0xFF, green 0x40, blue 0x10
    std::memcpy(vertex.data() + 12, &word, 4);
    const RenderPiece *piece = FindRenderPieceByFVF(0x142);
    ASSERT_TRUE(piece->HasSetupArrays());

    // Must come before SetupArrays, since the colours are picked up from the array pointer that
    // call hands to GL.
    RecordColourArrayReads();
    if (piece->UsesArrays()) {
        piece->SetupArrays(vertex.data(), 24, device);
        EXPECT_EQ(ColourArrayRead(), (std::array<int, 4>{0xFF, 0x40, 0x10, 0x80})) << "red, green, blue, alpha";
    } else {
        EXPECT_EQ(std::endian::native, std::endian::big) << "only a big-endian machine draws colour words without arrays";
    }

    const uint16_t index = 0;
    trace.Clear();
    piece->DrawIndexed(GL_TRIANGLES, 1, &index, vertex.data(), 0, device);
    // 0x40 is 64 / 255 = 0.25098 and 0x10 is 16 / 255 = 0.0627451.
    EXPECT_TRUE(trace.Has("glColor4f(1,0.25098,0.0627451,0.501961)")) << trace.Joined();
}

// Finds two pieces by their shader declarations and draws one vertex with each. The skinned layout
// is the rigid one with streams 3 and 4 added.
TEST_F(RenderPieceTest, TangentFrameMeshesFeedTheirTangentsFromStreamSevenAsAttributeSeven) {
    // The low bits of a stream token hold the stream number and those of an element token the
    // register, so F3 + 2 means three floats into register 2. In both lists each register has the
    // number of its stream.
    constexpr uint32_t S0 = 0x20000000u, F2 = 0x40010000u, F3 = 0x40020000u, COLOR = 0x40040000u, kEnd = 0xFFFFFFFFu;
    const uint32_t rigid[] = {S0, F3, S0 + 1, F2 + 1, S0 + 2, F3 + 2, S0 + 5, F2 + 5, S0 + 7, F3 + 7, kEnd};
    const uint32_t skinned[] = {S0,     F3,        S0 + 1, F2 + 1, S0 + 2, F3 + 2, S0 + 3, F3 + 3,
                                S0 + 4, COLOR + 4, S0 + 5, F2 + 5, S0 + 7, F3 + 7, kEnd};
    const RenderPiece *rigidPiece = FindRenderPieceByDeclaration(rigid);
    const RenderPiece *skinnedPiece = FindRenderPieceByDeclaration(skinned);
    // Pointers are compared: the lookup must return the very record, not an equal one.
    EXPECT_EQ(rigidPiece, RenderPieceRecord(38));
    EXPECT_EQ(skinnedPiece, RenderPieceRecord(39));
    EXPECT_NE(rigidPiece, DefaultRenderPiece());
    EXPECT_NE(skinnedPiece, DefaultRenderPiece());

    // One vertex on streams 0 to 5 and 7; the bone-index word on stream 4.
    const uint32_t strides[8] = {12, 8, 12, 12, 4, 8, 0, 12};
    std::vector<IDirect3DVertexBuffer8 *> buffers;
    for (uint32_t stream : {0u, 1u, 2u, 3u, 4u, 5u, 7u}) {
        IDirect3DVertexBuffer8 *buffer = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(strides[stream], 0, 0, 0, &buffer), 0);
        Windows::BYTE *data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::vector<uint8_t> values = Counting(strides[stream]);
        // Tangents of 7, 8, 9 cannot be mistaken for the normals, which are 1, 2, 3.
        if (stream == 7)
            for (uint32_t i = 0; i < 3; ++i) {
                const float value = 7.0f + static_cast<float>(i);
                std::memcpy(values.data() + 4 * i, &value, 4);
            }
        if (stream == 4) {
            const uint32_t word = 0x281E140Au;
            std::memcpy(values.data(), &word, 4);
        }
        std::memcpy(data, values.data(), strides[stream]);
        buffer->Unlock();
        device->SetStreamSource(stream, buffer, strides[stream]);
        buffers.push_back(buffer);
    }
    const uint16_t index = 0;
    // The skinned piece must stay last, because the checks after the loop read the trace of the
    // final pass.
    for (const RenderPiece *piece : {rigidPiece, skinnedPiece}) {
        trace.Clear();
        piece->DrawIndexed(GL_TRIANGLES, 1, &index, nullptr, 0, device);
        EXPECT_TRUE(trace.Has("glVertexAttrib3fARB(0x7,7,8,9)")) << trace.Joined();
        EXPECT_TRUE(trace.Has("glMultiTexCoord2fARB(0x84C1,1,2)"));
        EXPECT_EQ(trace.Calls()[trace.Calls().size() - 2], "glVertex3f(1,2,3)");
    }
    // The skinned piece hands the bone-index bytes over as the colour, as its program reads them.
    EXPECT_TRUE(trace.Has("glColor4f(0.117647,0.0784314,0.0392157,0.156863)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glVertexAttrib3fARB(0x6,1,2,3)"));

    // Without the tangents nothing is drawn.
    device->SetStreamSource(7, nullptr, 0);
    EXPECT_FALSE(rigidPiece->Fits(0, 0, 12, false, device));
    for (IDirect3DVertexBuffer8 *buffer : buffers)
        buffer->Release();
}
