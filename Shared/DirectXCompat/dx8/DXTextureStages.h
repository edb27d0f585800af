#pragma once
// The device's render states and eight texture stages, turned into GL state: render states that
// map onto one GL call go at once; blend, alpha-test and stencil functions and the stages (each a
// GL_COMBINE texture environment) go when the device brings GL up to date before a draw. Up to four
// saved copies let foreign drawing run in between.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/DirectXCompat/dx8/SamplerState.h"
#include "Shared/RenderStuff/GLContextRef.h"

#include <GL/gl.h>

class CardSettings;

namespace Tovik {

class ID3DXTextureImp;
class IDirect3DDeviceImp;

class DXTextureStages {
public:
    static constexpr int32_t kStages = 8;
    static constexpr int32_t kStackDepth = 4;

    DXTextureStages();
    // Releases the bound textures, saved ones included.
    ~DXTextureStages();
    DXTextureStages(const DXTextureStages &) = delete;
    DXTextureStages &operator=(const DXTextureStages &) = delete;

    // 0 when handled here, 1 when not (the lighting states), -2020 outside 0 to 172. Every state is
    // stored.
    Windows::HRESULT SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value);
    // The stored value of a state the device reports from here (the blend, depth, fog, stencil,
    // wrap and colour-write group); false, with nothing written, for any other state.
    bool GetStoredRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value) const;
    // The stored value of any state of 0 to 172 (0 outside), for the device's own use.
    Windows::DWORD StoredRenderState(D3DRENDERSTATETYPE state) const;

    Windows::HRESULT SetTextureStageState(int32_t stage, D3DTEXTURESTAGESTATETYPE type, Windows::DWORD value);
    Windows::DWORD GetStageValue(int32_t stage, D3DTEXTURESTAGESTATETYPE type) const;
    // Binds the texture on the stage (null: the default opaque white texture), making it in GL in
    // the stages' context first; without a default texture yet, the stage is left untextured.
    void SetTexture(int32_t stage, ID3DXTextureImp *texture = nullptr);
    ID3DXTextureImp *BoundTexture(int32_t stage) const;
    const SamplerState &Sampler(int32_t stage) const { return mState.stages[stage].sampler; }

    // Applies deferred state; forced, replays everything.
    void UpdateGLState(bool force);
    void UpdateGLWithTextureState(int32_t stage, bool force);

    // Attaches the stages to the device's render target (its context and card settings) and makes the
    // default stage texture when there is none.
    void AttachDevice(IDirect3DDeviceImp *device);
    // The default stage texture is released with the device that made it.
    static void ReleaseDefaultTexture(IDirect3DDeviceImp *device);
    // Attaches the stages to a render target's context and replays every render state into it.
    void SetContext(const GLContextRef &context, const GLContextRef &shareContext, CardSettings *settings);

    void push();
    void pop();
    int32_t Depth() const { return mDepth; }

    // Makes the device the owner of every texture bound on a stage in use.
    void SetTexturesDevice(IDirect3DDeviceImp *device);
    // A debugging check: reports at ERROR level every stage whose GL texture enables differ from
    // what the stage expects (its own target on unless the stage is disabled, every other one off).
    void CheckTextureEnables();

    // Clears the unsupported flag, forces an update, and answers whether every operation was supported.
    bool Validate();

    void SetTextureOnly();
    void SetDiffuseOnly();
    void SetAlphaBlendDefaults();
    void SetAlphaBlendOff();
    void UnbindAllTextures();
    void SetRecordingMode() { mRecording = true; }
    void ClearRecordingMode() { mRecording = false; }

    int32_t StageCount() const { return mStageCount; }
    int32_t HighestStageInUse() const { return mState.highestStage; }
    bool IsStageChanged(int32_t stage) const { return mState.stages[stage].changed; }

private:
    struct Stage {
        GLenum target = GL_TEXTURE_2D;
        ID3DXTextureImp *texture = nullptr;
        bool changed = true;
        Windows::DWORD colorOp = D3DTOP_DISABLE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
        Windows::DWORD alphaOp = D3DTOP_DISABLE, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
        GLenum enabledTarget = 0;
        GLint envMode = 0;
        GLint rgbScale = 1;
        GLint alphaScale = 1;
        // Applied by the stage's texture to its GL object.
        SamplerState sampler;
    };
    // Everything push saves.
    struct Saved {
        Stage stages[kStages];
        Windows::DWORD renderStates[kLastRenderState + 1] = {};
        float textureFactor[4] = {};
        GLenum srcBlend = GL_ONE, destBlend = GL_ZERO;
        GLenum alphaFunc = GL_ALWAYS;
        float alphaRef = 0.0f;
        bool alphaDirty = true, blendDirty = true;
        GLenum blendEquation = 0x8006; // GL_FUNC_ADD
        GLenum stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
        bool stencilOpDirty = true;
        GLenum stencilFunc = GL_ALWAYS;
        GLint stencilRef = 0;
        GLuint stencilMask = 0xFFFFFFFFu;
        bool stencilFuncDirty = true;
        int32_t highestStage = 0;
    };

    GLenum ArgumentSource(int32_t stage, Windows::DWORD argument);
    void DisableTargets(int32_t stage);
    void MarkAllChanged();
    void AddRefTextures(const Saved &state);
    void ReleaseTextures(Saved &state);

    Saved mState;
    Saved mStack[kStackDepth];
    int32_t mDepth = 0;
    bool mRecording = true;
    bool mUnsupported = false;
    int32_t mStageCount = 2;
    GLContextRef mContext;
    GLContextRef mShareContext;
    CardSettings *mSettings = nullptr;
};

} // namespace Tovik
