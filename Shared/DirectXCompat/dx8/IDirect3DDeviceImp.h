#pragma once
// The Direct3D 8 device through which the engine draws, on the OpenGL context of its render target
// (the game window's back surface). It keeps the Direct3D state OpenGL has no direct equivalent for
// in three parts (render states and texture stages, transforms, lights and material) and brings GL
// up to date before drawing. Headless (no context) every call succeeds without drawing.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/DirectXCompat/dx8/DXLighting.h"
#include "Shared/DirectXCompat/dx8/DXShaders.h"
#include "Shared/DirectXCompat/dx8/DXStreams.h"
#include "Shared/DirectXCompat/dx8/PrimitiveDrawer.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDevice8.h"
#include "Shared/DirectXCompat/dx8/DXTextureStages.h"
#include "Shared/DirectXCompat/dx8/DXTransforms.h"
#include "Shared/Elements/IUnknownImp.h"
#include "Shared/RenderStuff/CardSettings.h"

namespace Tovik {
class IDirect3DBackSurface;
class IDirect3DSurfaceImp;
} // namespace Tovik

namespace Tovik {

class IDirect3DDeviceImp : public Windows::IDirect3DDevice8, public IUnknownImp {
public:
    IDirect3DDeviceImp();
    ~IDirect3DDeviceImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    // Always 0; the last release destroys the device.
    Windows::ULONG Release() override;

    // What CreateDevice records: the focus window, behaviour flags, the adapter's display and the caps.
    void SetCreation(Windows::HWND window, Windows::DWORD behaviorFlags, uint32_t display, const D3DCAPS8 &caps);

    // The device is never lost here: 0.
    Windows::HRESULT TestCooperativeLevel() override;
    Windows::UINT GetAvailableTextureMem() override;
    Windows::HRESULT ResourceManagerDiscardBytes(Windows::DWORD bytes) override;
    Windows::HRESULT GetDirect3D(Windows::IDirect3D8 **direct3D) override;
    Windows::HRESULT GetDeviceCaps(D3DCAPS8 *caps) override;
    Windows::HRESULT GetDisplayMode(D3DDISPLAYMODE *mode) override;
    Windows::HRESULT GetCreationParameters(Windows::D3DDEVICE_CREATION_PARAMETERS *parameters) override;
    Windows::HRESULT SetCursorProperties(Windows::UINT hotSpotX, Windows::UINT hotSpotY,
                                         Windows::IDirect3DSurface8 *bitmap) override;
    void SetCursorPosition(Windows::UINT x, Windows::UINT y, Windows::DWORD flags) override;
    Windows::BOOL ShowCursor(Windows::BOOL show) override;
    Windows::HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *parameters,
                                               Windows::IDirect3DSwapChain8 **swapChain) override;
    // Opens the window at the back-buffer size, makes its context the main one and the back surface
    // the render target.
    Windows::HRESULT Reset(D3DPRESENT_PARAMETERS *parameters) override;
    Windows::HRESULT Present(const Windows::RECT *source, const Windows::RECT *destination,
                             Windows::HWND overrideWindow, const Windows::RGNDATA *dirtyRegion) override;
    Windows::HRESULT GetBackBuffer(Windows::UINT index, Windows::D3DBACKBUFFER_TYPE type,
                                   Windows::IDirect3DSurface8 **backBuffer) override;
    Windows::HRESULT GetRasterStatus(Windows::D3DRASTER_STATUS *status) override;
    void SetGammaRamp(Windows::DWORD flags, const Windows::D3DGAMMARAMP *ramp) override;
    void GetGammaRamp(Windows::D3DGAMMARAMP *ramp) override;
    Windows::HRESULT CreateTexture(Windows::UINT width, Windows::UINT height, Windows::UINT levels,
                                   Windows::DWORD usage, D3DFORMAT format, Windows::D3DPOOL pool,
                                   Windows::IDirect3DTexture8 **texture) override;
    Windows::HRESULT CreateVolumeTexture(Windows::UINT width, Windows::UINT height, Windows::UINT depth,
                                         Windows::UINT levels, Windows::DWORD usage, D3DFORMAT format,
                                         Windows::D3DPOOL pool, Windows::IDirect3DVolumeTexture8 **texture) override;
    Windows::HRESULT CreateCubeTexture(Windows::UINT edgeLength, Windows::UINT levels, Windows::DWORD usage,
                                       D3DFORMAT format, Windows::D3DPOOL pool,
                                       Windows::IDirect3DCubeTexture8 **texture) override;
    Windows::HRESULT CreateVertexBuffer(Windows::UINT length, Windows::DWORD usage, Windows::DWORD fvf,
                                        Windows::D3DPOOL pool, Windows::IDirect3DVertexBuffer8 **buffer) override;
    Windows::HRESULT CreateIndexBuffer(Windows::UINT length, Windows::DWORD usage, D3DFORMAT format,
                                       Windows::D3DPOOL pool, Windows::IDirect3DIndexBuffer8 **buffer) override;
    Windows::HRESULT CreateRenderTarget(Windows::UINT width, Windows::UINT height, D3DFORMAT format,
                                        Windows::D3DMULTISAMPLE_TYPE multiSample, Windows::BOOL lockable,
                                        Windows::IDirect3DSurface8 **surface) override;
    Windows::HRESULT CreateDepthStencilSurface(Windows::UINT width, Windows::UINT height, D3DFORMAT format,
                                               Windows::D3DMULTISAMPLE_TYPE multiSample,
                                               Windows::IDirect3DSurface8 **surface) override;
    Windows::HRESULT CreateImageSurface(Windows::UINT width, Windows::UINT height, D3DFORMAT format,
                                        Windows::IDirect3DSurface8 **surface) override;
    Windows::HRESULT CopyRects(Windows::IDirect3DSurface8 *source, const Windows::RECT *rects, Windows::UINT count,
                               Windows::IDirect3DSurface8 *destination, const Windows::POINT *points) override;
    Windows::HRESULT UpdateTexture(Windows::IDirect3DBaseTexture8 *source,
                                   Windows::IDirect3DBaseTexture8 *destination) override;
    Windows::HRESULT GetFrontBuffer(Windows::IDirect3DSurface8 *destination) override;
    Windows::HRESULT SetRenderTarget(Windows::IDirect3DSurface8 *renderTarget,
                                     Windows::IDirect3DSurface8 *depthStencil) override;
    Windows::HRESULT GetRenderTarget(Windows::IDirect3DSurface8 **renderTarget) override;
    Windows::HRESULT GetDepthStencilSurface(Windows::IDirect3DSurface8 **depthStencil) override;
    Windows::HRESULT BeginScene() override;
    Windows::HRESULT EndScene() override;
    // Clears within the scissor rectangle (the rectangles are not used).
    Windows::HRESULT Clear(Windows::DWORD count, const D3DRECT *rects, Windows::DWORD flags, D3DCOLOR color,
                           float z, Windows::DWORD stencil) override;
    Windows::HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) override;
    Windows::HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) override;
    Windows::HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) override;
    // Null: the whole target.
    Windows::HRESULT SetViewport(const D3DVIEWPORT8 *viewport) override;
    Windows::HRESULT GetViewport(D3DVIEWPORT8 *viewport) override;
    Windows::HRESULT SetMaterial(const D3DMATERIAL8 *material) override;
    Windows::HRESULT GetMaterial(D3DMATERIAL8 *material) override;
    Windows::HRESULT SetLight(Windows::DWORD index, const D3DLIGHT8 *light) override;
    Windows::HRESULT GetLight(Windows::DWORD index, D3DLIGHT8 *light) override;
    Windows::HRESULT LightEnable(Windows::DWORD index, Windows::BOOL enable) override;
    Windows::HRESULT GetLightEnable(Windows::DWORD index, Windows::BOOL *enable) override;
    Windows::HRESULT SetClipPlane(Windows::DWORD index, const float *plane) override;
    Windows::HRESULT GetClipPlane(Windows::DWORD index, float *plane) override;
    // -2020 for a state outside 0 to 172.
    Windows::HRESULT SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value) override;
    Windows::HRESULT GetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value) override;
    Windows::HRESULT BeginStateBlock() override;
    Windows::HRESULT EndStateBlock(Windows::DWORD *token) override;
    Windows::HRESULT ApplyStateBlock(Windows::DWORD token) override;
    Windows::HRESULT CaptureStateBlock(Windows::DWORD token) override;
    Windows::HRESULT DeleteStateBlock(Windows::DWORD token) override;
    Windows::HRESULT CreateStateBlock(Windows::D3DSTATEBLOCKTYPE type, Windows::DWORD *token) override;
    Windows::HRESULT SetClipStatus(const Windows::D3DCLIPSTATUS8 *status) override;
    Windows::HRESULT GetClipStatus(Windows::D3DCLIPSTATUS8 *status) override;
    Windows::HRESULT GetTexture(Windows::DWORD stage, Windows::IDirect3DBaseTexture8 **texture) override;
    // Null binds the default opaque white texture.
    Windows::HRESULT SetTexture(Windows::DWORD stage, Windows::IDirect3DBaseTexture8 *texture) override;
    Windows::HRESULT GetTextureStageState(Windows::DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                          Windows::DWORD *value) override;
    Windows::HRESULT SetTextureStageState(Windows::DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                          Windows::DWORD value) override;
    // -2020 when a stage needs a GL extension the card lacks.
    Windows::HRESULT ValidateDevice(Windows::DWORD *passes) override;
    Windows::HRESULT GetInfo(Windows::DWORD id, void *info, Windows::DWORD size) override;
    Windows::HRESULT SetPaletteEntries(Windows::UINT palette, const Windows::PALETTEENTRY *entries) override;
    Windows::HRESULT GetPaletteEntries(Windows::UINT palette, Windows::PALETTEENTRY *entries) override;
    Windows::HRESULT SetCurrentTexturePalette(Windows::UINT palette) override;
    Windows::HRESULT GetCurrentTexturePalette(Windows::UINT *palette) override;
    // A failure inside a draw is logged and answered with -2020.
    Windows::HRESULT DrawPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT startVertex,
                                   Windows::UINT primitiveCount) override;
    Windows::HRESULT DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                          Windows::UINT vertexCount, Windows::UINT startIndex,
                                          Windows::UINT primitiveCount) override;
    Windows::HRESULT DrawPrimitiveUP(Windows::D3DPRIMITIVETYPE type, Windows::UINT primitiveCount,
                                     const void *vertices, Windows::UINT stride) override;
    Windows::HRESULT DrawIndexedPrimitiveUP(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                            Windows::UINT vertexCount, Windows::UINT primitiveCount,
                                            const void *indices, D3DFORMAT indexFormat, const void *vertices,
                                            Windows::UINT stride) override;
    Windows::HRESULT ProcessVertices(Windows::UINT sourceStart, Windows::UINT destinationIndex,
                                     Windows::UINT vertexCount, Windows::IDirect3DVertexBuffer8 *destination,
                                     Windows::DWORD flags) override;
    Windows::HRESULT CreateVertexShader(const Windows::DWORD *declaration, const Windows::DWORD *function,
                                        Windows::DWORD *handle, Windows::DWORD usage) override;
    Windows::HRESULT SetVertexShader(Windows::DWORD handle) override;
    Windows::HRESULT GetVertexShader(Windows::DWORD *handle) override;
    Windows::HRESULT DeleteVertexShader(Windows::DWORD handle) override;
    Windows::HRESULT SetVertexShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count) override;
    Windows::HRESULT GetVertexShaderConstant(Windows::DWORD reg, void *data, Windows::DWORD count) override;
    Windows::HRESULT GetVertexShaderDeclaration(Windows::DWORD handle, void *data, Windows::DWORD *size) override;
    Windows::HRESULT GetVertexShaderFunction(Windows::DWORD handle, void *data, Windows::DWORD *size) override;
    Windows::HRESULT SetStreamSource(Windows::UINT stream, Windows::IDirect3DVertexBuffer8 *buffer,
                                     Windows::UINT stride) override;
    Windows::HRESULT GetStreamSource(Windows::UINT stream, Windows::IDirect3DVertexBuffer8 **buffer,
                                     Windows::UINT *stride) override;
    Windows::HRESULT SetIndices(Windows::IDirect3DIndexBuffer8 *buffer, Windows::UINT baseVertexIndex) override;
    Windows::HRESULT GetIndices(Windows::IDirect3DIndexBuffer8 **buffer, Windows::UINT *baseVertexIndex) override;
    Windows::HRESULT CreatePixelShader(const Windows::DWORD *function, Windows::DWORD *handle) override;
    Windows::HRESULT SetPixelShader(Windows::DWORD handle) override;
    Windows::HRESULT GetPixelShader(Windows::DWORD *handle) override;
    Windows::HRESULT DeletePixelShader(Windows::DWORD handle) override;
    Windows::HRESULT SetPixelShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count) override;
    Windows::HRESULT GetPixelShaderConstant(Windows::DWORD reg, void *data, Windows::DWORD count) override;
    Windows::HRESULT GetPixelShaderFunction(Windows::DWORD handle, void *data, Windows::DWORD *size) override;
    Windows::HRESULT DrawRectPatch(Windows::UINT handle, const float *segments,
                                   const Windows::D3DRECTPATCH_INFO *info) override;
    Windows::HRESULT DrawTriPatch(Windows::UINT handle, const float *segments,
                                  const Windows::D3DTRIPATCH_INFO *info) override;
    Windows::HRESULT DeletePatch(Windows::UINT handle) override;

    // Brings GL up to date before drawing.
    void SyncGLState(bool force, bool skipTransforms);
    // Around drawing that does not go through the device.
    void PushState();
    void PopState();

    // Buffers, streams, drawing and shaders.
    DXStreams &Streams() { return mStreams; }
    DXShaders &Shaders() { return mShaders; }
    PrimitiveDrawer &Drawer() { return mDrawer; }
    IDirect3DVertexBufferImp *StreamBuffer(int32_t stream) const { return mStreams.Buffer(stream); }
    uint32_t StreamStride(int32_t stream) const { return mStreams.Stride(stream); }
    void ForgetVertexBuffer(const IDirect3DVertexBufferImp *buffer) { mStreams.ForgetVertexBuffer(buffer); }
    void ForgetIndexBuffer(const IDirect3DIndexBufferImp *buffer) { mStreams.ForgetIndexBuffer(buffer); }
    // While a display list records, draws go vertex by vertex.
    bool IsRecording() const { return mRecording; }
    // Display-list recording: GL brought up to date and the stages told; replay brings GL up to date
    // in the device's context.
    void BeginRecording();
    void EndRecording();
    void PrepareReplay();
    // Around texture read-backs: vertex programs off, then the current shader or format again.
    void DisableVertexProgram();
    void RestoreVertexShader();

    DXTextureStages &TextureStages() { return mTextureStages; }
    DXTransforms &Transforms() { return mTransforms; }
    DXLighting &Lighting() { return mLighting; }
    const GLContextRef &Context() const { return mContext; }
    // The share-context record of the render target, passed on to the texture stages.
    const GLContextRef &ShareContext() const;
    // The card settings of the render target's context (none before the first reset).
    CardSettings *RenderTargetCardSettings();
    IDirect3DSurfaceImp *RenderTarget() const { return mRenderTarget; }
    uint32_t TargetWidth() const;
    uint32_t TargetHeight() const;
    D3DFORMAT TargetFormat() const;
    uint32_t TargetByteSize() const;

private:
    bool HasArea() const { return TargetWidth() != 0 && TargetHeight() != 0; }

    GLContextRef mContext;
    DXTransforms mTransforms;
    DXTextureStages mTextureStages;
    DXLighting mLighting;
    D3DVIEWPORT8 mViewport = {};
    Windows::HWND mWindow = nullptr;
    Windows::DWORD mBehaviorFlags = 0;
    uint32_t mDisplay = 0;
    D3DCAPS8 mCaps = {};
    IDirect3DBackSurface *mBackSurface = nullptr;
    IDirect3DSurfaceImp *mRenderTarget = nullptr;
    DXStreams mStreams;
    DXShaders mShaders;
    PrimitiveDrawer mDrawer;
    bool mRecording = false;
};

// The first device constructed (until it is destroyed); buffers and textures reach the device by it.
IDirect3DDeviceImp *GetCurrentDevice();

// Around drawing of one's own: the current device's matrices saved and held, then restored
// (nothing without a device).
void PushCurrentDeviceTransforms();
void PopCurrentDeviceTransforms();
// The device's matrices saved, then pixel coordinates of its render target with the origin at the
// top-left; and back (nothing for no device).
void PushPixelCoordsTL(IDirect3DDeviceImp *device);
void PopPixelCoords(IDirect3DDeviceImp *device);

} // namespace Tovik

using IDirect3DDevice8 = Windows::IDirect3DDevice8;
