/*
 * Gives renderer tests a Direct3D object that answers from fields the test fills in, and a device
 * that the object holds inside itself and hands out from CreateDevice. A test sets the answers,
 * runs the renderer, then reads the lines and the kept state, reaching the device through
 * Device(). Each of the two has its own log, so the order of calls between them is not known, only
 * the order within each. Beside its text the device keeps the latest states, matrices, constants
 * and copied vertices for tests that need values rather than call lines.
 */
#pragma once
// A Direct3D device and Direct3D object that draw nothing and record, one line each, the calls made
// on them, for tests of the exact calls the renderer makes. The test owns both; Release only counts.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3D8.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"

namespace RenderTest {

using namespace Windows;

// Base class that both recorders inherit publicly next to their Direct3D interface, so a test can
// call Matching or Forget directly on the object it handed to the renderer.
class CallLog {
public:
    // Oldest first. Each line is a method name, followed for some methods by arguments separated
    // with single spaces.
    std::vector<std::string> calls;

    // Returns nothing, so each override chooses its own result. The overrides that record do so
    // before they act, which leaves a line even when the call then fails.
    void Record(const std::string &call) { calls.push_back(call); }
    // The recorded calls that start with prefix, in order.
    std::vector<std::string> Matching(const std::string &prefix) const {
        // A call shorter than the prefix compares as different, so it needs no length check. End
        // the prefix with a space to name one method: "SetTexture " skips "SetTextureStageState 2
        // 1 22", which "SetTexture" would take in.
        std::vector<std::string> found;
        for (const std::string &call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }
    // Empties the text only. Kept states, constants, vertices, handles and reference counts stay,
    // so a test can drop the setup calls and still rely on what they set.
    void Forget() { calls.clear(); }

    // Makes one argument readable, with the branch chosen at compile time. Floating values use %g
    // because std::to_string would write 1 as "1.000000"; here 1.0f is "1" and 0.5f is "0.5".
    // Integers and unscoped enums go to std::to_string and come out in decimal.
    template <class T> static std::string Text(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
            return text;
        } else {
            return std::to_string(value);
        }
    }
    // Used for flag words, colors and shader handles, where the bits matter more than the number.
    // The width is fixed at eight digits, so 0x40 is always "0x00000040", and ten characters with
    // the final zero fit the buffer.
    static std::string Hex(DWORD value) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
        return text;
    }
};

// With its default fields this device reports itself present and working. The resource calls that
// fail do so whatever the fields hold: CreateTexture, CreateVertexBuffer and CreateIndexBuffer.
class RecordingDevice : public IDirect3DDevice8, public CallLog {
public:
    // What Present returns. Set it to an error code to see how the renderer handles a failed
    // present; it stays in force until the test changes it.
    HRESULT presentResult = 0;
    // What TestCooperativeLevel returns. Reset does not change it, so a test of a lost device has
    // to put it back to 0 itself when the device is meant to be usable again.
    HRESULT cooperativeLevel = 0;
    // Latest value set for each state, and the source for GetRenderState. A state that was never
    // set has no entry, which lets a test tell "not set" from "set to 0".
    std::map<D3DRENDERSTATETYPE, DWORD> renderStates;
    // Latest matrix set for each type, for tests to read directly, since the SetTransform line
    // names only the type.
    std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> transforms;
    // Copy of what the last Reset was given, all zero before that. The parameters used for
    // creation are in createParameters of RecordingDirect3D.
    D3DPRESENT_PARAMETERS lastParameters{};
    // The four floats of the last upload of exactly one register. Larger uploads leave it alone
    // and are found in constants.
    float lastConstant[4] = {};
    // Every constant register set, by register.
    std::map<DWORD, std::vector<float>> constants;
    // The vertex bytes of the last DrawPrimitiveUP, and the vertex count and bytes of each such call.
    std::vector<unsigned char> lastUserVertices;
    // Grows by one entry for each DrawPrimitiveUP, together with userVertices, so the same index
    // in both belongs to the same draw.
    std::vector<UINT> userVertexCounts;
    std::vector<std::vector<unsigned char>> userVertices;
    // Starts at 1 for the reference that CreateDevice gives its caller. It is signed, so one
    // Release too many shows here as -1.
    int32_t references = 1;
    // Moves on by two only when CreateVertexShader was given somewhere to write the handle.
    DWORD nextVertexShader = 3;

    // Offers no other interface: the out pointer is cleared before failing, so the caller is not
    // left with an old value. The call is not recorded.
    HRESULT QueryInterface(REFIID, void **object) override {
        if (object)
            *object = nullptr;
        return kGenericFailure;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    // Recorded, unlike AddRef, so a test can check that the renderer let go of the device. The
    // object stays alive at 0, and its log can still be read afterwards.
    ULONG Release() override {
        Record("Release");
        return static_cast<ULONG>(--references);
    }

    // clang-format off
    HRESULT TestCooperativeLevel() override { Record("TestCooperativeLevel"); return cooperativeLevel; }
    UINT GetAvailableTextureMem() override { Record("GetAvailableTextureMem"); return 0; }
    // The pattern for calls whose arguments aren't kept: record the bare name, cast each parameter
    // to void so the compiler doesn't warn that it is unused, and return success.
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override { Record("ResourceManagerDiscardBytes"); (void)bytes; return 0; }
    HRESULT GetDirect3D(IDirect3D8 **direct3D) override { Record("GetDirect3D"); (void)direct3D; return 0; }
    HRESULT GetDeviceCaps(D3DCAPS8 *caps) override { Record("GetDeviceCaps"); (void)caps; return 0; }
    HRESULT GetDisplayMode(D3DDISPLAYMODE *mode) override { Record("GetDisplayMode"); (void)mode; return 0; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *parameters) override { Record("GetCreationParameters"); (void)parameters; return 0; }
    HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8 *bitmap) override { Record("SetCursorProperties"); (void)hotSpotX; (void)hotSpotY; (void)bitmap; return 0; }
    void SetCursorPosition(UINT x, UINT y, DWORD flags) override { Record("SetCursorPosition"); (void)x; (void)y; (void)flags; }
    BOOL ShowCursor(BOOL show) override { Record("ShowCursor"); (void)show; return 0; }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *parameters, IDirect3DSwapChain8 **swapChain) override { Record("CreateAdditionalSwapChain"); (void)parameters; (void)swapChain; return 0; }
    // The structure is copied because the caller's pointer need not stay valid after the call. A
    // null pointer is recorded and leaves the earlier copy in place.
    HRESULT Reset(D3DPRESENT_PARAMETERS *parameters) override { Record("Reset"); if (parameters) lastParameters = *parameters; return 0; }
    HRESULT Present(const RECT *source, const RECT *destination, HWND overrideWindow, const RGNDATA *dirtyRegion) override { Record("Present"); (void)source; (void)destination; (void)overrideWindow; (void)dirtyRegion; return presentResult; }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8 **backBuffer) override { Record("GetBackBuffer"); (void)index; (void)type; (void)backBuffer; return 0; }
    HRESULT GetRasterStatus(D3DRASTER_STATUS *status) override { Record("GetRasterStatus"); (void)status; return 0; }
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP *ramp) override { Record("SetGammaRamp"); (void)flags; (void)ramp; }
    void GetGammaRamp(D3DGAMMARAMP *ramp) override { Record("GetGammaRamp"); (void)ramp; }
    // Refuses every texture and clears the out pointer, so code under test takes its path for a
    // failed creation. The line still shows the size asked for, as in "CreateTexture 256 128 1"
    // for width, height and levels; usage, format and pool are not in it.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8 **texture) override { Record("CreateTexture " + Text(width) + " " + Text(height) + " " + Text(levels)); (void)usage; (void)format; (void)pool; if (texture) *texture = nullptr; return kGenericFailure; }
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture8 **texture) override { Record("CreateVolumeTexture"); (void)width; (void)height; (void)depth; (void)levels; (void)usage; (void)format; (void)pool; (void)texture; return 0; }
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture8 **texture) override { Record("CreateCubeTexture"); (void)edgeLength; (void)levels; (void)usage; (void)format; (void)pool; (void)texture; return 0; }
    // Fails in the same way as CreateTexture, but records all its arguments with the usage in hex:
    // length 1024, usage 0x208, format 0 and pool 0 give "CreateVertexBuffer 1024 0x00000208 0 0".
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8 **buffer) override { Record("CreateVertexBuffer " + Text(length) + " " + Hex(usage) + " " + Text(fvf) + " " + Text(pool)); if (buffer) *buffer = nullptr; return kGenericFailure; }
    // Same form as for vertex buffers, with the index format in decimal in place of the vertex
    // format.
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8 **buffer) override { Record("CreateIndexBuffer " + Text(length) + " " + Hex(usage) + " " + Text(format) + " " + Text(pool)); if (buffer) *buffer = nullptr; return kGenericFailure; }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, BOOL lockable, IDirect3DSurface8 **surface) override { Record("CreateRenderTarget"); (void)width; (void)height; (void)format; (void)multiSample; (void)lockable; (void)surface; return 0; }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8 **surface) override { Record("CreateDepthStencilSurface"); (void)width; (void)height; (void)format; (void)multiSample; (void)surface; return 0; }
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8 **surface) override { Record("CreateImageSurface"); (void)width; (void)height; (void)format; (void)surface; return 0; }
    HRESULT CopyRects(IDirect3DSurface8 *source, const RECT *rects, UINT count, IDirect3DSurface8 *destination, const POINT *points) override { Record("CopyRects"); (void)source; (void)rects; (void)count; (void)destination; (void)points; return 0; }
    HRESULT UpdateTexture(IDirect3DBaseTexture8 *source, IDirect3DBaseTexture8 *destination) override { Record("UpdateTexture"); (void)source; (void)destination; return 0; }
    HRESULT GetFrontBuffer(IDirect3DSurface8 *destination) override { Record("GetFrontBuffer"); (void)destination; return 0; }
    HRESULT SetRenderTarget(IDirect3DSurface8 *renderTarget, IDirect3DSurface8 *depthStencil) override { Record("SetRenderTarget"); (void)renderTarget; (void)depthStencil; return 0; }
    HRESULT GetRenderTarget(IDirect3DSurface8 **renderTarget) override { Record("GetRenderTarget"); (void)renderTarget; return 0; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8 **depthStencil) override { Record("GetDepthStencilSurface"); (void)depthStencil; return 0; }
    HRESULT BeginScene() override { Record("BeginScene"); return 0; }
    HRESULT EndScene() override { Record("EndScene"); return 0; }
    // Writes count, flags, color, depth and stencil in that order, so a full clear to opaque black
    // can read "Clear 0 3 0xFF000000 1 0". The rectangles themselves are not recorded, only how
    // many there were.
    HRESULT Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override { Record("Clear " + Text(count) + " " + Text(flags) + " " + Hex(color) + " " + Text(z) + " " + Text(stencil)); (void)rects; return 0; }
    // The line holds the type alone; the matrix goes into transforms. A null matrix is recorded
    // without changing the kept one.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) override { Record("SetTransform " + Text(type)); if (matrix) transforms[type] = *matrix; return 0; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) override { Record("GetTransform"); (void)type; (void)matrix; return 0; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) override { Record("MultiplyTransform"); (void)type; (void)matrix; return 0; }
    HRESULT SetViewport(const D3DVIEWPORT8 *viewport) override { Record("SetViewport"); (void)viewport; return 0; }
    HRESULT GetViewport(D3DVIEWPORT8 *viewport) override { Record("GetViewport"); (void)viewport; return 0; }
    HRESULT SetMaterial(const D3DMATERIAL8 *material) override { Record("SetMaterial"); (void)material; return 0; }
    HRESULT GetMaterial(D3DMATERIAL8 *material) override { Record("GetMaterial"); (void)material; return 0; }
    HRESULT SetLight(DWORD index, const D3DLIGHT8 *light) override { Record("SetLight"); (void)index; (void)light; return 0; }
    HRESULT GetLight(DWORD index, D3DLIGHT8 *light) override { Record("GetLight"); (void)index; (void)light; return 0; }
    HRESULT LightEnable(DWORD index, BOOL enable) override { Record("LightEnable"); (void)index; (void)enable; return 0; }
    HRESULT GetLightEnable(DWORD index, BOOL *enable) override { Record("GetLightEnable"); (void)index; (void)enable; return 0; }
    HRESULT SetClipPlane(DWORD index, const float *plane) override { Record("SetClipPlane"); (void)index; (void)plane; return 0; }
    HRESULT GetClipPlane(DWORD index, float *plane) override { Record("GetClipPlane"); (void)index; (void)plane; return 0; }
    // Setting a state to the value it already has still adds a line, so tests can see whether the
    // renderer skips needless changes.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { Record("SetRenderState " + Text(state) + " " + Text(value)); renderStates[state] = value; return 0; }
    // Answers with the value last set, or 0 for a state never set, whatever its Direct3D default
    // may be. The count check comes first because indexing the map directly would add an entry and
    // make the state look set.
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD *value) override { Record("GetRenderState " + Text(state)); if (value) *value = renderStates.count(state) ? renderStates[state] : 0; return 0; }
    HRESULT BeginStateBlock() override { Record("BeginStateBlock"); return 0; }
    HRESULT EndStateBlock(DWORD *token) override { Record("EndStateBlock"); (void)token; return 0; }
    HRESULT ApplyStateBlock(DWORD token) override { Record("ApplyStateBlock"); (void)token; return 0; }
    HRESULT CaptureStateBlock(DWORD token) override { Record("CaptureStateBlock"); (void)token; return 0; }
    HRESULT DeleteStateBlock(DWORD token) override { Record("DeleteStateBlock"); (void)token; return 0; }
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD *token) override { Record("CreateStateBlock"); (void)type; (void)token; return 0; }
    HRESULT SetClipStatus(const D3DCLIPSTATUS8 *status) override { Record("SetClipStatus"); (void)status; return 0; }
    HRESULT GetClipStatus(D3DCLIPSTATUS8 *status) override { Record("GetClipStatus"); (void)status; return 0; }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8 **texture) override { Record("GetTexture"); (void)stage; (void)texture; return 0; }
    // Writes whether a texture was given and not its address, which would change from run to run:
    // "SetTexture 0 texture" or "SetTexture 0 null".
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8 *texture) override { Record("SetTexture " + Text(stage) + (texture ? " texture" : " null")); return 0; }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD *value) override { Record("GetTextureStageState"); (void)stage; (void)type; (void)value; return 0; }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override { Record("SetTextureStageState " + Text(stage) + " " + Text(type) + " " + Text(value)); return 0; }
    HRESULT ValidateDevice(DWORD *passes) override { Record("ValidateDevice"); (void)passes; return 0; }
    HRESULT GetInfo(DWORD id, void *info, DWORD size) override { Record("GetInfo"); (void)id; (void)info; (void)size; return 0; }
    HRESULT SetPaletteEntries(UINT palette, const PALETTEENTRY *entries) override { Record("SetPaletteEntries"); (void)palette; (void)entries; return 0; }
    HRESULT GetPaletteEntries(UINT palette, PALETTEENTRY *entries) override { Record("GetPaletteEntries"); (void)palette; (void)entries; return 0; }
    HRESULT SetCurrentTexturePalette(UINT palette) override { Record("SetCurrentTexturePalette"); (void)palette; return 0; }
    HRESULT GetCurrentTexturePalette(UINT *palette) override { Record("GetCurrentTexturePalette"); (void)palette; return 0; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override { Record("DrawPrimitive " + Text(type) + " " + Text(startVertex) + " " + Text(primitiveCount)); return 0; }
    // The numbers follow the parameter order, so twelve triangles from 24 vertices read
    // "DrawIndexedPrimitive 4 0 24 0 12". The buffers in use are not named; they show in the
    // SetStreamSource and SetIndices lines before it.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex, UINT primitiveCount) override { Record("DrawIndexedPrimitive " + Text(type) + " " + Text(minIndex) + " " + Text(vertexCount) + " " + Text(startIndex) + " " + Text(primitiveCount)); return 0; }
    // Copies the vertices at once, since the caller may reuse its memory as soon as the call
    // returns. The pointer must have the computed vertex count times stride bytes to read, or
    // those bytes run past the caller's data.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void *vertices, UINT stride) override {
        Record("DrawPrimitiveUP " + Text(type) + " " + Text(primitiveCount) + " " + Text(stride));
        // Direct3D passes primitives, not vertices, so the count is worked out from the type: two
        // per line in a list (2), one more than the lines in a strip (3), three per triangle in a
        // list (4), two more than the triangles in a strip or fan (5 and up), and one per point.
        // Four triangles are thus 12 vertices as a list and 6 as a strip.
        const UINT count = type == 2 ? 2 * primitiveCount : type == 3 ? primitiveCount + 1 : type == 4 ? 3 * primitiveCount : type >= 5 ? primitiveCount + 2 : primitiveCount;
        userVertexCounts.push_back(count);
        const unsigned char *bytes = static_cast<const unsigned char *>(vertices);
        // Widening the count before multiplying keeps the byte size from wrapping at 32 bits where
        // size_t is larger. Two listed triangles with a stride of 20 give 6 * 20 = 120 bytes.
        lastUserVertices.assign(bytes, bytes + static_cast<size_t>(count) * stride);
        userVertices.push_back(lastUserVertices);
        return 0;
    }
    // Leaves the kept user vertices and their counts untouched, so those lists cover only the
    // draws without indices.
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount, const void *indices, D3DFORMAT indexFormat, const void *vertices, UINT stride) override { Record("DrawIndexedPrimitiveUP"); (void)type; (void)minIndex; (void)vertexCount; (void)primitiveCount; (void)indices; (void)indexFormat; (void)vertices; (void)stride; return 0; }
    HRESULT ProcessVertices(UINT sourceStart, UINT destinationIndex, UINT vertexCount, IDirect3DVertexBuffer8 *destination, DWORD flags) override { Record("ProcessVertices"); (void)sourceStart; (void)destinationIndex; (void)vertexCount; (void)destination; (void)flags; return 0; }
    // Vertex shaders get odd handles from 3 on, as the emulation gives them.
    HRESULT CreateVertexShader(const DWORD *declaration, const DWORD *function, DWORD *handle, DWORD usage) override { Record("CreateVertexShader"); (void)declaration; (void)function; (void)usage; if (handle) { *handle = nextVertexShader; nextVertexShader += 2; } return 0; }
    // In hex because Direct3D 8 takes either a shader handle or a vertex format code here, and a
    // format code is a set of flags. The first created shader shows as "0x00000003".
    HRESULT SetVertexShader(DWORD handle) override { Record("SetVertexShader " + Hex(handle)); return 0; }
    HRESULT GetVertexShader(DWORD *handle) override { Record("GetVertexShader"); (void)handle; return 0; }
    HRESULT DeleteVertexShader(DWORD handle) override { Record("DeleteVertexShader"); (void)handle; return 0; }
    // Records one line for the whole upload, with the first register and the count but no values;
    // those are in constants. This differs from RecordingD3DDevice, which writes a line with
    // values for each register.
    HRESULT SetVertexShaderConstant(DWORD reg, const void *data, DWORD count) override {
        Record("SetVertexShaderConstant " + Text(reg) + " " + Text(count));
        // The size copied is that of one register, four floats, which is why only an upload of a
        // single register is taken.
        if (data && count == 1)
            std::memcpy(lastConstant, data, sizeof(lastConstant));
        // Splits the data into groups of four: starting at register 4 with a count of 2, floats 0
        // to 3 go to register 4 and floats 4 to 7 to register 5. Each assignment replaces what the
        // register held. With null data the loop does not run and no register changes.
        for (DWORD i = 0; data && i < count; ++i)
            constants[reg + i].assign(static_cast<const float *>(data) + 4 * i, static_cast<const float *>(data) + 4 * i + 4);
        return 0;
    }
    HRESULT GetVertexShaderConstant(DWORD reg, void *data, DWORD count) override { Record("GetVertexShaderConstant"); (void)reg; (void)data; (void)count; return 0; }
    HRESULT GetVertexShaderDeclaration(DWORD handle, void *data, DWORD *size) override { Record("GetVertexShaderDeclaration"); (void)handle; (void)data; (void)size; return 0; }
    HRESULT GetVertexShaderFunction(DWORD handle, void *data, DWORD *size) override { Record("GetVertexShaderFunction"); (void)handle; (void)data; (void)size; return 0; }
    // The spaces around "buffer" and "null" are part of the literals and separate the three
    // fields, as in "SetStreamSource 0 buffer 32".
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8 *buffer, UINT stride) override { Record("SetStreamSource " + Text(stream) + (buffer ? " buffer " : " null ") + Text(stride)); return 0; }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8 **buffer, UINT *stride) override { Record("GetStreamSource"); (void)stream; (void)buffer; (void)stride; return 0; }
    // The choice is wrapped in a std::string because two character pointers can't be joined with
    // +. The line reads "SetIndices buffer 0" or "SetIndices null 0".
    HRESULT SetIndices(IDirect3DIndexBuffer8 *buffer, UINT baseVertexIndex) override { Record("SetIndices " + std::string(buffer ? "buffer " : "null ") + Text(baseVertexIndex)); return 0; }
    HRESULT GetIndices(IDirect3DIndexBuffer8 **buffer, UINT *baseVertexIndex) override { Record("GetIndices"); (void)buffer; (void)baseVertexIndex; return 0; }
    HRESULT CreatePixelShader(const DWORD *function, DWORD *handle) override { Record("CreatePixelShader"); (void)function; (void)handle; return 0; }
    HRESULT SetPixelShader(DWORD handle) override { Record("SetPixelShader " + Hex(handle)); return 0; }
    HRESULT GetPixelShader(DWORD *handle) override { Record("GetPixelShader"); (void)handle; return 0; }
    HRESULT DeletePixelShader(DWORD handle) override { Record("DeletePixelShader"); (void)handle; return 0; }
    HRESULT SetPixelShaderConstant(DWORD reg, const void *data, DWORD count) override { Record("SetPixelShaderConstant"); (void)reg; (void)data; (void)count; return 0; }
    HRESULT GetPixelShaderConstant(DWORD reg, void *data, DWORD count) override { Record("GetPixelShaderConstant"); (void)reg; (void)data; (void)count; return 0; }
    HRESULT GetPixelShaderFunction(DWORD handle, void *data, DWORD *size) override { Record("GetPixelShaderFunction"); (void)handle; (void)data; (void)size; return 0; }
    HRESULT DrawRectPatch(UINT handle, const float *segments, const D3DRECTPATCH_INFO *info) override { Record("DrawRectPatch"); (void)handle; (void)segments; (void)info; return 0; }
    HRESULT DrawTriPatch(UINT handle, const float *segments, const D3DTRIPATCH_INFO *info) override { Record("DrawTriPatch"); (void)handle; (void)segments; (void)info; return 0; }
    HRESULT DeletePatch(UINT handle) override { Record("DeletePatch"); (void)handle; return 0; }
    // clang-format on
};

// The fields below are the answers a test can set before it starts the renderer. As they stand,
// there is one adapter, calls for caps, display mode and device succeed, and no texture or depth
// format is supported until one is entered.
class RecordingDirect3D : public IDirect3D8, public CallLog {
public:
    // Only reported by GetAdapterCount. The other methods accept any adapter number without
    // comparing it with this.
    UINT adapterCount = 1;
    // Any value but 0 makes GetDeviceCaps fail with that value.
    HRESULT capsResult = 0;
    // Starts all zero, which means no capabilities and limits of 0, so a test must fill in each
    // one the renderer depends on.
    D3DCAPS8 deviceCaps{};
    // Returned by GetAdapterDisplayMode, which fills in the mode even when this is an error.
    HRESULT displayModeResult = 0;
    // Any value but 0 makes CreateDevice fail with that value and hand out no device.
    HRESULT createResult = 0;
    // CheckDeviceFormat accepts a format as soon as it has an entry here, so an empty map refuses
    // every format.
    std::map<D3DFORMAT, bool> supportedFormats;
    // The one multisample type that CheckDeviceMultiSampleType accepts, compared for equality.
    // With 4 here, types 2 and 3 are refused as well as 5; the starting 0 accepts only the type
    // for no multisampling.
    UINT acceptedSamples = 0;
    // Taken from each CreateDevice call, including those that createResult makes fail, so the
    // parameters of a refused attempt can be checked too.
    D3DPRESENT_PARAMETERS createParameters{};
    int32_t references = 1;

    // The same object that CreateDevice hands out, available before that call, so a test can
    // prepare the device's results in advance. The reference is valid only while this object
    // lives.
    RecordingDevice &Device() { return mDevice; }

    HRESULT QueryInterface(REFIID, void **object) override {
        if (object)
            *object = nullptr;
        return kGenericFailure;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    // Counts and records without destroying anything, so the device inside stays usable after the
    // count reaches 0.
    ULONG Release() override {
        Record("Release");
        return static_cast<ULONG>(--references);
    }

    // clang-format off
    HRESULT RegisterSoftwareDevice(void *initialize) override { Record("RegisterSoftwareDevice"); (void)initialize; return 0; }
    UINT GetAdapterCount() override { Record("GetAdapterCount"); return adapterCount; }
    // Clears the whole structure first, so fields other than the two names are zero and not left
    // over from the caller. Every adapter number gets the same names.
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8 *identifier) override { Record("GetAdapterIdentifier " + Text(adapter)); (void)flags; if (identifier) { *identifier = {}; std::strcpy(identifier->Driver, "test driver"); std::strcpy(identifier->Description, "test card"); } return 0; }
    // Reports no modes, so a caller that loops over them up to this count never gets to
    // EnumAdapterModes.
    UINT GetAdapterModeCount(UINT adapter) override { Record("GetAdapterModeCount"); (void)adapter; return 0; }
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE *displayMode) override { Record("EnumAdapterModes"); (void)adapter; (void)mode; (void)displayMode; return 0; }
    // The desktop is fixed at 1024 by 768, 60 Hz, in 32 bit color without alpha, whichever adapter
    // is asked about.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *displayMode) override { Record("GetAdapterDisplayMode " + Text(adapter)); if (displayMode) *displayMode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8}; return displayModeResult; }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, BOOL windowed) override { Record("CheckDeviceType"); (void)adapter; (void)type; (void)displayFormat; (void)backBufferFormat; (void)windowed; return 0; }
    // Only the format being checked appears in the text and decides the answer; usage, resource
    // type and adapter format make no difference to either.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override { Record("CheckDeviceFormat " + Text(checkFormat)); (void)adapter; (void)type; (void)adapterFormat; (void)usage; (void)resourceType; return supportedFormats.count(checkFormat) ? 0 : kGenericFailure; }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType) override { Record("CheckDeviceMultiSampleType " + Text(multiSampleType)); (void)adapter; (void)type; (void)format; (void)windowed; return multiSampleType == acceptedSamples ? 0 : kGenericFailure; }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override { Record("CheckDepthStencilMatch"); (void)adapter; (void)type; (void)adapterFormat; (void)renderTargetFormat; (void)depthStencilFormat; return 0; }
    // A null pointer fails first, since there is nothing to fill. On a set failure every byte
    // becomes 0xFF, so integer fields read 0xFFFFFFFF and code that goes on to use the caps gets
    // values far from the zeros or the ones in deviceCaps. The cast to void pointer tells the
    // compiler that overwriting the raw bytes is intended.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8 *caps) override { Record("GetDeviceCaps " + Text(adapter)); (void)type; if (!caps) return kGenericFailure; if (capsResult != 0) { std::memset(static_cast<void *>(caps), 0xFF, sizeof(*caps)); return capsResult; } *caps = deviceCaps; return 0; }
    void *GetAdapterMonitor(UINT adapter) override { Record("GetAdapterMonitor"); (void)adapter; return nullptr; }
    // Copies the parameters, then either fails with a cleared out pointer or hands out the device
    // held here. Every success gives that same device with its log, states and reference count as
    // they were, so a second creation continues the first one's records. The text holds only
    // adapter and behavior flags, as in "CreateDevice 0 0x00000040".
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters, IDirect3DDevice8 **device) override { Record("CreateDevice " + Text(adapter) + " " + Hex(behaviorFlags)); (void)type; (void)focusWindow; if (parameters) createParameters = *parameters; if (createResult != 0) { if (device) *device = nullptr; return createResult; } if (device) *device = &mDevice; return 0; }
    // clang-format on

private:
    // Held by value, so it exists from the start and goes away with this object; pointers handed
    // out by CreateDevice must not be used after that.
    RecordingDevice mDevice;
};

} // namespace RenderTest
