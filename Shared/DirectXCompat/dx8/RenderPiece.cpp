/*
 * Turns a vertex format or a shader declaration into a table record, and feeds vertices to GL the
 * way that record's layouts describe. A lookup returns a record. Its draw calls open the streams
 * the layout reads, issue each vertex between glBegin and glEnd, and close the streams again,
 * while SetupArrays points and enables client arrays for a draw made by the caller. Fits applies
 * the same stride rules beforehand to tell whether the highest vertex lies inside the buffers. The
 * table, the pulse, the unlisted history and the record of enabled arrays are shared by every
 * caller, and the last is valid for one GL context only.
 */
#include "Shared/DirectXCompat/dx8/RenderPiece.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBufferImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <bit>
#include <cstring>

namespace Tovik {

namespace {

using A = PieceAttribute;
using L = PieceLayout;

// Attribute builders: offset in bytes, then the stream (0 unless given).
constexpr A Pos(uint16_t offset, uint8_t stream = 0) { return {A::kPosition, stream, 0, 3, offset}; }
// Only x and y are read, so End() gives 8 even where the vertex holds more before its next field:
// k144i has its colour at 16.
constexpr A Pos2D() { return {A::kPosition2D, 0, 0, 2, 0}; }
constexpr A Nrm(uint16_t offset, uint8_t stream = 0) { return {A::kNormal, stream, 0, 3, offset}; }
constexpr A Tex(uint8_t unit, uint16_t offset, uint8_t stream = 0) { return {A::kTexCoord, stream, unit, 2, offset}; }
constexpr A WCol(uint16_t offset, uint8_t stream = 0) { return {A::kWordColor, stream, 0, 1, offset}; }
constexpr A FCol(uint16_t offset) { return {A::kFloatColor, 0, 0, 4, offset}; }
constexpr A Attr(uint8_t index, uint8_t size, uint16_t offset, uint8_t stream = 0) {
    return {A::kAttribute, stream, index, size, offset};
}
// The size of 4 counts components, not floats; End() has its own case that makes them 8 bytes.
constexpr A Short4(uint8_t index, uint16_t offset) { return {A::kAttributeShort4, 0, index, 4, offset}; }
// The second argument is the stream, not an offset: ColorBytes(7, 4) fills attribute 7 from the
// start of each stream-4 record.
constexpr A ColorBytes(uint8_t index, uint8_t stream) { return {A::kAttributeColorBytes, stream, index, 4, 0}; }
// Size 3 covers the floats read from memory; the fourth component is a constant and takes no part
// in End().
constexpr A XYZ0(uint8_t index, uint16_t offset) { return {A::kAttributeXYZ0, 0, index, 3, offset}; }

// The attribute count comes from the argument list, so it can't drift from the entries. More than
// eight attributes fail to compile, as the array in PieceLayout holds eight.
template <typename... As> constexpr L Layout(uint8_t flags, uint16_t stride, As... attributes) {
    return L{flags, stride, static_cast<uint8_t>(sizeof...(As)), {attributes...}};
}

constexpr uint8_t W = L::kWhite, P2 = L::kPretransformed, FS = L::kFixedStride, MS = L::kStreams;

// FVF layouts. Colour words are decoded as numbers, so they read the same on either byte order.
constexpr L k112i = Layout(W, 32, Tex(0, 24), Nrm(12), Pos(0));
// Layouts ending in "a" serve the arrays and list the position first. Those ending in "i" are
// issued vertex by vertex and list it last, because glVertex emits the vertex with whatever
// attributes are current at that moment.
constexpr L k112a = Layout(0, 32, Pos(0), Nrm(12), Tex(0, 24));
constexpr L k142i = Layout(0, 24, Tex(0, 16), WCol(12), Pos(0));
constexpr L k142a = Layout(0, 24, Pos(0), WCol(12), Tex(0, 16));
constexpr L k144i = Layout(P2, 28, Tex(0, 20), WCol(16), Pos2D());
constexpr L k102i = Layout(W, 20, Tex(0, 12), Pos(0));
constexpr L k212i = Layout(W, 40, Tex(0, 24), Tex(1, 32), Nrm(12), Pos(0));
constexpr L k212a = Layout(0, 40, Pos(0), Nrm(12), Tex(0, 24), Tex(1, 32));
constexpr L k44i = Layout(P2, 20, WCol(16), Pos2D());
constexpr L k42i = Layout(0, 16, WCol(12), Pos(0));
constexpr L k42a = Layout(0, 16, Pos(0), WCol(12));
constexpr L k152i = Layout(0, 44, Tex(0, 28), Tex(1, 36), Nrm(12), WCol(24), Pos(0));
constexpr L k52i = Layout(0, 28, Nrm(12), WCol(24), Pos(0));
constexpr L k2i = Layout(0, 12, Pos(0));
constexpr L k2a = Layout(0, 12, Pos(0));
constexpr L k12i = Layout(0, 24, Nrm(12), Pos(0));
// The colour ends at 16 and the texture coordinates start at 20; the four bytes between them are
// not read.
constexpr L k1C2i = Layout(0, 28, Tex(0, 20), WCol(12), Pos(0));
constexpr L k1C2a = Layout(0, 28, Pos(0), WCol(12), Tex(0, 20));
// Nothing reads the four bytes at 24, between the normal and the first texture set.
constexpr L k352a = Layout(0, 44, Pos(0), Nrm(12), Tex(0, 28), Tex(1, 36));
constexpr L k244i = Layout(P2, 28, Tex(0, 20), WCol(16), Pos2D());
constexpr L k104i = Layout(P2 | W, 24, Tex(0, 16), Pos2D());

// Declaration layouts.
constexpr L d17i = Layout(0, 24, Nrm(12), Pos(0));
// The number in these names is the record's position in gTable counted from 1, as
// RenderPieceRecord takes it, so moving records breaks the match.
constexpr L d17a = Layout(0, 24, Pos(0), Nrm(12));
constexpr L d18i = Layout(0, 32, Attr(6, 2, 12), Tex(0, 20), WCol(28), Pos(0));
constexpr L d19a = Layout(0, 48, Pos(0), Attr(6, 3, 12), Tex(0, 24), FCol(32));
constexpr L d20i = Layout(0, 56, Attr(6, 3, 12), Attr(7, 3, 24), Nrm(36), Tex(0, 48), Pos(0));
constexpr L d20a = Layout(0, 56, Pos(0), Attr(6, 3, 12), Attr(7, 3, 24), Nrm(36), Tex(0, 48));
constexpr L d21i = Layout(0, 64, Nrm(12), Tex(0, 24), Attr(6, 4, 32), Attr(7, 4, 48), Pos(0));
constexpr L d21a = Layout(0, 64, Pos(0), Nrm(12), Tex(0, 24), Attr(6, 4, 32), Attr(7, 4, 48));
constexpr L d22i = Layout(0, 80, Nrm(12), Tex(0, 24), Attr(6, 4, 32), Attr(7, 4, 48), Short4(14, 64), Short4(15, 72),
                          Pos(0));
constexpr L d23i = Layout(0, 88, Nrm(12), Tex(0, 24), Attr(6, 4, 32), Attr(7, 4, 48), Attr(14, 3, 64),
                          Attr(15, 3, 76), Pos(0));
constexpr L d23a = Layout(0, 88, Pos(0), Nrm(12), Tex(0, 24), Attr(6, 4, 32), Attr(7, 4, 48), Attr(14, 3, 64),
                          Attr(15, 3, 76));
constexpr L d26i = Layout(W, 36, Nrm(12), Attr(6, 1, 32), Tex(0, 24), Pos(0));
constexpr L d26a = Layout(0, 36, Pos(0), Nrm(12), Tex(0, 24), Attr(6, 1, 32));
constexpr L d27i3 = Layout(W, 48, Nrm(12), Tex(0, 24), Tex(1, 32), Tex(2, 40), Pos(0));
constexpr L d27a3 = Layout(0, 48, Pos(0), Nrm(12), Tex(0, 24), Tex(1, 32), Tex(2, 40));
// Keeps the 48-byte stride of the three-set layout though the last 8 bytes go unread: the vertices
// in memory still carry the third set.
constexpr L d27i2 = Layout(W, 48, Nrm(12), Tex(0, 24), Tex(1, 32), Pos(0));
constexpr L d27a2 = Layout(0, 48, Pos(0), Nrm(12), Tex(0, 24), Tex(1, 32));
constexpr L d28i = Layout(0, 48, FCol(12), Nrm(28), Tex(0, 40), Pos(0));
// The array form steps by 48 whatever stride the caller passes, while d28i follows the caller's
// stride and uses 48 only when given 0.
constexpr L d28a = Layout(FS, 48, Pos(0), FCol(12), Nrm(28), Tex(0, 40));
constexpr L d29i = Layout(0, 64, FCol(12), Nrm(28), Tex(0, 40), Attr(6, 1, 48), XYZ0(7, 52), Pos(0));
// A three-float array leaves the attribute's fourth component at GL's default of 1, whereas d29i
// passes 0 there.
constexpr L d29a = Layout(FS, 64, Pos(0), FCol(12), Nrm(28), Tex(0, 40), Attr(6, 1, 48), Attr(7, 3, 52));
// Stream 1 holds two 3-float vectors at 0 and 12, which is the 24-byte record that OpenStreams and
// Fits assume for a locked stream.
constexpr L d30i = Layout(W | L::kLockStream1, 32, Tex(0, 24), Nrm(12), Attr(6, 3, 0, 1), Attr(7, 3, 12, 1), Pos(0));
constexpr L d30a = Layout(FS | L::kLockStream1, 32, Pos(0), Nrm(12), Tex(0, 24), Attr(6, 3, 0, 1), Attr(7, 3, 12, 1));
constexpr L d31i = Layout(0, 44, FCol(12), Attr(6, 2, 28), Tex(0, 36), Pos(0));
constexpr L d31a = Layout(FS, 44, Pos(0), FCol(12), Attr(6, 2, 28), Tex(0, 36));
constexpr L d32i = Layout(W, 28, Attr(6, 2, 12), Tex(0, 20), Pos(0));
constexpr L d32a = Layout(FS, 28, Pos(0), Attr(6, 2, 12), Tex(0, 20));
// With MS the stride of 12 is not consulted, since every stream's stride, stream 0's included,
// comes from the device.
constexpr L d33i = Layout(W | MS, 12, Tex(0, 0, 1), Pos(0));
constexpr L d33a = Layout(MS, 12, Pos(0), Tex(0, 0, 1));
constexpr L d34i = Layout(W | MS, 12, Tex(0, 0, 1), Tex(1, 0, 5), Nrm(0, 2), Pos(0));
constexpr L d34a = Layout(MS, 12, Pos(0), Nrm(0, 2), Tex(0, 0, 1), Tex(1, 0, 5));
constexpr L d35i = Layout(W | MS, 12, Tex(0, 0, 1), Nrm(0, 2), Attr(6, 1, 0, 6), Pos(0));
constexpr L d35a = Layout(MS, 12, Pos(0), Nrm(0, 2), Tex(0, 0, 1), Attr(6, 1, 0, 6));
constexpr L d36i = Layout(W | MS, 12, Tex(0, 0, 1), Tex(1, 0, 5), Attr(6, 3, 0, 3), ColorBytes(7, 4), Nrm(0, 2), Pos(0));
constexpr L d36a = Layout(MS, 12, Pos(0), WCol(0, 4), Nrm(0, 2), Tex(0, 0, 1), Tex(1, 0, 5), Attr(6, 3, 0, 3));
// The tangent-frame meshes add their tangents on stream 7 as attribute 7; the skinned one takes its
// bone-index bytes as the colour, since attribute 7 carries the tangent.
constexpr L d38i = Layout(W | MS, 12, Tex(0, 0, 1), Tex(1, 0, 5), Attr(7, 3, 0, 7), Nrm(0, 2), Pos(0));
constexpr L d38a = Layout(MS, 12, Pos(0), Nrm(0, 2), Tex(0, 0, 1), Tex(1, 0, 5), Attr(7, 3, 0, 7));
constexpr L d39i = Layout(MS, 12, Tex(0, 0, 1), Tex(1, 0, 5), Attr(6, 3, 0, 3), WCol(0, 4), Attr(7, 3, 0, 7), Nrm(0, 2),
                          Pos(0));
constexpr L d39a = Layout(MS, 12, Pos(0), WCol(0, 4), Nrm(0, 2), Tex(0, 0, 1), Tex(1, 0, 5), Attr(6, 3, 0, 3),
                          Attr(7, 3, 0, 7));

constexpr L kDefault = Layout(L::kPulse, 12, Pos(0));
constexpr L kUnlistedDraw = Layout(L::kDrawsNothing, 12);
constexpr L kUnlistedArrays = Layout(L::kDrawsNothing | L::kShiftsHistory, 12);

constexpr uint32_t kEnd = 0xFFFFFFFFu;
// Declaration tokens in the Direct3D 8 encoding: the top three bits are the token type, 1 for a
// stream and 2 for a register.
constexpr uint32_t S(uint32_t stream) { return 0x20000000u + stream; }
// The multiplication puts the data type in bits 16 and up: R(3, COLOR) is 0x40000000 + 4 * 65536 +
// 3 = 0x40040003.
constexpr uint32_t R(uint32_t reg, uint32_t type) { return 0x40000000u + type * 65536u + reg; }
constexpr uint32_t F1 = 0, F2 = 1, F3 = 2, F4 = 3, COLOR = 4, SHORT4 = 7;

// The length of -2 equals no token count and isn't the "not counted" mark, so the declaration
// search passes over these records.
RenderPiece F(uint32_t fvf, const L *indexed, const L *sequential, const L *arrays) {
    RenderPiece piece{-2, {kEnd}, fvf, indexed, sequential, arrays};
    return piece;
}

// The end token is appended here and must fit as well, so a record can hold at most kMaxTokens - 1
// = 19 tokens of its own. The length stays -1 until a declaration search reaches the record.
template <typename... T> RenderPiece D(uint32_t fvf, const L *indexed, const L *arrays, T... tokens) {
    RenderPiece piece{-1, {static_cast<uint32_t>(tokens)..., kEnd}, fvf, indexed, nullptr, arrays};
    return piece;
}

// 16 records keyed by FVF, 23 by declaration, then the end of the table (length 0).
RenderPiece gTable[] = {
    F(0x112, &k112i, nullptr, &k112a),
    F(0x142, &k142i, nullptr, &k142a),
    F(0x144, &k144i, &k144i, nullptr),
    F(0x102, &k102i, nullptr, nullptr),
    F(0x212, &k212i, nullptr, &k212a),
    F(0x44, &k44i, &k44i, nullptr),
    F(0x42, &k42i, nullptr, &k42a),
    F(0x152, &k152i, nullptr, nullptr),
    F(0x52, &k52i, nullptr, nullptr),
    F(0x2, &k2i, nullptr, &k2a),
    F(0x12, &k12i, nullptr, nullptr),
    F(0x1C2, &k1C2i, nullptr, &k1C2a),
    F(0x352, nullptr, nullptr, &k352a),
    F(0x144, &k144i, nullptr, nullptr),
    F(0x244, &k244i, nullptr, nullptr),
    F(0x104, &k104i, nullptr, nullptr),
    D(0, &d17i, &d17a, S(0), R(0, F3), R(1, F3)),
    D(0, &d18i, nullptr, S(0), R(0, F3), R(1, F2), R(2, F2), R(3, COLOR)),
    D(0, nullptr, &d19a, S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F4)),
    D(0, &d20i, &d20a, S(0), R(0, F3), R(1, F3), R(2, F3), R(3, F3), R(4, F2)),
    D(0, &d21i, &d21a, S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F4), R(4, F4)),
    D(0, &d22i, nullptr, S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F4), R(4, F4), R(5, SHORT4), R(6, SHORT4)),
    D(0, &d23i, &d23a, S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F4), R(4, F4), R(5, F3), R(6, F3)),
    D(0x102, &k102i, nullptr, S(0), R(0, F3), R(4, F2)),
    D(0x112, &k112i, nullptr, S(0), R(0, F3), R(1, F3), R(2, F2)),
    D(0, &d26i, &d26a, S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F1)),
    D(0, &d27i3, &d27a3, S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F2), R(4, F2)),
    D(0, &d28i, &d28a, S(0), R(0, F3), R(3, F4), R(1, F3), R(2, F2)),
    D(0, &d29i, &d29a, S(0), R(0, F3), R(3, F4), R(1, F3), R(2, F2), R(4, F1), R(5, F3)),
    D(0, &d30i, &d30a, S(0), R(0, F3), R(1, F3), R(2, F2), S(1), R(3, F3), R(4, F3)),
    D(0, &d31i, &d31a, S(0), R(0, F3), R(2, F4), R(3, F2), R(4, F2)),
    D(0, &d32i, &d32a, S(0), R(0, F3), R(3, F2), R(4, F2)),
    D(0, &d33i, &d33a, S(0), R(0, F3), S(1), R(1, F2)),
    D(0, &d34i, &d34a, S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2)),
    D(0, &d35i, &d35a, S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(6), R(6, F1)),
    D(0, &d36i, &d36a, S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(3), R(3, F3), S(4), R(4, COLOR), S(5),
      R(5, F2)),
    D(0, nullptr, &d34a, S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2)),
    D(0, &d38i, &d38a, S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), S(7), R(7, F3)),
    D(0, &d39i, &d39a, S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(3), R(3, F3), S(4), R(4, COLOR), S(5),
      R(5, F2), S(7), R(7, F3)),
    RenderPiece{0, {kEnd}, 0, nullptr, nullptr, nullptr},
};
// 16 FVF records plus 23 declaration records, without the terminator. Update it whenever a record
// is added, as RenderPieceRecord checks its range against it.
constexpr int32_t kRecords = 39;

// Lives outside gTable, so a lookup for FVF 2 gives the table's plain position record and not this
// one. It has an indexed layout only; DrawSequential and SetupArrays do nothing for it.
RenderPiece gDefault = F(2, &kDefault, nullptr, nullptr);

RenderPiece gUnlisted = F(2, &kUnlistedDraw, &kUnlistedDraw, &kUnlistedArrays);
uint32_t gUnlistedHistory[kUnlistedHistoryWords] = {};

// The default piece's green pulses between 0.5 and 1.
float gPulse = 0.0f;

// Counts the tokens before the end token, giving 0 for an empty declaration. The limit of 1000
// stops the scan when no end token turns up.
int32_t CountTokens(const uint32_t *tokens) {
    int32_t count = 0;
    while (count < 1000 && tokens[count] != kEnd)
        ++count;
    return count;
}

// Copying the bytes lets a float be read at any address, aligned or not, without breaking the
// language's aliasing rules.
float Float(const uint8_t *at) {
    float value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

uint32_t Word(const uint8_t *at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Client arrays this code enabled, so that a layout can turn off what the previous one used.
enum ArrayBit : uint32_t {
    kVertexArray = 1,
    kNormalArray = 2,
    kColorArray = 4,
    kTexArray0 = 8, // + unit
    // Three texture units fill bits 8, 16 and 32, so this is the next free one. A layout using
    // unit 3 would collide with it, and the bits would have to move.
    kAttribArray6 = 64,
    kAttribArray7 = 128,
    kAttribArray14 = 256,
    kAttribArray15 = 512,
};
// Describes gArraysContext only. Array state changed by other code isn't noticed, so a later
// SetupArrays would work out its changes from this stale value.
uint32_t gEnabledArrays = 0;
GLContextRef gArraysContext;

// Any index other than 6, 7 and 14 shares the bit of 15. A layout that fills a new generic
// attribute needs its own bit here and an entry in the turn-off loop of SetupArrays.
uint32_t AttribBit(uint32_t index) {
    switch (index) {
    case 6: return kAttribArray6;
    case 7: return kAttribArray7;
    case 14: return kAttribArray14;
    default: return kAttribArray15;
    }
}

// Base address and stride of every stream a layout reads; false when a stream it needs is empty.
struct StreamSet {
    const uint8_t *data[8] = {};
    uint32_t stride[8] = {};
    // Filled for streams 1 to 7 only, as the list of what CloseStreams has to release; stream 0 is
    // neither locked nor released.
    IDirect3DVertexBufferImp *buffer[8] = {};
};

bool UsesStream(const L &layout, uint32_t stream) {
    for (uint32_t i = 0; i < layout.count; ++i)
        if (layout.attributes[i].stream == stream)
            return true;
    return false;
}

// Gathers the streams; `locked` records stream 1 when it was locked for the draw.
bool OpenStreams(const L &layout, const uint8_t *data, uint32_t stride, IDirect3DDeviceImp *device, StreamSet &set) {
    if (layout.flags & L::kStreams) {
        IDirect3DVertexBufferImp *zero = device ? device->StreamBuffer(0) : nullptr;
        if (!zero)
            return false;
        set.data[0] = zero->GetVertexData();
        set.stride[0] = device->StreamStride(0);
    } else {
        set.data[0] = data;
        // For k112i a stride of 0 gives 32 and a stride of 40 gives 40; for d28a, which has a
        // fixed stride, 40 still gives 48. Fits repeats this choice and must change with it.
        set.stride[0] = (layout.flags & L::kFixedStride) || stride == 0 ? layout.stride : stride;
    }
    for (uint32_t s = 1; s < 8; ++s) {
        // Only streams the layout reads are opened, so an unbound stream it doesn't use can't fail
        // the draw.
        if (!UsesStream(layout, s))
            continue;
        IDirect3DVertexBufferImp *buffer = device ? device->StreamBuffer(static_cast<int32_t>(s)) : nullptr;
        if (!buffer)
            return false;
        // Recorded before the buffer is locked or prepared, so that a failure further down still
        // gets it released.
        set.buffer[s] = buffer;
        if (layout.flags & L::kLockStream1) {
            Windows::BYTE *locked = nullptr;
            buffer->Lock(0, 0, &locked, 0);
            set.data[s] = locked;
            set.stride[s] = 24;
        } else {
            buffer->PrepareForDraw();
            set.data[s] = buffer->GetVertexData();
            set.stride[s] = device->StreamStride(static_cast<int32_t>(s));
        }
        if (!set.data[s])
            return false;
    }
    return set.data[0] != nullptr;
}

void CloseStreams(const L &layout, StreamSet &set) {
    for (uint32_t s = 1; s < 8; ++s) {
        if (!set.buffer[s])
            continue;
        if (layout.flags & L::kLockStream1)
            set.buffer[s]->Unlock();
        else
            set.buffer[s]->BeginDraw(false);
    }
}

// Issues the vertex's attributes in the layout's order. An array layout lists the position first:
// with `positionLast` it goes after the others, as the position ends the vertex.
void IssueVertex(const L &layout, const StreamSet &set, uint32_t vertex, bool positionLast) {
    for (uint32_t n = 0; n < layout.count; ++n) {
        // Rotates the order by one: with three attributes it issues 1, 2, 0. That puts the
        // position at the end only because array layouts list it first.
        const uint32_t i = positionLast ? (n + 1) % layout.count : n;
        const A &a = layout.attributes[i];
        // The stride is widened before the multiplication, so on a 64-bit build a large vertex
        // number can't wrap at 32 bits. Stride 32, vertex 5 and offset 12 give byte 172.
        const uint8_t *at = set.data[a.stream] + static_cast<size_t>(set.stride[a.stream]) * vertex + a.offset;
        switch (a.kind) {
        case A::kPosition:
            gGL.Vertex3f(Float(at), Float(at + 4), Float(at + 8));
            break;
        case A::kPosition2D:
            gGL.Vertex3f(Float(at), Float(at + 4), 0.0f);
            break;
        case A::kNormal:
            gGL.Normal3f(Float(at), Float(at + 4), Float(at + 8));
            break;
        case A::kTexCoord:
            if (a.index == 0)
                gGL.TexCoord2f(Float(at), Float(at + 4));
            else
                gGL.MultiTexCoord2fARB(GL_TEXTURE0_ARB + a.index, Float(at), Float(at + 4));
            break;
        case A::kWordColor: {
            const uint32_t word = Word(at);
            // The word 0x80FF4000 gives red 1, green 64/255, blue 0 and alpha 128/255.
            const auto channel = [word](int shift) { return static_cast<float>((word >> shift) & 0xFF) / 255.0f; };
            gGL.Color4f(channel(16), channel(8), channel(0), channel(24));
            break;
        }
        case A::kFloatColor:
            gGL.Color4f(Float(at), Float(at + 4), Float(at + 8), Float(at + 12));
            break;
        case A::kAttribute:
            switch (a.size) {
            case 1: gGL.VertexAttrib1fARB(a.index, Float(at)); break;
            case 2: gGL.VertexAttrib2fARB(a.index, Float(at), Float(at + 4)); break;
            case 3: gGL.VertexAttrib3fARB(a.index, Float(at), Float(at + 4), Float(at + 8)); break;
            default: gGL.VertexAttrib4fARB(a.index, Float(at), Float(at + 4), Float(at + 8), Float(at + 12)); break;
            }
            break;
        case A::kAttributeShort4: {
            uint16_t v[4];
            std::memcpy(v, at, sizeof(v));
            // The values aren't scaled to 0..1: a stored 300 reaches the program as 300.0.
            gGL.VertexAttrib4fARB(a.index, v[0], v[1], v[2], v[3]);
            break;
        }
        case A::kAttributeColorBytes: {
            // Bytes counted from the word's low end (0: blue), whatever the machine's byte order.
            const uint32_t word = Word(at);
            const auto byte = [word](int n) { return static_cast<float>((word >> (8 * n)) & 0xFF) / 255.0f; };
            // For the word 0x04030201 the attribute is (2, 3, 4, 1) / 255; read as ARGB that is
            // green, red, alpha, blue.
            gGL.VertexAttrib4fARB(a.index, byte(1), byte(2), byte(3), byte(0));
            break;
        }
        case A::kAttributeXYZ0:
            gGL.VertexAttrib4fARB(a.index, Float(at), Float(at + 4), Float(at + 8), 0.0f);
            break;
        }
    }
}

// Pixel coordinates with the origin at the top left, the whole target as viewport, no lighting.
struct Pretransformed {
    // A null mDevice marks a draw that needs no pixel set-up, either because the layout isn't
    // pretransformed or because there is no device; the destructor then leaves all state alone.
    Pretransformed(const L &layout, IDirect3DDeviceImp *device) : mDevice(layout.flags & L::kPretransformed ? device : nullptr) {
        if (!mDevice)
            return;
        mDevice->Transforms().push();
        mDevice->Transforms().SetPixelCoordsTL(mDevice->TargetWidth(), mDevice->TargetHeight());
        // The viewport has to be saved before the next line replaces it with the whole target.
        mDevice->GetViewport(&mViewport);
        mDevice->SetViewport(nullptr);
        gGL.Disable(GL_LIGHTING);
    }
    ~Pretransformed() {
        if (!mDevice)
            return;
        Windows::DWORD lighting = 0;
        // State 137 is D3DRS_LIGHTING. GL's lighting is set back from the device's render state,
        // not from a value saved in the constructor.
        mDevice->GetRenderState(137, &lighting);
        if (lighting)
            gGL.Enable(GL_LIGHTING);
        else
            gGL.Disable(GL_LIGHTING);
        mDevice->SetViewport(&mViewport);
        mDevice->Transforms().pop();
    }
    IDirect3DDeviceImp *mDevice;
    D3DVIEWPORT8 mViewport{};
};

// Common path of all the immediate-mode draws. When a stream can't be opened it releases the ones
// already open and draws nothing, without reporting it to the caller.
void DrawLayout(const L &layout, GLenum mode, uint32_t count, const uint16_t *indices, const uint8_t *data,
                uint32_t stride, IDirect3DDeviceImp *device, bool positionLast = false) {
    if (layout.flags & L::kDrawsNothing)
        return;
    StreamSet set;
    if (!OpenStreams(layout, data, stride, device, set)) {
        CloseStreams(layout, set);
        return;
    }
    if (layout.flags & L::kPulse) {
        gGL.Color3f(0.0f, gPulse + 0.5f, 0.0f);
        // The step is per draw, not per unit of time: after roughly 500 draws the green has
        // climbed from 0.5 to 1 and starts over.
        gPulse += 0.001f;
        if (gPulse > 0.5f)
            gPulse = 0.0f;
        mode = GL_LINE_STRIP;
    }
    {
        // The block ends this object's life after glEnd, because GL doesn't allow matrix, viewport
        // or enable changes between glBegin and glEnd.
        Pretransformed pixels(layout, device);
        // Without this, a layout that carries no colour would take whatever colour the last draw
        // left current.
        if (layout.flags & L::kWhite)
            gGL.Color3f(1.0f, 1.0f, 1.0f);
        gGL.Begin(mode);
        for (uint32_t i = 0; i < count; ++i)
            IssueVertex(layout, set, indices ? indices[i] : i, positionLast);
        gGL.End();
    }
    // Sets the current colour to white so the green doesn't tint later draws that give no colour.
    if (layout.flags & L::kPulse)
        gGL.Color3f(1.0f, 1.0f, 1.0f);
    CloseStreams(layout, set);
}

} // namespace

// Size counts components, so the packed kinds need their own cases: four colour bytes would
// otherwise count as 16 bytes. Short4(15, 72) ends at 80, the stride of d22i.
uint32_t PieceAttribute::End() const {
    switch (kind) {
    case kWordColor:
    case kAttributeColorBytes: return offset + 4u;
    case kAttributeShort4: return offset + 8u;
    default: return offset + 4u * size;
    }
}

bool RenderPiece::UsesArrays() const {
    if (!arrays)
        return false;
    // Only the packed colour word matters here; float colours and the other attributes are stored
    // in the machine's own order and can stay on the arrays.
    if constexpr (std::endian::native == std::endian::big) {
        // A colour word lies in big-endian memory as alpha, red, green, blue: no GL array format reads
        // that, so such layouts draw vertex by vertex, decoding each word as a number.
        for (uint32_t i = 0; i < arrays->count; ++i)
            if (arrays->attributes[i].kind == A::kWordColor)
                return false;
    }
    return true;
}

// Tells a layout held back by byte order from a record with no array layout at all; UsesArrays is
// false for both.
bool RenderPiece::ArraysDrawnByVertex() const {
    return arrays && !UsesArrays();
}

void RenderPiece::DrawArraysByVertex(GLenum mode, uint32_t count, const uint16_t *indices, const uint8_t *data,
                                     uint32_t stride, IDirect3DDeviceImp *device) const {
    if (arrays)
        DrawLayout(*arrays, mode, count, indices, data, stride, device, true);
}

bool RenderPiece::ReadsStreams() const {
    // Some records, such as 19 and 37, have no indexed layout, so the array layout answers for
    // them.
    const PieceLayout *layout = indexed ? indexed : arrays;
    return layout && (layout->flags & (L::kStreams | L::kLockStream1));
}

void RenderPiece::DrawIndexed(GLenum mode, uint32_t count, const uint16_t *indices, const uint8_t *data,
                              uint32_t stride, IDirect3DDeviceImp *device) const {
    if (indexed)
        DrawLayout(*indexed, mode, count, indices, data, stride, device);
}

void RenderPiece::DrawSequential(GLenum mode, uint32_t count, const uint8_t *data, uint32_t stride,
                                 IDirect3DDeviceImp *device) const {
    if (sequential)
        DrawLayout(*sequential, mode, count, nullptr, data, stride, device);
}

// Sets the pointers first and then switches only the arrays whose state differs from the last
// call. GL reads client arrays when the draw is issued, so the data must stay in place until the
// caller has drawn.
void RenderPiece::SetupArrays(const uint8_t *data, uint32_t stride, IDirect3DDeviceImp *device) const {
    if (!arrays)
        return;
    const L &layout = *arrays;
    // Has to come before the kDrawsNothing test, since the unlisted array layout carries both
    // flags. Five of the six words move: 1..6 becomes 2..6 followed by 6 again.
    if (layout.flags & L::kShiftsHistory)
        std::memmove(gUnlistedHistory, gUnlistedHistory + 1, sizeof(gUnlistedHistory) - sizeof(gUnlistedHistory[0]));
    if (layout.flags & L::kDrawsNothing)
        return;
    StreamSet set;
    const bool open = OpenStreams(layout, data, stride, device, set);
    // In another context what is enabled is not known: every array is turned on or off explicitly.
    const bool unknown = !SameGLContext(gArraysContext, GetCurrentGLContext());
    if (unknown)
        gArraysContext = GetCurrentGLContext();
    uint32_t wanted = 0;
    // When a stream couldn't be opened the loop is skipped and nothing is wanted, so the code
    // below turns every known array off.
    for (uint32_t i = 0; open && i < layout.count; ++i) {
        const A &a = layout.attributes[i];
        const GLsizei step = static_cast<GLsizei>(set.stride[a.stream]);
        const uint8_t *at = set.data[a.stream] + a.offset;
        switch (a.kind) {
        case A::kPosition:
        case A::kPosition2D:
            gGL.VertexPointer(3, GL_FLOAT, step, at);
            wanted |= kVertexArray;
            break;
        case A::kNormal:
            gGL.NormalPointer(GL_FLOAT, step, at);
            wanted |= kNormalArray;
            break;
        case A::kTexCoord:
            // Texture-coordinate state belongs to the selected client unit, so the unit must be
            // chosen before both the enable and the pointer call.
            gGL.ClientActiveTextureARB(GL_TEXTURE0_ARB + a.index);
            gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gGL.TexCoordPointer(2, GL_FLOAT, step, at);
            wanted |= kTexArray0 << a.index;
            break;
        case A::kWordColor:
            // The colour word's bytes in little-endian memory: blue, green, red, alpha (UsesArrays keeps
            // big-endian machines off this path).
            gGL.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, step, at);
            wanted |= kColorArray;
            break;
        case A::kFloatColor:
            gGL.ColorPointer(4, GL_FLOAT, step, at);
            wanted |= kColorArray;
            break;
        default:
            // Treats every remaining kind as floats. The short, colour-byte and XYZ0 kinds appear
            // only in immediate-mode layouts and would need their own cases to be used in an array
            // layout.
            gGL.VertexAttribPointerARB(a.index, a.size, GL_FLOAT, GL_FALSE, step, at);
            gGL.EnableVertexAttribArrayARB(a.index);
            wanted |= AttribBit(a.index);
            break;
        }
    }
    // After k112a the mask is 1 + 2 + 8 = 11. If k42a follows it wants 1 + 4 = 5, so the normal
    // and texture bits (10) go off and the colour bit (4) goes on.
    const uint32_t off = (unknown ? ~0u : gEnabledArrays) & ~wanted;
    // Texture and generic arrays are enabled in the loop above on each call, so only the vertex,
    // normal and colour bits are tested here.
    const uint32_t on = unknown ? wanted : wanted & ~gEnabledArrays;
    if (on & kVertexArray)
        gGL.EnableClientState(GL_VERTEX_ARRAY);
    if (on & kNormalArray)
        gGL.EnableClientState(GL_NORMAL_ARRAY);
    if (on & kColorArray)
        gGL.EnableClientState(GL_COLOR_ARRAY);
    if (off & kVertexArray)
        gGL.DisableClientState(GL_VERTEX_ARRAY);
    if (off & kNormalArray)
        gGL.DisableClientState(GL_NORMAL_ARRAY);
    if (off & kColorArray)
        gGL.DisableClientState(GL_COLOR_ARRAY);
    for (uint32_t unit = 0; unit < 3; ++unit)
        if (off & (kTexArray0 << unit)) {
            gGL.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            gGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    for (uint32_t index : {6u, 7u, 14u, 15u})
        if (off & AttribBit(index))
            gGL.DisableVertexAttribArrayARB(index);
    gGL.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    gEnabledArrays = wanted;
    CloseStreams(layout, set);
}

// Checks each stream the layout reads on its own, taking the furthest byte read in one vertex.
// With no layout for the chosen path nothing would be read, so the answer is true.
bool RenderPiece::Fits(uint32_t highest, uint32_t size0, uint32_t stride0, bool useArrays,
                       IDirect3DDeviceImp *device) const {
    const PieceLayout *layout = useArrays ? arrays : indexed;
    if (!layout)
        return true;
    for (uint32_t s = 0; s < 8; ++s) {
        uint32_t end = 0;
        for (uint32_t i = 0; i < layout->count; ++i)
            if (layout->attributes[i].stream == s && layout->attributes[i].End() > end)
                end = layout->attributes[i].End();
        if (end == 0)
            continue;
        uint32_t size = size0, stride = stride0;
        if (s == 0 && (layout->flags & L::kFixedStride || stride == 0))
            stride = layout->stride;
        // Must pick size and stride as OpenStreams does. A kLockStream1 layout takes stream 0 from
        // the arguments and stream 1 from the device with 24-byte records.
        if (s > 0 || layout->flags & L::kStreams) {
            IDirect3DVertexBufferImp *buffer = device ? device->StreamBuffer(static_cast<int32_t>(s)) : nullptr;
            if (!buffer)
                return false;
            size = buffer->Desc().Size;
            stride = layout->flags & L::kLockStream1 ? 24u : device->StreamStride(static_cast<int32_t>(s));
        }
        // The product is taken in 64 bits so a large index can't wrap and seem to fit. With stride
        // 32 and a vertex end of 32, vertex 99 needs exactly 3200 bytes.
        if (static_cast<uint64_t>(highest) * stride + end > size)
            return false;
    }
    return true;
}

const RenderPiece *FindRenderPieceByFVF(uint32_t fvf) {
    for (const RenderPiece &piece : gTable) {
        // The first declaration record has FVF 0 and ends the search, so all FVF records must stay
        // ahead of it. An FVF of 0 therefore gives the default piece.
        if (piece.fvf == 0)
            break;
        if (piece.fvf == fvf)
            return &piece;
    }
    return &gDefault;
}

const RenderPiece *FindRenderPieceByDeclaration(const uint32_t *tokens) {
    if (!tokens)
        return &gDefault;
    const int32_t length = CountTokens(tokens);
    for (RenderPiece &piece : gTable) {
        // Tokens that hold just the end token have length 0. They match no record and reach the
        // default piece once the terminator stops the loop.
        if (piece.declarationLength == 0)
            break;
        // The count is kept in the table, so each record is measured once, on the first search
        // that reaches it.
        if (piece.declarationLength == -1)
            piece.declarationLength = CountTokens(piece.declaration);
        // Comparing lengths first keeps memcmp within both arrays. Where two records share a
        // declaration, as 34 and 37 do, the earlier one is returned.
        if (piece.declarationLength == length &&
            std::memcmp(piece.declaration, tokens, static_cast<size_t>(length) * 4u) == 0)
            return &piece;
    }
    return &gDefault;
}

const RenderPiece *DefaultRenderPiece() {
    return &gDefault;
}

const RenderPiece *UnlistedRenderPiece() {
    return &gUnlisted;
}

// Hands out the live array, so what the caller writes is what the next SetupArrays on the unlisted
// piece shifts.
uint32_t *UnlistedRenderPieceHistory() {
    return gUnlistedHistory;
}

const RenderPiece *RenderPieceRecord(int32_t number) {
    if (number < 1 || number > kRecords)
        return nullptr;
    return &gTable[number - 1];
}

void AdjustRenderPiecesForTextureUnits(uint32_t maxSimultaneousTextures) {
    // The declaration of record 27. It must stay equal to that record's tokens, or the lookup
    // gives the default piece and nothing is adjusted.
    static const uint32_t declaration[] = {S(0), R(0, F3), R(1, F3), R(2, F2), R(3, F2), R(4, F2), kEnd};
    const RenderPiece *found = FindRenderPieceByDeclaration(declaration);
    if (found == &gDefault)
        return;
    // The lookup returns a const record, so its index is used to reach the writable one. The
    // subtraction is valid only for a record inside gTable, which the test above ensures.
    RenderPiece &piece = gTable[found - gTable];
    const bool twoSets = maxSimultaneousTextures < 3;
    // Both layouts are set on every call, so a later call with 3 or more units brings the third
    // set back; changing one alone would make array and indexed draws differ.
    piece.indexed = twoSets ? &d27i2 : &d27i3;
    piece.arrays = twoSets ? &d27a2 : &d27a3;
}

} // namespace Tovik
