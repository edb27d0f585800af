#pragma once
// The engine's one point of contact with the Direct3D 8 device. Every member is static: one
// device, one set of state caches and one set of current transforms for the whole program. It
// creates the device from the preferences, brackets each frame (begin, clear, end, present with a
// present delay), and offers cached setters for render states, texture-stage states and textures
// so that the renderer can set state freely without repeating device calls. Game thread only.
#include <cstdint>

#include "Shared/DirectXCompat/dx8/IDirect3D8.h"
#include "Shared/DirectXCompat/core/D3DValueTypes.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Quaternion.h"
#include "core/Sphere.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"
#include "render/D3DVertexBuffer.h"
#include "resource/Handle.h"

class Agent;
class Camera;
class D3DIndexBuffer;
class D3DPixelShader;
class D3DShader;
class D3DTexture;
class PropertySet;

class RenderDevice {
public:
    // The alpha modes: one blend and alpha-test set-up each. Mode 1 draws in the second pass.
    enum : int32_t {
        eAlphaMode_Opaque = 0,
        eAlphaMode_AlphaBlend = 1,
        eAlphaMode_BlendCutout = 2,
        eAlphaMode_Cutout = 3,
        eAlphaMode_InverseCutout = 4,
        eAlphaMode_Additive = 5,
        eAlphaMode_Multiply = 6,
        eAlphaMode_Darken = 7,
        eAlphaMode_AlphaAdditive = 8,
        eAlphaMode_AlphaSubtract = 9,
    };
    static constexpr int32_t kNumTextureStages = 4;
    // The render states read back from the device after every creation.
    static constexpr int32_t kNumSeededRenderStates = 68;
    static const int32_t kSeededRenderStates[kNumSeededRenderStates];

    // ---- Device lifetime ----
    // Creates the device on the first call, resets it on later ones; false when there is none.
    static bool CreateDevice(Windows::HWND window);
    // Presents the frame unless a present delay is pending, and recovers from a lost device.
    static void Present();
    static void PresentUntilParity(int32_t parity);
    static void ToggleWindowed();
    static void ReleaseResources();
    static bool Shutdown();

    // ---- Preference callbacks ----
    static void OnWindowedChanged(d_bool windowed);
    static void OnAntiAliasingChanged(d_bool antiAliasing);
    static void OnLightmapsOnlyChanged(d_bool on);
    static void OnBaseTextureOnlyChanged(d_bool on);
    static void SetClearColor(const Color &color);
    static bool CycleLightingMode();

    // ---- Frame ----
    static void BeginScene();
    static void Clear();
    static void ClearZBuffer();
    static void EndScene();
    // Adds frames to the present delay (negative counts take some away); the counter stops at its
    // bounds instead of wrapping.
    static void AddRenderDelay(int32_t frames);

    // ---- Splash sequence ----
    // The intro movies, then every "qvk_splash<n>.d3dtx" from 1 up to the first missing one, each
    // over the whole window for 2.5 s, then the closing movies. Once, before the main loop.
    static void ShowSplashScreens();
    // How the splash sequence waits; tests point it at a clock of their own.
    static inline void (*mpSplashWait)(uint32_t milliseconds) = nullptr;

    // ---- Cached state ----
    static void SetRenderState(int32_t state, int32_t value);
    static void SetTextureStageState(int32_t stage, int32_t state, int32_t value);
    static void SetTexture(int32_t stage, D3DTexture *texture);
    static void SetAlphaMode(int32_t mode);
    static void ReadRenderStates();

    // ---- Shaders, buffers and drawing ----
    static void SetVertexShader(D3DShader *shader);
    static void SetVertexShaderHandle(Windows::DWORD handle);
    static void SetPixelShader(D3DPixelShader *shader);
    static void ApplyDefaultPixelShader();
    static void SetIndices(D3DIndexBuffer *buffer);
    static void SetStreamSource(int32_t stream, D3DVertexBuffer *buffer);
    static void SetVertexShaderConstant(int32_t reg, const void *data, int32_t count);
    static void SetVertexShaderConstant(int32_t reg, const Vector3 &v, float w);
    static void SetVertexShaderConstant(int32_t reg, float x, float y, float z, float w);
    static void DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, int32_t minIndex, int32_t numVertices,
                                     int32_t startIndex, int32_t primitiveCount);
    static void DrawPrimitive(Windows::D3DPRIMITIVETYPE type, int32_t startVertex, int32_t numVertices,
                              int32_t primitiveCount);
    static void ResetStats();
    // False while the current engine vertex shader has no device shader (its program failed).
    static bool CurrentShaderDraws();

    // ---- Transforms ----
    static void SetCamera(Camera *camera);
    static void SetWorldTransform(const Vector3 &position, const Quaternion &rotation, float scale);
    static void SetWorldTransform(const Vector3 &position, const Quaternion &rotation, const Vector3 &scale);

    // ---- Built-in resources ----
    static D3DTexture *GetSpecularTexture(float eccentricity);
    static D3DTexture *CreateFalloffTexture(int32_t size);
    static void CreateDefaultResources();

    // A colour as the device takes it: a, r, g, b bytes from the components times 255, truncated.
    static D3DCOLOR ColorToD3DColor(const Color &color);

    // ---- Cursor and rollover ----
    // The cursor square's drawing state; a cursor property set sets all of it at once.
    static void SetCursorSize(float size) { mCursorSize = size; }
    static void SetCursorOffset(float x, float y) {
        mCursorOffsetX = x;
        mCursorOffsetY = y;
    }
    static void SetCursorColor(const Color &color) { mCursorColor = color; }
    // The cursor as at start: hidden, a white 24-pixel square at offset (1, 1), no texture.
    static void ResetCursor();
    static void SetCursorTexture(const Handle<D3DTexture> &texture);
    static Handle<D3DTexture> GetCursorTexture();
    // The set becomes the default and the current cursor property set, and is applied.
    static void SetCursorProps(const Handle<PropertySet> &props);
    // Reads "Cursor Size", "Cursor Offset X", "Cursor Offset Y", "Cursor Color" and "Cursor Texture"
    // of the current cursor property set (parents searched); a key it lacks leaves its value.
    static void ApplyCursorProps();
    // Names of global script functions called with the agent rolled onto or off; empty for none.
    static void SetRolledOnCallback(const String &name);
    static void SetRolledOffCallback(const String &name);
    static void RollOn(Agent *agent);
    static void RollOff();
    // Once a frame over the scenes: rolls the agent under the cursor on (and the last one off),
    // then draws the cursor texture at the cursor. Nothing while the cursor is hidden, without a
    // game window or while the mouse is outside it.
    static void DrawCursor();

    // ---- Billboards and debug drawing ----
    struct Line {
        Vector3 mStart;
        Vector3 mEnd;
        Color mStartColor;
        Color mEndColor;
    };
    // One vertex of the debug primitives: position and a packed colour, 16 bytes.
    struct DebugVertex {
        float x, y, z;
        D3DCOLOR color;
    };
    static constexpr Windows::DWORD kDebugVertexFormat = 0x42; // position and diffuse colour

    // A screen quad of scale pixels at position (origin bottom left) in colour, textured with what
    // stage 0 holds, through the vertex shader "Billboard".
    static void DrawBillboard(const float screenSize[2], const Vector3 &position, const Vector3 &scale,
                              const Color &color);
    // Draws the queued lines in the scene's view and projection and empties the queue.
    static void DrawLines();
    // Queues the 4 x rings^2 lines of a wire sphere for the next DrawLines.
    static void DrawWireSphere(const Sphere &sphere, const Color &color, int32_t rings);
    // Immediate primitives in the current transforms, vertex shader or format, texture and states.
    static void DrawSolidBox(const Color &color, const Vector3 &min, const Vector3 &max);
    static void DrawWireBox(const Color &color, const Vector3 &min, const Vector3 &max);
    static void DrawArrow(const Color &color);
    static void DrawDisc(const Color &color, float radius, float startAngle, float endAngle);
    static void DrawArc(const Color &color, float radius, float startAngle, float endAngle);
    static void DrawLine(const Vector3 &start, const Vector3 &end, const Color &startColor, const Color &endColor);
    static void DrawLine(const Vector3 &start, const Vector3 &end, const Color &color);
    static void DrawTriangle(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2);
    static void DrawWireTriangle(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2);
    static void DrawQuad(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2,
                         const Vector3 &p3);
    static void DrawWireQuad(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2,
                             const Vector3 &p3);
    static void DrawAxes(const Quaternion &rotation, float alpha);

    // ---- Device and creation ----
    static inline Windows::IDirect3D8 *mpD3D = nullptr;
    static inline Windows::IDirect3DDevice8 *mpDevice = nullptr;
    static inline Windows::HWND mhDeviceWindow = nullptr;
    static inline bool mbWindowed = false;
    static inline bool mbCreatedWithAntiAliasing = false;
    static inline bool mbRecreateDevice = false;
    static inline bool mbDeviceValid = true;
    static inline bool mbPixelShaders = false;
    static inline bool mbSoftwareVertexProcessing = false;
    static inline bool mbLightmapsOnly = false;
    static inline bool mbBaseTextureOnly = false;
    static inline int32_t mBumpMapOp = 1;
    static inline int32_t mBumpMapFormat = 22;
    static inline int32_t mMinFilter = 2;
    static inline int32_t mMagFilter = 2;

    // ---- Frame ----
    static inline bool mbRenderEnabled = true;
    static inline int32_t mRenderDelay = 0;
    static inline int32_t mFrameParity = 0;
    static inline Color mClearColor{0.0f, 0.0f, 0.0f, 1.0f};
    static inline int32_t mStatDrawCalls = 0;
    static inline int32_t mStatPrimitives = 0;
    static inline int32_t mStatVertices = 0;

    // ---- State caches ----
    static Map<int32_t, int32_t> mRenderStates;
    static Map<int32_t, int32_t> mTextureStageStates[kNumTextureStages];
    static inline D3DTexture *mTextures[kNumTextureStages] = {};
    static inline int32_t mCurrentAlphaMode = 0;
    static inline D3DShader *mpCurrentVertexShader = nullptr;
    static inline D3DPixelShader *mpDefaultPixelShader = nullptr;

    // ---- Transforms ----
    static D3DXMATRIX mWorld;
    static D3DXMATRIX mView;
    static D3DXMATRIX mProjection;
    static inline Vector3 mEyePosition{0.0f, 0.0f, 0.0f};

    // ---- Built-in resources ----
    static inline D3DTexture *mpWhiteTexture = nullptr;
    static inline D3DTexture *mpGreyTexture = nullptr;
    static inline D3DTexture *mpFalloffTexture = nullptr;
    static Map<int32_t, D3DTexture> mSpecularTextures;
    static D3DVertexBuffer mQuadPositions;
    static D3DVertexBuffer mQuadUVs;

    // ---- Cursor ----
    static inline bool mbCursorVisible = false;
    static inline float mCursorSize = 24.0f;
    static inline float mCursorOffsetX = 1.0f;
    static inline float mCursorOffsetY = 1.0f;
    static inline Color mCursorColor{1.0f, 1.0f, 1.0f, 1.0f};
    static Handle<D3DTexture> mhCursorTexture;
    // Looked up at the first billboard; forgotten when the shaders are deleted.
    static inline D3DShader *mpBillboardShader = nullptr;

    // ---- Debug lines ----
    static DCArray<Line> mLines;
    // The vertices DrawLines sends, kept between frames.
    static DCArray<DebugVertex> mLineVertices;
};
