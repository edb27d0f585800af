#pragma once
// A named pixel shader: a fixed set-up of the texture stages (textures, sampler states, colour and
// alpha operations, bump-environment states) that combines base texture, vertex colour, light map,
// bump map, environment map and specular spot for the next draw. Each class exists once; all live
// objects stand on one global list in creation order, made with the device and kept across device
// re-creation. No class uses a device pixel-shader program, so handles stay 0.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/String.h"

class D3DTexture;
class ShaderParams;

class D3DPixelShader : public ListNode<D3DPixelShader> {
public:
    D3DPixelShader();
    virtual ~D3DPixelShader();
    D3DPixelShader(const D3DPixelShader &) = delete;
    D3DPixelShader &operator=(const D3DPixelShader &) = delete;

    // The per-device creation step, run again after every device re-creation.
    virtual void Create() = 0;
    // Programs the texture stages for a draw of what the parameters describe; the caller binds
    // the diffuse texture itself, on GetDiffuseStage.
    virtual void Apply(const ShaderParams &params) = 0;
    virtual int32_t GetDiffuseStage() const { return 0; }

    // Deletes the device pixel shader, when there is one.
    void Release();

    // The shader of exactly that name (case matters); an empty name means "Simple". Null, with a
    // console line, when none.
    static Ptr<D3DPixelShader> FindShader(const String &name);
    // After the device is created or re-created: the first time makes the eight shaders.
    static void CreateAll();
    // Before the device is re-created.
    static void ReleaseAll();
    // At the render device's shutdown: deletes every shader.
    static void DeleteAll();
    static const LinkedList<D3DPixelShader> &GetShaderList();

    String mName;
    int32_t mHandle = 0;

protected:
    // Assembles the text and creates the device pixel shader; true when a handle exists or the
    // device has no pixel shaders at all.
    bool CompileShader(const char *text);

    // The stage steps the classes share, in the order a stage is programmed.
    static void SetStageTexture(int32_t stage, D3DTexture *texture);
    // Minification and magnification by the device's filters, linear mip maps, wrapped or clamped.
    static void SetSamplers(int32_t stage, bool clamp);
    static void SetColorOp(int32_t stage, uint32_t op);
    static void SetColorOp(int32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2);
    // The bump-environment matrix scaled by the height, luminance scale 1 and offset 0.
    static void SetBumpMatrix(int32_t stage, float height);
    static void SetAlphaOp(int32_t stage, uint32_t op);
    static void SetAlphaOp(int32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2);

    // The height clamped to [-10, 10]; not a number gives 10.
    static float ClampBumpHeight(float height);
    // How the diffuse texture meets the light map: base texture only, light maps only, or both.
    static uint32_t LightingModeOp();
    // Converts the height map into the device's bump format (the texture does it once).
    static void PrepareBumpMap(D3DTexture *bumpMap);
};
