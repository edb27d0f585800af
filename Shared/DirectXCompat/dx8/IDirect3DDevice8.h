/*
 * Declares the whole device interface as pure virtual methods, covering resources, state, drawing
 * and shaders. Results are HRESULTs, with 0 for success, and anything produced comes back through
 * a pointer parameter. The usual path is to create resources, bind them with the Set methods, and
 * then draw, since a draw call names only ranges and counts and takes its buffers, textures and
 * shaders from what was bound before. IDirect3DDeviceImp implements these methods over OpenGL, and
 * for a number of them it only answers 0.
 */
#pragma once
// The Direct3D 8 device interface the engine draws through, in its published method order.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/WindowsCompat/IUnknown.h"

namespace Windows {

// Declarations are enough for these types, because the interface passes them only by pointer. Code
// that looks inside one needs its full definition.
struct IDirect3D8;
struct IDirect3DSurface8;
struct IDirect3DSwapChain8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DVolumeTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct D3DDEVICE_CREATION_PARAMETERS;
struct D3DRASTER_STATUS;
struct D3DGAMMARAMP;
struct D3DCLIPSTATUS8;
struct D3DRECTPATCH_INFO;
struct D3DTRIPATCH_INFO;
struct PALETTEENTRY;
struct RGNDATA;
using D3DPOOL = UINT;
using D3DMULTISAMPLE_TYPE = UINT;
using D3DBACKBUFFER_TYPE = UINT;
using D3DSTATEBLOCKTYPE = UINT;
using D3DPRIMITIVETYPE = UINT;

// The order of the methods fixes their slots in the virtual table, so a method may not be moved,
// inserted or dropped without rebuilding everything that calls through the interface.
struct IDirect3DDevice8 : IUnknown {
    // IDirect3DDeviceImp answers 0 without testing anything, so a caller that polls for a lost
    // device is told each time that it can go on.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
    // A returned interface pointer usually carries a reference the caller must release, but
    // IDirect3DDeviceImp leaves this one unwritten, so the caller's variable should start out
    // null.
    virtual HRESULT GetDirect3D(IDirect3D8 **direct3D) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8 *caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE *mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *parameters) = 0;
    virtual HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8 *bitmap) = 0;
    virtual void SetCursorPosition(UINT x, UINT y, DWORD flags) = 0;
    virtual BOOL ShowCursor(BOOL show) = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *parameters, IDirect3DSwapChain8 **swapChain) = 0;
    // Reset in IDirect3DDeviceImp also does the first setup: it opens the window and makes the
    // back surface, so it comes before any drawing.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS *parameters) = 0;
    virtual HRESULT Present(const RECT *source, const RECT *destination, HWND overrideWindow,
                            const RGNDATA *dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8 **backBuffer) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS *status) = 0;
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP *ramp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP *ramp) = 0;
    // The usage flags choose the kind of texture made by IDirect3DDeviceImp: a render texture, a
    // ring of rewritable buffers, or a standard texture.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8 **texture) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture8 **texture) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture8 **texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8 **buffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8 **buffer) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       BOOL lockable, IDirect3DSurface8 **surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8 **surface) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8 **surface) = 0;
    // Null rects or a count of 0 copy the whole source, and null points place each rectangle at
    // the destination's origin. This is how IDirect3DDeviceImp reads them; it does not scale or
    // convert formats.
    virtual HRESULT CopyRects(IDirect3DSurface8 *source, const RECT *rects, UINT count,
                              IDirect3DSurface8 *destination, const POINT *points) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture8 *source, IDirect3DBaseTexture8 *destination) = 0;
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8 *destination) = 0;
    // IDirect3DDeviceImp refuses a null render target and takes no notice of the depth surface.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8 *renderTarget, IDirect3DSurface8 *depthStencil) = 0;
    // The surface comes with a reference added, so each successful call needs a matching Release.
    virtual HRESULT GetRenderTarget(IDirect3DSurface8 **renderTarget) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8 **depthStencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) = 0;
    // IDirect3DDeviceImp reads a null viewport as the whole render target with depth from 0 to 1.
    virtual HRESULT SetViewport(const D3DVIEWPORT8 *viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8 *viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8 *material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8 *material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8 *light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT8 *light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL *enable) = 0;
    virtual HRESULT SetClipPlane(DWORD index, const float *plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float *plane) = 0;
    // Every state travels as a DWORD. A state that is a float is passed by its bit pattern, not by
    // a numeric conversion.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD *value) = 0;
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD *token) = 0;
    virtual HRESULT ApplyStateBlock(DWORD token) = 0;
    virtual HRESULT CaptureStateBlock(DWORD token) = 0;
    virtual HRESULT DeleteStateBlock(DWORD token) = 0;
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD *token) = 0;
    virtual HRESULT SetClipStatus(const D3DCLIPSTATUS8 *status) = 0;
    virtual HRESULT GetClipStatus(D3DCLIPSTATUS8 *status) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8 **texture) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8 *texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD *value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT ValidateDevice(DWORD *passes) = 0;
    virtual HRESULT GetInfo(DWORD id, void *info, DWORD size) = 0;
    virtual HRESULT SetPaletteEntries(UINT palette, const PALETTEENTRY *entries) = 0;
    virtual HRESULT GetPaletteEntries(UINT palette, PALETTEENTRY *entries) = 0;
    virtual HRESULT SetCurrentTexturePalette(UINT palette) = 0;
    virtual HRESULT GetCurrentTexturePalette(UINT *palette) = 0;
    // Counts primitives, not vertices: 2 triangles read 6 vertices as a list but 4 as a strip.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                         UINT primitiveCount) = 0;
    // The vertices come straight from the caller's memory, stride bytes apart, instead of from a
    // bound stream.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void *vertices,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                           UINT primitiveCount, const void *indices, D3DFORMAT indexFormat,
                                           const void *vertices, UINT stride) = 0;
    virtual HRESULT ProcessVertices(UINT sourceStart, UINT destinationIndex, UINT vertexCount,
                                    IDirect3DVertexBuffer8 *destination, DWORD flags) = 0;
    // Only makes the shader and hands back its handle; SetVertexShader has to select it before a
    // draw uses it.
    virtual HRESULT CreateVertexShader(const DWORD *declaration, const DWORD *function, DWORD *handle,
                                       DWORD usage) = 0;
    // Takes either a handle from CreateVertexShader or a plain vertex format code.
    // IDirect3DDeviceImp passes such a code itself when the render target changes.
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD *handle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // Registers hold four floats each, and count is in registers: a 4 x 4 matrix is a count of 4,
    // or 64 bytes of data.
    virtual HRESULT SetVertexShaderConstant(DWORD reg, const void *data, DWORD count) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD reg, void *data, DWORD count) = 0;
    virtual HRESULT GetVertexShaderDeclaration(DWORD handle, void *data, DWORD *size) = 0;
    virtual HRESULT GetVertexShaderFunction(DWORD handle, void *data, DWORD *size) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8 *buffer, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8 **buffer, UINT *stride) = 0;
    // The base vertex index is given here with the buffer, and not with each indexed draw.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8 *buffer, UINT baseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8 **buffer, UINT *baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const DWORD *function, DWORD *handle) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD *handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD reg, const void *data, DWORD count) = 0;
    virtual HRESULT GetPixelShaderConstant(DWORD reg, void *data, DWORD count) = 0;
    virtual HRESULT GetPixelShaderFunction(DWORD handle, void *data, DWORD *size) = 0;
    virtual HRESULT DrawRectPatch(UINT handle, const float *segments, const D3DRECTPATCH_INFO *info) = 0;
    virtual HRESULT DrawTriPatch(UINT handle, const float *segments, const D3DTRIPATCH_INFO *info) = 0;
    virtual HRESULT DeletePatch(UINT handle) = 0;

protected:
    // Keeps outside code from deleting a device through the interface. The reference count decides
    // when it goes.
    ~IDirect3DDevice8() = default;
};

} // namespace Windows
