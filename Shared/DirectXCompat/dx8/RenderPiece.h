#pragma once
// One vertex layout the engine draws and how its vertices reach GL: vertex by vertex between
// glBegin and glEnd (picked by 16-bit indices, or consecutive), or as client vertex arrays after
// which the caller draws. A piece is found by a flexible vertex format or by a vertex-shader
// declaration; the generic attributes it fills (6, 7, 14, 15) are the vertex programs' inputs.
#include <GL/gl.h>
#include <cstdint>

namespace Tovik {

class IDirect3DDeviceImp;

// One attribute of a layout: what it is, where it is read and how it reaches GL.
struct PieceAttribute {
    enum Kind : uint8_t {
        kPosition,   // 3 floats
        kPosition2D, // pixel x, y (2 floats), z = 0
        kNormal,     // 3 floats
        kTexCoord,   // 2 floats of texture unit `index`
        kWordColor,  // a 32-bit ARGB colour word
        kFloatColor, // 4 floats RGBA
        kAttribute,  // generic attribute `index` of `size` floats
        kAttributeShort4,    // generic attribute `index` from four unsigned 16-bit values
        kAttributeColorBytes, // generic attribute `index` = bytes 1, 2, 3, 0 of a colour word / 255 (0: low)
        kAttributeXYZ0,      // generic attribute `index` = (3 floats, 0)
    };
    Kind kind;
    uint8_t stream;
    uint8_t index;
    uint8_t size;
    uint16_t offset;

    // Bytes read from the start of the vertex.
    uint32_t End() const;
};

// How one drawing function of a piece reads its vertices.
struct PieceLayout {
    enum Flags : uint8_t {
        kWhite = 1,          // current colour white before glBegin
        kPretransformed = 2, // pixel coordinates, origin top left
        kFixedStride = 4,    // the stride argument is ignored
        kStreams = 8,        // reads the device's streams, not the data it is given
        kLockStream1 = 16,   // stream 1 locked for the draw, read as 24-byte records
        kPulse = 32,         // the default piece's pulsing green line strip
        kDrawsNothing = 64,  // draws nothing, sets up no array
        kShiftsHistory = 128, // the array set-up only moves the unlisted piece's history down a word
    };
    uint8_t flags;
    uint16_t stride;
    uint8_t count;
    PieceAttribute attributes[8];
};

struct RenderPiece {
    static constexpr int32_t kMaxTokens = 20;

    // -2: no declaration; -1: not counted yet.
    int32_t declarationLength;
    uint32_t declaration[kMaxTokens];
    uint32_t fvf;
    const PieceLayout *indexed;
    const PieceLayout *sequential;
    const PieceLayout *arrays;

    bool HasDrawIndexed() const { return indexed != nullptr; }
    bool HasDrawSequential() const { return sequential != nullptr; }
    bool HasSetupArrays() const { return arrays != nullptr; }
    // Whether draws go through SetupArrays on this machine: not for colour words on a big-endian one.
    bool UsesArrays() const;
    // Whether the array layout is kept off the arrays by this machine's byte order. Such a draw, outside
    // a recording, hands GL what the arrays would through DrawArraysByVertex: the immediate-mode
    // layout may differ (record 36 gives its bone-index colour words as attribute 7, not as the colour).
    bool ArraysDrawnByVertex() const;
    bool ReadsStreams() const;

    // Draws `count` vertices picked by the indices (stride 0: the layout's own).
    void DrawIndexed(GLenum mode, uint32_t count, const uint16_t *indices, const uint8_t *data, uint32_t stride,
                     IDirect3DDeviceImp *device) const;
    // Draws `count` consecutive vertices.
    void DrawSequential(GLenum mode, uint32_t count, const uint8_t *data, uint32_t stride,
                        IDirect3DDeviceImp *device) const;
    // Draws `count` vertices picked by the indices (null: consecutive) with the array layout, vertex by
    // vertex, each colour word decoded as a number.
    void DrawArraysByVertex(GLenum mode, uint32_t count, const uint16_t *indices, const uint8_t *data,
                            uint32_t stride, IDirect3DDeviceImp *device) const;
    // Enables and points the client arrays of the layout (and disables those it does not use);
    // leaves client texture unit 0 active.
    void SetupArrays(const uint8_t *data, uint32_t stride, IDirect3DDeviceImp *device) const;

    // Whether every vertex up to `highest` can be read from the buffers the draw uses: stream 0 of
    // `size0` bytes at `stride0`, the others as bound to the device. False for an empty stream.
    bool Fits(uint32_t highest, uint32_t size0, uint32_t stride0, bool arrays, IDirect3DDeviceImp *device) const;
};

// The first FVF record of the table with this FVF (only the FVF records are searched), else the
// default piece; never null.
const RenderPiece *FindRenderPieceByFVF(uint32_t fvf);
// The first record whose declaration equals the tokens up to D3DVSD_END, else the default piece.
const RenderPiece *FindRenderPieceByDeclaration(const uint32_t *tokens);
// The default piece: a pulsing green line strip through the positions.
const RenderPiece *DefaultRenderPiece();
// A record of the table's shape that the table does not hold, so no lookup finds it and no draw uses
// it: no declaration, FVF 2, drawing functions that draw nothing, and an array set-up that moves the
// six words of its history down by one (each word takes the next one's value; the last keeps its own).
const RenderPiece *UnlistedRenderPiece();
constexpr int32_t kUnlistedHistoryWords = 6;
// The words of that history, to read and set.
uint32_t *UnlistedRenderPieceHistory();
// The record of the table at a position counted from 1 (tests and the device's set-up).
const RenderPiece *RenderPieceRecord(int32_t number);
// The three-texture layout falls back to two sets on a device with fewer simultaneous textures.
void AdjustRenderPiecesForTextureUnits(uint32_t maxSimultaneousTextures);

} // namespace Tovik
