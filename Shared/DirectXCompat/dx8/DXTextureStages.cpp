/*
 * Translates Direct3D 8 render states, texture stages and bound textures into fixed-function
 * OpenGL. SetRenderState sends most states at once, but blend factors, stencil and alpha test are
 * only recorded behind dirty flags, and SetTextureStageState only records. UpdateGLState sends
 * what is pending, so it has to run before a draw. mState holds the current values and a reference
 * to each bound texture; push and pop save and restore it in step with GL's attribute stack. Code
 * that selects another texture unit returns to unit 0 when done.
 */
#include "Shared/DirectXCompat/dx8/DXTextureStages.h"

#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/CardSettings.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <cstring>
#include <iterator>

namespace Tovik {
namespace {

constinit LogChannel gDXTextureStagesLog("code", "dxTextureStages", 4);

// The opaque white texture of stages without one: 32 x 32 A4R4G4B4, all bits set.
ID3DXStandardTextureImp *gDefaultTexture = nullptr;

// Kept in the same order as kTargetNames in CheckTextureEnables; the static_assert there compares
// only the lengths.
constexpr GLenum kTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};

// Everything saved by push: glPushAttrib of polygon, pixel mode, fog, depth, accumulation, stencil,
// enables, colour buffer, texture and scissor state.
constexpr GLbitfield kPushedAttributes = GL_POLYGON_BIT | GL_PIXEL_MODE_BIT | GL_FOG_BIT | GL_DEPTH_BUFFER_BIT |
                                         GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT |
                                         GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_SCISSOR_BIT;
// Pins the mask, so that adding or dropping a bit above has to be done here as well.
static_assert(kPushedAttributes == 0xC67A8);

// Direct3D passes float states as the raw bits of a DWORD: 0x3F800000 is 1.0f, not a large number.
// memcpy reinterprets them without breaking the aliasing rules.
float FloatOf(Windows::DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

Windows::DWORD BitsOf(float value) {
    Windows::DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// D3DCMP 1..8; 0 for other values.
GLenum Comparison(Windows::DWORD value) {
    static constexpr GLenum kFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                            GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // 4 (less or equal) picks entry 3, GL_LEQUAL. No GL comparison is 0, so 0 can tell callers to
    // keep the former function.
    return value >= 1 && value <= 8 ? kFunctions[value - 1] : 0;
}

// GL_ZERO is 0: a value with no GL equivalent answers this instead.
constexpr GLenum kNoEquivalent = ~GLenum(0);

// For a value without a case, such as 7 or 8, SetRenderState keeps the factor set before.
GLenum BlendFactor(Windows::DWORD value) {
    switch (value) {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 9:
        return GL_DST_COLOR;
    default:
        return kNoEquivalent;
    }
}

// GL_INCR and GL_DECR stop at the ends of the stencil range. Values 4 and 7 share the first, 5 and
// 8 the second.
GLenum StencilOperation(Windows::DWORD value) {
    switch (value) {
    case 1:
        return GL_KEEP;
    case 2:
        return GL_ZERO;
    case 3:
        return GL_REPLACE;
    case 4:
    case 7:
        return GL_INCR;
    case 5:
    case 8:
        return GL_DECR;
    case 6:
        return GL_INVERT;
    default:
        return kNoEquivalent;
    }
}

void Toggle(GLenum capability, bool on) {
    if (on)
        gGL.Enable(capability);
    else
        gGL.Disable(capability);
}

// The packed order is ARGB, while GL wants RGBA: 0x80FF0000 becomes 1, 0, 0 and about 0.5.
void ColorToFloats(Windows::DWORD color, float out[4]) {
    out[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(color & 0xFF) / 255.0f;
    out[3] = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
}

} // namespace

// Fills in values only and makes no GL call, so it can run before there is a context; SetContext
// sends the table later. Float states such as the fog end are stored as bits, the form in which
// SetRenderState receives them.
DXTextureStages::DXTextureStages() {
    mState.stages[0].colorOp = D3DTOP_SELECTARG1;
    mState.stages[0].alphaOp = D3DTOP_SELECTARG1;
    struct Default {
        D3DRENDERSTATETYPE state;
        Windows::DWORD value;
    };
    const Default defaults[] = {
        {D3DRS_ZENABLE, 1},         {D3DRS_FILLMODE, 3},          {D3DRS_SHADEMODE, 2},
        {D3DRS_ZWRITEENABLE, 1},    {D3DRS_SRCBLEND, 2},          {D3DRS_DESTBLEND, 1},
        {D3DRS_CULLMODE, 3},        {D3DRS_ZFUNC, 4},             {D3DRS_ALPHAFUNC, 8},
        {D3DRS_FOGEND, BitsOf(1.0f)}, {D3DRS_STENCILFAIL, 1},     {D3DRS_STENCILZFAIL, 1},
        {D3DRS_STENCILPASS, 1},     {D3DRS_STENCILFUNC, 8},       {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_POINTSIZE, BitsOf(1.0f)}, {D3DRS_COLORWRITEENABLE, 15}, {D3DRS_BLENDOP, 1},
    };
    for (const Default &entry : defaults)
        mState.renderStates[entry.state] = entry.value;
}

// Each saved level holds texture references of its own, so the stack is released along with the
// current state.
DXTextureStages::~DXTextureStages() {
    ReleaseTextures(mState);
    for (int32_t i = 0; i < mDepth; ++i)
        ReleaseTextures(mStack[i]);
}

void DXTextureStages::AddRefTextures(const Saved &state) {
    for (const Stage &stage : state.stages)
        if (stage.texture)
            stage.texture->AddRef();
}

void DXTextureStages::ReleaseTextures(Saved &state) {
    for (Stage &stage : state.stages) {
        if (stage.texture)
            stage.texture->Release();
        // Cleared so that a second pass over the same state releases nothing twice.
        stage.texture = nullptr;
    }
}

// SetContext comes first because it makes the context current, which creating the texture needs.
// The default texture is shared by all DXTextureStages objects: the first device with a context
// creates it and later ones find it in place.
void DXTextureStages::AttachDevice(IDirect3DDeviceImp *device) {
    SetContext(device->Context(), device->ShareContext(), device->RenderTargetCardSettings());
    if (gDefaultTexture || device->Context().IsNull())
        return;
    auto *texture = new ID3DXStandardTextureImp;
    TextureCreateParams params;
    params.Width = 32;
    params.Height = 32;
    params.Format = D3DFMT_A4R4G4B4;
    try {
        texture->InitSolid(device, params, 0xFFFF);
    } catch (...) {
        // gDefaultTexture stays null after a failure, so the next AttachDevice tries again. Until
        // then SetTexture(stage, nullptr) really unbinds the stage.
        texture->Release();
        return;
    }
    gDefaultTexture = texture;
}

void DXTextureStages::ReleaseDefaultTexture(IDirect3DDeviceImp *device) {
    // The texture is shared, so only the device it belongs to may let it go.
    if (gDefaultTexture && gDefaultTexture->Device() == device) {
        gDefaultTexture->Release();
        gDefaultTexture = nullptr;
    }
}

ID3DXTextureImp *DXTextureStages::BoundTexture(int32_t stage) const {
    return stage >= 0 && stage < kStages ? mState.stages[stage].texture : nullptr;
}

// Returns 0 for a state handled here, 1 for one that is only stored, and a failure beyond the
// table.
Windows::HRESULT DXTextureStages::SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD v) {
    if (state > kLastRenderState)
        return Windows::kGenericFailure;
    Saved &s = mState;
    // Stored before the switch, even for states that end in the default case: UpdateGLState and
    // SetContext replay this table.
    s.renderStates[state] = v;
    switch (state) {
    case D3DRS_ZENABLE:
        Toggle(GL_DEPTH_TEST, v != 0);
        break;
    case D3DRS_FILLMODE:
        gGL.PolygonMode(GL_FRONT_AND_BACK, v == 2 ? GL_LINE : GL_FILL);
        break;
    case D3DRS_SHADEMODE:
        gGL.ShadeModel(v == 1 ? GL_FLAT : GL_SMOOTH);
        break;
    case D3DRS_ZWRITEENABLE:
        gGL.DepthMask(v != 0 ? GL_TRUE : GL_FALSE);
        break;
    case D3DRS_ALPHATESTENABLE:
        Toggle(GL_ALPHA_TEST, v != 0);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        // Both factors go to GL in a single glBlendFunc call, so they are collected here and sent
        // by UpdateGLState.
        if (const GLenum factor = BlendFactor(v); factor != kNoEquivalent)
            (state == D3DRS_SRCBLEND ? s.srcBlend : s.destBlend) = factor;
        s.blendDirty = true;
        break;
    case D3DRS_CULLMODE:
        // Direct3D names the winding to drop and GL the side. With GL's default of
        // counter-clockwise front faces, 2 (clockwise) drops the back and 3 the front; other
        // values turn culling off.
        if (v == 2 || v == 3) {
            gGL.Enable(GL_CULL_FACE);
            gGL.CullFace(v == 2 ? GL_BACK : GL_FRONT);
        } else {
            gGL.Disable(GL_CULL_FACE);
        }
        break;
    case D3DRS_ZFUNC:
        if (const GLenum function = Comparison(v))
            gGL.DepthFunc(function);
        break;
    case D3DRS_ALPHAREF:
        // Direct3D counts the reference from 0 to 255 and GL from 0 to 1: 128 becomes about 0.502.
        s.alphaRef = static_cast<float>(v) / 255.0f;
        s.alphaDirty = true;
        break;
    case D3DRS_ALPHAFUNC:
        if (const GLenum function = Comparison(v))
            s.alphaFunc = function;
        s.alphaDirty = true;
        break;
    case D3DRS_ALPHABLENDENABLE:
        Toggle(GL_BLEND, v != 0);
        break;
    case D3DRS_FOGENABLE:
        Toggle(GL_FOG, v != 0);
        break;
    case D3DRS_FOGCOLOR: {
        float color[4];
        ColorToFloats(v, color);
        gGL.Fogfv(GL_FOG_COLOR, color);
        break;
    }
    case D3DRS_FOGSTART:
        gGL.Fogf(GL_FOG_START, FloatOf(v));
        break;
    case D3DRS_FOGEND:
        gGL.Fogf(GL_FOG_END, FloatOf(v));
        break;
    case D3DRS_STENCILENABLE:
        Toggle(GL_STENCIL_TEST, v != 0);
        break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        // As with the blend factors, an unknown operation keeps the former one, and the three
        // operations wait for one glStencilOp call.
        if (const GLenum operation = StencilOperation(v); operation != kNoEquivalent)
            (state == D3DRS_STENCILFAIL ? s.stencilFail : state == D3DRS_STENCILZFAIL ? s.stencilZFail
                                                                                       : s.stencilPass) = operation;
        s.stencilOpDirty = true;
        break;
    case D3DRS_STENCILFUNC:
        if (const GLenum function = Comparison(v))
            s.stencilFunc = function;
        s.stencilFuncDirty = true;
        break;
    case D3DRS_STENCILREF:
        s.stencilRef = static_cast<GLint>(v);
        s.stencilFuncDirty = true;
        break;
    case D3DRS_STENCILMASK:
        s.stencilMask = v;
        s.stencilFuncDirty = true;
        break;
    case D3DRS_STENCILWRITEMASK:
        gGL.StencilMask(v);
        break;
    case D3DRS_TEXTUREFACTOR:
        ColorToFloats(v, s.textureFactor);
        // The factor reaches GL only through ArgumentSource, while a stage is being rebuilt. A
        // stage that reads it must therefore be marked, or it would go on drawing with the old
        // colour.
        for (Stage &stage : s.stages)
            if (stage.colorArg1 == D3DTA_TFACTOR || stage.colorArg2 == D3DTA_TFACTOR ||
                stage.alphaArg1 == D3DTA_TFACTOR || stage.alphaArg2 == D3DTA_TFACTOR)
                stage.changed = true;
        break;
    case D3DRS_FOGVERTEXMODE:
        if (v == 3)
            gGL.Fogi(GL_FOG_MODE, GL_LINEAR);
        break;
    case D3DRS_NORMALIZENORMALS:
        Toggle(GL_NORMALIZE, v != 0);
        break;
    case D3DRS_POINTSIZE:
        gGL.PointSize(FloatOf(v));
        break;
    case D3DRS_COLORWRITEENABLE: {
        const GLboolean on = v != 0 ? GL_TRUE : GL_FALSE;
        gGL.ColorMask(on, on, on, on);
        break;
    }
    case D3DRS_BLENDOP:
        // The equation has a GL call to itself, so unlike the factors it is sent at once. Values
        // outside 2 to 5 mean addition.
        s.blendEquation = v == 2   ? GL_FUNC_SUBTRACT
                          : v == 3 ? GL_FUNC_REVERSE_SUBTRACT
                          : v == 4 ? GL_MIN
                          : v == 5 ? GL_MAX
                                   : GL_FUNC_ADD;
        gGL.BlendEquation(s.blendEquation);
        break;
    default:
        return 1;
    }
    COUNT_GL_OPERATION("SetRenderState");
    return 0;
}

bool DXTextureStages::GetStoredRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value) const {
    switch (state) {
    case 7: case 8: case 9: case 14: case 15: case 19: case 20: case 22: case 23: case 24: case 25: case 27:
    case 28: case 34: case 36: case 37: case 52: case 53: case 54: case 55: case 56: case 57: case 58: case 59:
    case 60: case 140: case 143: case 154: case 171:
        // The value pointer may be null when the caller only wants to know whether the state is in
        // the list above.
        if (value)
            *value = mState.renderStates[state];
        return true;
    default:
        return false;
    }
}

Windows::DWORD DXTextureStages::StoredRenderState(D3DRENDERSTATETYPE state) const {
    return state <= kLastRenderState ? mState.renderStates[state] : 0;
}

Windows::HRESULT DXTextureStages::SetTextureStageState(int32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                                       Windows::DWORD value) {
    if (stage < 0 || stage >= mStageCount) {
        // A stage the card lacks is off anyway, so switching it off succeeds silently; any other
        // request for it is logged and fails.
        if ((type == D3DTSS_COLOROP || type == D3DTSS_ALPHAOP) && value == D3DTOP_DISABLE)
            return 0;
        gDXTextureStagesLog.Warning("Set state on too high of texture stage! %d\n", stage);
        return Windows::kGenericFailure;
    }
    Stage &s = mState.stages[stage];
    switch (type) {
    case D3DTSS_COLOROP:
        s.colorOp = value;
        break;
    case D3DTSS_COLORARG1:
        s.colorArg1 = value;
        break;
    case D3DTSS_COLORARG2:
        s.colorArg2 = value;
        break;
    case D3DTSS_ALPHAOP:
        s.alphaOp = value;
        break;
    case D3DTSS_ALPHAARG1:
        s.alphaArg1 = value;
        break;
    case D3DTSS_ALPHAARG2:
        s.alphaArg2 = value;
        break;
    case D3DTSS_MAGFILTER:
        // Sampler values return without setting the changed flag: they are no part of the texture
        // environment, and UpdateGLState passes them to the texture on every run.
        s.sampler.magFilter = value;
        return 0;
    case D3DTSS_MINFILTER:
        s.sampler.minFilter = value;
        return 0;
    case D3DTSS_MIPFILTER:
        s.sampler.mipFilter = value;
        return 0;
    case D3DTSS_MIPMAPLODBIAS:
        s.sampler.mipLodBias = FloatOf(value);
        return 0;
    case D3DTSS_ADDRESSU:
        s.sampler.addressU = value;
        return 0;
    case D3DTSS_ADDRESSV:
        s.sampler.addressV = value;
        return 0;
    default:
        return 0;
    }
    // Only the six combiner values above get here; the flag makes UpdateGLState rebuild the stage.
    s.changed = true;
    return 0;
}

Windows::DWORD DXTextureStages::GetStageValue(int32_t stage, D3DTEXTURESTAGESTATETYPE type) const {
    // The limit is kStages rather than mStageCount, so stages beyond the card's units can still be
    // read.
    if (stage < 0 || stage >= kStages)
        return 0;
    const Stage &s = mState.stages[stage];
    switch (type) {
    case D3DTSS_COLOROP:
        return s.colorOp;
    case D3DTSS_COLORARG1:
        return s.colorArg1;
    case D3DTSS_COLORARG2:
        return s.colorArg2;
    case D3DTSS_ALPHAOP:
        return s.alphaOp;
    case D3DTSS_ALPHAARG1:
        return s.alphaArg1;
    case D3DTSS_ALPHAARG2:
        return s.alphaArg2;
    case D3DTSS_MAGFILTER:
        return s.sampler.magFilter;
    case D3DTSS_MINFILTER:
        return s.sampler.minFilter;
    case D3DTSS_MIPFILTER:
        return s.sampler.mipFilter;
    case D3DTSS_MIPMAPLODBIAS:
        // Converted back to raw bits, the form in which SetTextureStageState took the bias.
        return BitsOf(s.sampler.mipLodBias);
    case D3DTSS_ADDRESSU:
        return s.sampler.addressU;
    case D3DTSS_ADDRESSV:
        return s.sampler.addressV;
    default:
        return 0;
    }
}

// Binds a texture to a stage and takes a reference to it. Null selects the shared default texture;
// the stage is left unbound only if there is none. The GL binding happens at once, while the
// combiner setup waits for UpdateGLState.
void DXTextureStages::SetTexture(int32_t stage, ID3DXTextureImp *texture) {
    COUNT_GL_OPERATION("pre-SetTexture");
    if (stage < 0 || stage >= mStageCount) {
        gDXTextureStagesLog.Warning("Set texture on too high stage! %d\n", stage);
        return;
    }
    Stage &s = mState.stages[stage];
    gGL.ActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(stage));
    if (!texture)
        texture = gDefaultTexture;
    // The new texture is held before the old one goes, as they may be the same.
    if (texture)
        texture->AddRef();
    if (s.texture)
        s.texture->Release();
    s.texture = texture;
    if (texture) {
        if (!mRecording) {
            EnsureGLContextCurrent(mContext);
            texture->BindInContext(mContext);
        }
        // When several targets are enabled on a unit, GL picks one by a fixed precedence. Going
        // from a rectangle to a 2D texture, the rectangle target would win if it stayed on.
        if (texture->GLTarget() != s.target) {
            gGL.Disable(s.target);
            gGL.BindTexture(s.target, 0);
        }
        // The active unit is state of the context, so it is selected again after the context
        // switch and the texture's own binding code above.
        gGL.ActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(stage));
        gGL.Enable(texture->GLTarget());
        gGL.BindTexture(texture->GLTarget(), texture->GLName());
        s.target = texture->GLTarget();
        // A disabled stage keeps its texture bound but its target off; enabledTarget 0 records
        // that.
        if (s.colorOp == D3DTOP_DISABLE) {
            gGL.Disable(s.target);
            s.enabledTarget = 0;
        } else {
            s.enabledTarget = s.target;
        }
        UpdateGLTextureMatrix(*texture);
    } else {
        gGL.BindTexture(s.target, 0);
        gGL.Disable(s.target);
        s.enabledTarget = 0;
    }
    gGL.ActiveTextureARB(GL_TEXTURE0_ARB);
    COUNT_GL_OPERATION("SetTexture");
    // The combiner setup depends on whether stage 0 has a texture, so a new binding forces a
    // rebuild.
    s.changed = true;
}

void DXTextureStages::SetTexturesDevice(IDirect3DDeviceImp *device) {
    for (int32_t stage = 0; stage < mStageCount; ++stage)
        if (ID3DXTextureImp *texture = mState.stages[stage].texture)
            texture->SetDevice(device);
}

// A consistency check that changes nothing but the active unit: it asks GL about each target of
// each stage and logs where the answer differs from the record.
void DXTextureStages::CheckTextureEnables() {
    static constexpr const char *kTargetNames[] = {"GL_TEXTURE_2D", "GL_TEXTURE_RECTANGLE_EXT", "GL_TEXTURE_3D",
                                                   "GL_TEXTURE_CUBE_MAP"};
    static_assert(std::size(kTargetNames) == std::size(kTargets));
    for (int32_t stage = 0; stage < mStageCount; ++stage) {
        const Stage &s = mState.stages[stage];
        gGL.ActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(stage));
        for (size_t i = 0; i < std::size(kTargets); ++i) {
            const bool on = gGL.IsEnabled(kTargets[i]) != GL_FALSE;
            if (kTargets[i] == s.target) {
                // Only a missing enable counts here. The stage's own target being on while its
                // colour operation is disabled is not reported.
                if (s.colorOp != D3DTOP_DISABLE && !on)
                    gDXTextureStagesLog.Error("Texture not enabled when we expect it on! Stage:%d, TextType:%s", stage, kTargetNames[i]);
            } else if (on) {
                gDXTextureStagesLog.Error("Texture enabled when we do not expect it! Stage:%d, TextType:%s", stage, kTargetNames[i]);
            }
        }
    }
    gGL.ActiveTextureARB(GL_TEXTURE0_ARB);
}

// Acts on whichever unit is active, so the caller must select the stage's unit first; the argument
// is not used.
void DXTextureStages::DisableTargets(int32_t) {
    for (GLenum target : kTargets)
        gGL.Disable(target);
}

// Not a pure lookup: for the texture factor it also loads the constant colour of the active unit,
// so the stage's unit must be selected before the call.
GLenum DXTextureStages::ArgumentSource(int32_t stage, Windows::DWORD argument) {
    switch (argument) {
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    case D3DTA_TFACTOR:
        gGL.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, mState.textureFactor);
        return GL_CONSTANT_ARB;
    case D3DTA_DIFFUSE:
        return GL_PRIMARY_COLOR_ARB;
    default:
        // Covers D3DTA_CURRENT, the result of the stage before. Stage 0 has none before it and
        // starts from the vertex colour.
        return stage > 0 ? GL_PREVIOUS_ARB : GL_PRIMARY_COLOR_ARB;
    }
}

// Rebuilds the GL texture environment of one stage from its Direct3D operations and arguments.
// Colour and alpha are worked out separately as a function, a scale and sources, simplified where
// possible, and then sent to the stage's unit.
void DXTextureStages::UpdateGLWithTextureState(int32_t stage, bool force) {
    COUNT_GL_OPERATION("pre-UpdateGLWithTextureState");
    // The first disabled stage ends the chain, so later ones have no effect. Their changed flag
    // stays set, and they are rebuilt once the earlier stage is back in use.
    for (int32_t earlier = 0; earlier < stage && earlier < kStages; ++earlier)
        if (mState.stages[earlier].colorOp == D3DTOP_DISABLE)
            return;
    if (stage < 0 || stage >= mStageCount) {
        gDXTextureStagesLog.Warning("Update state on too high texture stage! %d\n", stage);
        return;
    }
    Stage &s = mState.stages[stage];
    gGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
    if (force)
        DisableTargets(stage);
    if (s.colorOp == D3DTOP_DISABLE) {
        // Disabling a stage also ends those after it. With highestStage 3 and stage 1 disabled,
        // units 1 to 3 are turned off and highestStage becomes 0.
        for (int32_t later = stage; later <= mState.highestStage && later < mStageCount; ++later) {
            gGL.ActiveTextureARB(GL_TEXTURE0_ARB + later);
            gGL.Disable(mState.stages[later].target);
            mState.stages[later].enabledTarget = 0;
        }
        mState.highestStage = stage - 1;
        gGL.ActiveTextureARB(GL_TEXTURE0_ARB);
        s.changed = false;
        return;
    }
    if (s.enabledTarget != s.target) {
        gGL.Enable(s.target);
        s.enabledTarget = s.target;
    }
    if (stage > mState.highestStage)
        mState.highestStage = stage;

    // Operations without a case below keep these values and are drawn as a plain modulate.
    GLint rgbFunction = GL_MODULATE, rgbScale = 1;
    switch (s.colorOp) {
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
        // GL_REPLACE reads source 0 alone. That is why SELECTARG2 puts its second argument into
        // rgbSource0 further down.
        rgbFunction = GL_REPLACE;
        break;
    case D3DTOP_MODULATE2X:
        rgbScale = 2;
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
        if (mSettings && mSettings->Supports("GL_EXT_texture_env_add"))
            rgbFunction = GL_ADD_SIGNED_ARB;
        else
            mUnsupported = true;
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
        // Interpolation gives source0 * a + source1 * (1 - a), with a taken from source 2, here
        // the texture's alpha. At an alpha of 0.25 the first argument contributes a quarter and
        // the second three quarters.
        rgbFunction = GL_INTERPOLATE_ARB;
        gGL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_TEXTURE);
        gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
        break;
    case D3DTOP_DOTPRODUCT3:
        // Without the extension the stage falls back to modulate, and mUnsupported makes Validate
        // return false.
        if (mSettings && mSettings->Supports("GL_ARB_texture_env_dot3"))
            rgbFunction = GL_DOT3_RGBA_ARB;
        else
            mUnsupported = true;
        break;
    default:
        break;
    }
    GLint rgbSource0 = ArgumentSource(stage, s.colorOp == D3DTOP_SELECTARG2 ? s.colorArg2 : s.colorArg1);
    GLint rgbSource1 = ArgumentSource(stage, s.colorArg2);

    GLint alphaFunction = GL_MODULATE, alphaScale = 1;
    // The range covers DISABLE, SELECTARG1 and SELECTARG2, which each pass one source through.
    // Apart from MODULATE2X, the other alpha operations are drawn as modulate.
    if (s.alphaOp >= D3DTOP_DISABLE && s.alphaOp <= D3DTOP_SELECTARG2)
        alphaFunction = GL_REPLACE;
    else if (s.alphaOp == D3DTOP_MODULATE2X)
        alphaScale = 2;

    // A first stage without a texture draws untextured.
    if (stage == 0 && !s.texture) {
        // Reached when SetTexture had no default texture to fall back on, or was not yet called
        // for the stage.
        gGL.Disable(s.target);
        s.enabledTarget = 0;
    }

    const GLint previous = stage > 0 ? GL_PREVIOUS_ARB : GL_PRIMARY_COLOR_ARB;
    // A disabled alpha operation hands on the alpha of the stage before, or the vertex alpha at
    // stage 0.
    GLint alphaSource0 = s.alphaOp == D3DTOP_DISABLE     ? previous
                         : s.alphaOp == D3DTOP_SELECTARG2 ? ArgumentSource(stage, s.alphaArg2)
                                                          : ArgumentSource(stage, s.alphaArg1);
    GLint alphaSource1 = ArgumentSource(stage, s.alphaArg2);

    GLint mode = GL_COMBINE_ARB;
    // GL_DOT3_RGBA_ARB writes the dot product to alpha as well and ignores the alpha combiner,
    // which therefore gets the simplest setup.
    if (s.colorOp == D3DTOP_DOTPRODUCT3) {
        alphaFunction = GL_REPLACE;
        alphaSource0 = previous;
    } else {
        // Modulate gives the same result either way round, so the swap moves the texture to source
        // 1 without changing the picture.
        if (rgbFunction == GL_MODULATE && rgbSource0 == GL_TEXTURE) {
            rgbSource0 = rgbSource1;
            rgbSource1 = GL_TEXTURE;
        }
        if (alphaFunction == GL_MODULATE && alphaSource0 == GL_TEXTURE) {
            alphaSource0 = alphaSource1;
            alphaSource1 = GL_TEXTURE;
        }
        // Colour and alpha both come straight from the texture, which the plain GL_REPLACE mode
        // expresses without combiners.
        if (rgbFunction == GL_REPLACE && alphaFunction == GL_REPLACE && rgbSource0 == GL_TEXTURE &&
            alphaSource0 == GL_TEXTURE)
            mode = GL_REPLACE;
    }

    // Scales and mode are sent only when they differ from the last ones sent for the stage. These
    // records are part of mState, so pop restores them along with the texture environment that GL
    // saved.
    if (rgbScale != s.rgbScale) {
        gGL.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, rgbScale);
        s.rgbScale = rgbScale;
    }
    if (alphaScale != s.alphaScale) {
        gGL.TexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, alphaScale);
        s.alphaScale = alphaScale;
    }
    if (mode != s.envMode) {
        gGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
        s.envMode = mode;
    }
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, rgbFunction);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, rgbSource0);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, rgbSource1);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, alphaFunction);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, alphaSource0);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, alphaSource1);
    s.changed = false;
    gGL.ActiveTextureARB(GL_TEXTURE0_ARB);
    COUNT_GL_OPERATION("UpdateGLWithTextureState");
}

// Brings GL in line with mState. Normally it sends only dirty groups and changed stages; with
// force it assumes nothing about GL and sends everything again.
void DXTextureStages::UpdateGLState(bool force) {
    Saved &s = mState;
    if (force) {
        // The replay comes first because SetRenderState only records blend, stencil and alpha-test
        // values; the blocks below then send them.
        for (D3DRENDERSTATETYPE state = 0; state <= kLastRenderState; ++state)
            SetRenderState(state, s.renderStates[state]);
        for (int32_t stage = 0; stage < mStageCount; ++stage) {
            gGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
            DisableTargets(stage);
            // With all targets of the unit off, the record is reset too, so that SetTexture starts
            // from a known state instead of the former target.
            s.stages[stage].target = GL_TEXTURE_2D;
            s.stages[stage].enabledTarget = static_cast<GLenum>(-1);
            SetTexture(stage, s.stages[stage].texture);
        }
    }
    // Each of these groups is one GL call fed by several render states. Setting both blend factors
    // thus costs one glBlendFunc call instead of two.
    if (s.blendDirty || force) {
        gGL.BlendFunc(s.srcBlend, s.destBlend);
        s.blendDirty = false;
    }
    if (s.stencilOpDirty || force) {
        gGL.StencilOp(s.stencilFail, s.stencilZFail, s.stencilPass);
        s.stencilOpDirty = false;
    }
    if (s.stencilFuncDirty || force) {
        gGL.StencilFunc(s.stencilFunc, s.stencilRef, s.stencilMask);
        s.stencilFuncDirty = false;
    }
    if (s.alphaDirty || force) {
        gGL.AlphaFunc(s.alphaFunc, s.alphaRef);
        s.alphaDirty = false;
    }
    // Runs upwards because a disabled stage turns off the units after it and makes their own
    // update return early.
    for (int32_t stage = 0; stage < mStageCount; ++stage)
        if (force || s.stages[stage].changed)
            UpdateGLWithTextureState(stage, force);
    // Runs for every bound texture, changed or not, since a new filter or address mode sets no
    // flag.
    for (int32_t stage = 0; stage < mStageCount; ++stage)
        if (ID3DXTextureImp *texture = s.stages[stage].texture)
            texture->doneForStage(s.stages[stage].sampler, stage, force);
}

void DXTextureStages::MarkAllChanged() {
    for (Stage &stage : mState.stages)
        stage.changed = true;
}

// Adopts a context whose GL state may have nothing in common with mState. The render states are
// replayed here and all stages marked, but the deferred groups and the combiners reach GL only
// with the next UpdateGLState.
void DXTextureStages::SetContext(const GLContextRef &context, const GLContextRef &shareContext,
                                 CardSettings *settings) {
    mContext = context;
    mShareContext = shareContext;
    mSettings = settings;
    EnsureGLContextCurrent(context);
    mRecording = false;
    GLint units = 0;
    gGL.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // Without an answer (no GL) the count stays as it was.
    if (units > 0)
        mStageCount = units > kStages ? kStages : units;
    MarkAllChanged();
    for (D3DRENDERSTATETYPE state = 0; state <= kLastRenderState; ++state)
        SetRenderState(state, mState.renderStates[state]);
    EnsureGLContextCurrent(context);
    // These make colour sources deliver colour and alpha sources alpha. UpdateGLWithTextureState
    // relies on them and sets only the third colour operand itself, for BLENDTEXTUREALPHA.
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
}

// Saves mState and GL's attributes together; the newest level is mStack[0]. A push refused on a
// full stack saves neither, so a pop meant to match it would take back an earlier level.
void DXTextureStages::push() {
    if (mDepth == kStackDepth) {
        gDXTextureStagesLog.Error("push() called when stack full");
        return;
    }
    gGL.PushAttrib(kPushedAttributes);
    COUNT_GL_OPERATION("glPushAttrib()");
    // The copy below shares the texture pointers, so each texture gains one reference for the
    // saved level before it is made.
    AddRefTextures(mState);
    // Moves from the deep end so that no level is overwritten: at depth 2, entry 1 goes to 2, then
    // entry 0 to 1.
    for (int32_t i = mDepth; i > 0; --i)
        mStack[i] = mStack[i - 1];
    mStack[0] = mState;
    ++mDepth;
}

void DXTextureStages::pop() {
    if (mDepth == 0) {
        gDXTextureStagesLog.Error("pop() called on empty stack");
        return;
    }
    // The current state gives up its references, then takes over those of the saved level by plain
    // copy, without another AddRef.
    ReleaseTextures(mState);
    mState = mStack[0];
    for (int32_t i = 0; i + 1 < mDepth; ++i)
        mStack[i] = mStack[i + 1];
    --mDepth;
    // The emptied slot no longer holds its textures.
    for (Stage &stage : mStack[mDepth].stages)
        stage.texture = nullptr;
    // This brings back texture bindings and enables as well, so the restored textures need no
    // SetTexture call.
    gGL.PopAttrib();
    COUNT_GL_OPERATION("glPopAttrib()");
}

// Not a pure query: it sends the whole state to GL and reports whether a missing extension forced
// a fallback on the way. Stages behind a disabled one are not examined.
bool DXTextureStages::Validate() {
    mUnsupported = false;
    UpdateGLState(true);
    return !mUnsupported;
}

// Shows the texture of stage 0 unchanged, without the vertex colour. This only records the setup;
// it takes effect with the next UpdateGLState.
void DXTextureStages::SetTextureOnly() {
    SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Disabling stage 1 ends the chain after stage 0. With a single unit there is no stage 1 to
    // disable.
    if (mStageCount >= 2)
        SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// The counterpart of SetTextureOnly: the vertex colour passes through, and a texture bound to
// stage 0 stays bound but is not read.
void DXTextureStages::SetDiffuseOnly() {
    SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    if (mStageCount >= 2)
        SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Factors 5 and 6 are source alpha and one minus source alpha: a pixel with alpha 0.25 covers a
// quarter of what lies behind it. The two enables act at once, the factors with the next
// UpdateGLState.
void DXTextureStages::SetAlphaBlendDefaults() {
    SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderState(D3DRS_SRCBLEND, 5);
    SetRenderState(D3DRS_DESTBLEND, 6);
}

// The blend factors stay as they are, so enabling blending again resumes with them.
void DXTextureStages::SetAlphaBlendOff() {
    SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void DXTextureStages::UnbindAllTextures() {
    for (int32_t stage = 0; stage < mStageCount; ++stage) {
        // Set before SetTexture, which would otherwise bind the default texture and leave its
        // target enabled. The stages stay disabled until a colour operation is set again.
        mState.stages[stage].colorOp = D3DTOP_DISABLE;
        mState.stages[stage].changed = true;
        SetTexture(stage, nullptr);
    }
}

} // namespace Tovik
