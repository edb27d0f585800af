/*
 * Takes the place of a real device in tests: the code under test calls it through
 * IDirect3DDevice8, and the test then reads the public lists and the register accessors to see
 * what was asked for. Most overrides turn their arguments into one line of text and end in Record,
 * which appends the line and reports success. Beside the text it keeps only transforms, vertex
 * constant registers, shader declarations and programs, the next shader handle and a reference
 * count. Textures, streams and render states leave nothing behind but their line. The lists grow
 * for the life of the object unless the test empties them.
 */
#pragma once
// A Direct3D 8 device that draws nothing and records the calls made on it, as text such as
// "SetTextureStageState(2,1,22)" or "SetVertexShaderConstant(9,1,1,1,1)" (one line per register,
// floats with %g). It keeps the constant registers it was given, answers GetTransform with the
// transforms set on it, and gives vertex shaders odd handles from 3 on, or fails (handle 1) for a
// program text that holds the failure mark.
#include "Shared/DirectXCompat/dx8/IDirect3DDevice8.h"
#include "Shared/DirectXCompat/core/D3DXMath.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The aliases below bring the names of the Windows namespace into the class, so that the long list
// of overrides can be written without a prefix and this header needs no using directive at file
// scope.
class RecordingD3DDevice : public Windows::IDirect3DDevice8 {
public:
    using HRESULT = Windows::HRESULT;
    using DWORD = Windows::DWORD;
    using UINT = Windows::UINT;
    using BOOL = Windows::BOOL;
    using ULONG = Windows::ULONG;
    using HWND = Windows::HWND;
    using RECT = Windows::RECT;
    using POINT = Windows::POINT;
    using IDirect3D8 = Windows::IDirect3D8;
    using IDirect3DSurface8 = Windows::IDirect3DSurface8;
    using IDirect3DSwapChain8 = Windows::IDirect3DSwapChain8;
    using IDirect3DBaseTexture8 = Windows::IDirect3DBaseTexture8;
    using IDirect3DTexture8 = Windows::IDirect3DTexture8;
    using IDirect3DVolumeTexture8 = Windows::IDirect3DVolumeTexture8;
    using IDirect3DCubeTexture8 = Windows::IDirect3DCubeTexture8;
    using IDirect3DVertexBuffer8 = Windows::IDirect3DVertexBuffer8;
    using IDirect3DIndexBuffer8 = Windows::IDirect3DIndexBuffer8;
    using D3DDEVICE_CREATION_PARAMETERS = Windows::D3DDEVICE_CREATION_PARAMETERS;
    using D3DRASTER_STATUS = Windows::D3DRASTER_STATUS;
    using D3DGAMMARAMP = Windows::D3DGAMMARAMP;
    using D3DCLIPSTATUS8 = Windows::D3DCLIPSTATUS8;
    using D3DRECTPATCH_INFO = Windows::D3DRECTPATCH_INFO;
    using D3DTRIPATCH_INFO = Windows::D3DTRIPATCH_INFO;
    using PALETTEENTRY = Windows::PALETTEENTRY;
    using RGNDATA = Windows::RGNDATA;
    using D3DPOOL = Windows::D3DPOOL;
    using D3DMULTISAMPLE_TYPE = Windows::D3DMULTISAMPLE_TYPE;
    using D3DBACKBUFFER_TYPE = Windows::D3DBACKBUFFER_TYPE;
    using D3DSTATEBLOCKTYPE = Windows::D3DSTATEBLOCKTYPE;
    using D3DPRIMITIVETYPE = Windows::D3DPRIMITIVETYPE;

    // A program text holding this is refused by CreateVertexShader.
    static constexpr const char *kFailureMark = "REFUSED BY THE DEVICE";
    // How many vertex constant registers are kept, four floats each. A write to register 96 or
    // above is still recorded as text but not stored.
    static constexpr int kRegisters = 96;

    // Gives the world, view and projection transforms an identity start, so code that reads them
    // before anything was set gets a usable matrix. Any other transform type has no entry until it
    // is set or first asked for.
    RecordingD3DDevice() {
        for (UINT type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            Windows::D3DXMatrixIdentity(static_cast<D3DXMATRIX *>(&mTransforms[type]));
        // The register array has no initializer of its own, so without this a register nobody
        // wrote would hold whatever was in memory. After it, such a register reads as "0,0,0,0".
        std::memset(mRegisters, 0, sizeof(mRegisters));
    }

    // Oldest call first. A test may clear it between two steps to look at the second alone; the
    // kept registers, transforms and shader lists are not affected by that.
    std::vector<std::string> calls;
    // The declaration tokens of each created vertex shader, in creation order.
    std::vector<std::vector<DWORD>> declarations;
    // The program text of each created vertex shader.
    std::vector<std::string> programs;

    // Points at the four floats of a register inside this object, so the pointer shows later
    // writes and is valid only while the device lives. The index isn't checked: it must be from 0
    // to kRegisters - 1.
    const float *Register(int reg) const { return mRegisters[reg]; }
    // Formats a register exactly as the tail of its SetVertexShaderConstant line, such as
    // "1,1,1,1", so both can be compared with the same expected text. The index has the same range
    // as for Register.
    std::string RegisterText(int reg) const { return Floats(mRegisters[reg]); }
    // The calls that start with the prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string &prefix) const {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test that never scans the rest of the call. Include the bracket to name one
        // method: "SetTexture(" leaves out "SetTextureStageState(2,1,22)", while "SetTexture"
        // takes both in. An empty prefix returns every call.
        std::vector<std::string> found;
        for (const std::string &call : calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }
    // Lets a test choose what GetTransform will answer without leaving a SetTransform line in
    // calls, so the recorded list holds only what the code under test did.
    void SetDeviceTransform(UINT type, const D3DMATRIX &matrix) { mTransforms[type] = matrix; }

    HRESULT QueryInterface(Windows::REFIID, void **) override { return Record("QueryInterface"); }
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override { return --mReferences; }

    // A null matrix is recorded but leaves the kept transform as it was. The matrix values are not
    // part of the text; they can be read back through GetTransform.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) override {
        if (matrix)
            mTransforms[type] = *matrix;
        return Record("SetTransform(" + std::to_string(type) + ")");
    }
    // Reads are recorded too, so a test that compares the whole list must expect them. Asking for
    // a type that was never set creates its map entry on the spot.
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) override {
        if (matrix)
            *matrix = mTransforms[type];
        return Record("GetTransform(" + std::to_string(type) + ")");
    }
    // Enum and value are both written in decimal, so state 7 with the value 0xFF becomes
    // "SetRenderState(7,255)". The value is not stored, and GetRenderState below does not report
    // it.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return Record("SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")");
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return Record("SetTextureStageState(" + std::to_string(stage) + "," + std::to_string(type) + "," +
                      std::to_string(value) + ")");
    }
    // Only whether a texture was given is written, since a pointer value would differ from run to
    // run and could not be compared with fixed text. Two different textures on the same stage
    // therefore give the same line.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8 *texture) override {
        return Record("SetTexture(" + std::to_string(stage) + "," + (texture ? "texture" : "null") + ")");
    }
    // The buffer is reduced to "buffer" or "null" for the same reason as in SetTexture; stream and
    // stride are written as numbers, as in "SetStreamSource(0,buffer,32)".
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8 *buffer, UINT stride) override {
        return Record("SetStreamSource(" + std::to_string(stream) + "," + (buffer ? "buffer" : "null") + "," +
                      std::to_string(stride) + ")");
    }
    // Records the call, then stores the declaration and the program before deciding whether to
    // refuse. Refused shaders thus have entries too, and declarations and programs stay parallel:
    // the same index in both belongs to the same call.
    HRESULT CreateVertexShader(const DWORD *declaration, const DWORD *function, DWORD *handle, DWORD usage) override {
        Record("CreateVertexShader(" + std::to_string(usage) + ")");
        std::vector<DWORD> tokens;
        // Copies tokens up to the end marker 0xFFFFFFFF, so a declaration that isn't null must
        // contain one or the loop reads past its end.
        for (const DWORD *token = declaration; token && *token != 0xFFFFFFFFu; ++token)
            tokens.push_back(*token);
        // The loop stops before the marker, so it is added back here. Two tokens and a marker are
        // stored as three entries, and a null declaration as the marker alone.
        tokens.push_back(0xFFFFFFFFu);
        declarations.push_back(tokens);
        // The program is read as zero-terminated characters, not as shader tokens, so callers must
        // pass program text through the DWORD pointer.
        const char *text = reinterpret_cast<const char *>(function);
        programs.emplace_back(text ? text : "");
        // A null program is refused in the same way as one with the mark. It was stored above as
        // an empty string.
        if (!text || std::strstr(text, kFailureMark)) {
            if (handle)
                *handle = 1;
            // Returning here leaves mNextHandle alone, so a refusal uses up no handle: a success,
            // a refusal and another success give 3, 1 and 5.
            return Windows::kGenericFailure;
        }
        if (handle)
            *handle = mNextHandle;
        // Steps by two to keep handles odd. In Direct3D 8 the same SetVertexShader call takes
        // either a shader handle or a vertex format code, and the low bit tells them apart.
        mNextHandle += 2;
        return 0;
    }
    HRESULT DeleteVertexShader(DWORD handle) override {
        return Record("DeleteVertexShader(" + std::to_string(handle) + ")");
    }
    HRESULT SetVertexShader(DWORD handle) override { return Record("SetVertexShader(" + std::to_string(handle) + ")"); }
    // Splits one upload into a line for each register, so the text is the same whether the caller
    // sends two registers at once or one at a time. A count of 0 records nothing. The data must
    // hold four floats for every register counted.
    HRESULT SetVertexShaderConstant(DWORD reg, const void *data, DWORD count) override {
        const float *values = static_cast<const float *>(data);
        for (DWORD i = 0; i < count; ++i) {
            // Guards the fixed array: starting at register 95 with a count of 2, register 95 is
            // stored and 96 is only recorded.
            if (reg + i < static_cast<DWORD>(kRegisters))
                std::memcpy(mRegisters[reg + i], values + 4 * i, sizeof(float) * 4);
            Record("SetVertexShaderConstant(" + std::to_string(reg + i) + "," + Floats(values + 4 * i) + ")");
        }
        return 0;
    }
    // Every pixel shader gets the same handle, so the text can't tell one from another. The third
    // vertex shader handle is also 7; the name of the call shows which kind is meant.
    HRESULT CreatePixelShader(const DWORD *, DWORD *handle) override {
        if (handle)
            *handle = 7;
        return Record("CreatePixelShader");
    }
    HRESULT SetPixelShader(DWORD handle) override { return Record("SetPixelShader(" + std::to_string(handle) + ")"); }
    HRESULT DeletePixelShader(DWORD handle) override {
        return Record("DeletePixelShader(" + std::to_string(handle) + ")");
    }

    // From here to DeletePatch, the methods record their bare name and do nothing else. Arguments
    // are not read or written into the text, and out parameters keep what the caller had in them,
    // so a Get call here reports success without giving a value.
    HRESULT TestCooperativeLevel() override { return Record("TestCooperativeLevel"); }
    UINT GetAvailableTextureMem() override { return Record("GetAvailableTextureMem"); }
    HRESULT ResourceManagerDiscardBytes(DWORD) override { return Record("ResourceManagerDiscardBytes"); }
    HRESULT GetDirect3D(IDirect3D8 **) override { return Record("GetDirect3D"); }
    HRESULT GetDeviceCaps(D3DCAPS8 *) override { return Record("GetDeviceCaps"); }
    HRESULT GetDisplayMode(D3DDISPLAYMODE *) override { return Record("GetDisplayMode"); }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *) override { return Record("GetCreationParameters"); }
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface8 *) override { return Record("SetCursorProperties"); }
    void SetCursorPosition(UINT, UINT, DWORD) override { Record("SetCursorPosition"); }
    BOOL ShowCursor(BOOL) override { Record("ShowCursor"); return 0; }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *, IDirect3DSwapChain8 **) override { return Record("CreateAdditionalSwapChain"); }
    HRESULT Reset(D3DPRESENT_PARAMETERS *) override { return Record("Reset"); }
    HRESULT Present(const RECT *, const RECT *, HWND, const RGNDATA *) override { return Record("Present"); }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8 **) override { return Record("GetBackBuffer"); }
    HRESULT GetRasterStatus(D3DRASTER_STATUS *) override { return Record("GetRasterStatus"); }
    void SetGammaRamp(DWORD, const D3DGAMMARAMP *) override { Record("SetGammaRamp"); }
    void GetGammaRamp(D3DGAMMARAMP *) override { Record("GetGammaRamp"); }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8 **) override { return Record("CreateTexture"); }
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture8 **) override { return Record("CreateVolumeTexture"); }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture8 **) override { return Record("CreateCubeTexture"); }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8 **) override { return Record("CreateVertexBuffer"); }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8 **) override { return Record("CreateIndexBuffer"); }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8 **) override { return Record("CreateRenderTarget"); }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8 **) override { return Record("CreateDepthStencilSurface"); }
    HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8 **) override { return Record("CreateImageSurface"); }
    HRESULT CopyRects(IDirect3DSurface8 *, const RECT *, UINT, IDirect3DSurface8 *, const POINT *) override { return Record("CopyRects"); }
    HRESULT UpdateTexture(IDirect3DBaseTexture8 *, IDirect3DBaseTexture8 *) override { return Record("UpdateTexture"); }
    HRESULT GetFrontBuffer(IDirect3DSurface8 *) override { return Record("GetFrontBuffer"); }
    HRESULT SetRenderTarget(IDirect3DSurface8 *, IDirect3DSurface8 *) override { return Record("SetRenderTarget"); }
    HRESULT GetRenderTarget(IDirect3DSurface8 **) override { return Record("GetRenderTarget"); }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8 **) override { return Record("GetDepthStencilSurface"); }
    HRESULT BeginScene() override { return Record("BeginScene"); }
    HRESULT EndScene() override { return Record("EndScene"); }
    HRESULT Clear(DWORD, const D3DRECT *, DWORD, D3DCOLOR, float, DWORD) override { return Record("Clear"); }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX *) override { return Record("MultiplyTransform"); }
    HRESULT SetViewport(const D3DVIEWPORT8 *) override { return Record("SetViewport"); }
    HRESULT GetViewport(D3DVIEWPORT8 *) override { return Record("GetViewport"); }
    HRESULT SetMaterial(const D3DMATERIAL8 *) override { return Record("SetMaterial"); }
    HRESULT GetMaterial(D3DMATERIAL8 *) override { return Record("GetMaterial"); }
    HRESULT SetLight(DWORD, const D3DLIGHT8 *) override { return Record("SetLight"); }
    HRESULT GetLight(DWORD, D3DLIGHT8 *) override { return Record("GetLight"); }
    HRESULT LightEnable(DWORD, BOOL) override { return Record("LightEnable"); }
    HRESULT GetLightEnable(DWORD, BOOL *) override { return Record("GetLightEnable"); }
    HRESULT SetClipPlane(DWORD, const float *) override { return Record("SetClipPlane"); }
    HRESULT GetClipPlane(DWORD, float *) override { return Record("GetClipPlane"); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD *) override { return Record("GetRenderState"); }
    HRESULT BeginStateBlock() override { return Record("BeginStateBlock"); }
    HRESULT EndStateBlock(DWORD *) override { return Record("EndStateBlock"); }
    HRESULT ApplyStateBlock(DWORD) override { return Record("ApplyStateBlock"); }
    HRESULT CaptureStateBlock(DWORD) override { return Record("CaptureStateBlock"); }
    HRESULT DeleteStateBlock(DWORD) override { return Record("DeleteStateBlock"); }
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD *) override { return Record("CreateStateBlock"); }
    HRESULT SetClipStatus(const D3DCLIPSTATUS8 *) override { return Record("SetClipStatus"); }
    HRESULT GetClipStatus(D3DCLIPSTATUS8 *) override { return Record("GetClipStatus"); }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture8 **) override { return Record("GetTexture"); }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD *) override { return Record("GetTextureStageState"); }
    HRESULT ValidateDevice(DWORD *) override { return Record("ValidateDevice"); }
    HRESULT GetInfo(DWORD, void *, DWORD) override { return Record("GetInfo"); }
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY *) override { return Record("SetPaletteEntries"); }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY *) override { return Record("GetPaletteEntries"); }
    HRESULT SetCurrentTexturePalette(UINT) override { return Record("SetCurrentTexturePalette"); }
    HRESULT GetCurrentTexturePalette(UINT *) override { return Record("GetCurrentTexturePalette"); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return Record("DrawPrimitive"); }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override { return Record("DrawIndexedPrimitive"); }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void *, UINT) override { return Record("DrawPrimitiveUP"); }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void *, D3DFORMAT, const void *, UINT) override { return Record("DrawIndexedPrimitiveUP"); }
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8 *, DWORD) override { return Record("ProcessVertices"); }
    HRESULT GetVertexShader(DWORD *) override { return Record("GetVertexShader"); }
    HRESULT GetVertexShaderConstant(DWORD, void *, DWORD) override { return Record("GetVertexShaderConstant"); }
    HRESULT GetVertexShaderDeclaration(DWORD, void *, DWORD *) override { return Record("GetVertexShaderDeclaration"); }
    HRESULT GetVertexShaderFunction(DWORD, void *, DWORD *) override { return Record("GetVertexShaderFunction"); }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8 **, UINT *) override { return Record("GetStreamSource"); }
    HRESULT SetIndices(IDirect3DIndexBuffer8 *, UINT) override { return Record("SetIndices"); }
    HRESULT GetIndices(IDirect3DIndexBuffer8 **, UINT *) override { return Record("GetIndices"); }
    HRESULT GetPixelShader(DWORD *) override { return Record("GetPixelShader"); }
    HRESULT SetPixelShaderConstant(DWORD, const void *, DWORD) override { return Record("SetPixelShaderConstant"); }
    HRESULT GetPixelShaderConstant(DWORD, void *, DWORD) override { return Record("GetPixelShaderConstant"); }
    HRESULT GetPixelShaderFunction(DWORD, void *, DWORD *) override { return Record("GetPixelShaderFunction"); }
    HRESULT DrawRectPatch(UINT, const float *, const D3DRECTPATCH_INFO *) override { return Record("DrawRectPatch"); }
    HRESULT DrawTriPatch(UINT, const float *, const D3DTRIPATCH_INFO *) override { return Record("DrawTriPatch"); }
    HRESULT DeletePatch(UINT) override { return Record("DeletePatch"); }

    // Joins four floats with commas and no spaces; the pointer must have four to read. %g keeps
    // six significant digits, so values that differ only beyond those give the same text: 0.5 is
    // "0.5" and 1.0000001 is "1".
    static std::string Floats(const float *values) {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            // Six digits with sign, point, exponent and the leading comma take at most 13
            // characters for a float, well inside the buffer.
            char buffer[32];
            // Adding 0 writes a negative zero as 0.
            std::snprintf(buffer, sizeof(buffer), "%s%g", i ? "," : "", static_cast<double>(values[i]) + 0.0);
            text += buffer;
        }
        return text;
    }

private:
    // Returns 0, the success code, so that an override can record and report success in a single
    // return statement.
    HRESULT Record(const std::string &call) {
        calls.push_back(call);
        return 0;
    }

    // Keyed by plain UINT, so the transform enum and a bare number reach the same entry.
    std::map<UINT, D3DMATRIX> mTransforms;
    float mRegisters[kRegisters][4];
    // Starts above 1, the handle written for a refused shader, so no successful creation hands out
    // that value.
    DWORD mNextHandle = 3;
    // Starts at 1 for the creator's own reference. Reaching 0 deletes nothing; whoever made the
    // object destroys it.
    ULONG mReferences = 1;
};
