/*
 * Carries Direct3D 8's fixed-function lights, material and lighting render states over to OpenGL.
 * Setters keep a copy of what they are given and send most of it to GL at once; the choice of
 * vertex colour as a material source is only marked dirty and goes out in
 * UpdateMaterialSourceIfDirty. Lights also depend on DXTransforms, because GL transforms a light's
 * position by the matrix current at the time of the call. AttachDevice makes the context current
 * and sets the GL state that the other methods rely on.
 */
#include "Shared/DirectXCompat/dx8/DXLighting.h"

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/DirectXCompat/dx8/DXTransforms.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <cmath>
#include <initializer_list>

namespace Tovik {
namespace {

// constinit has the channel built at compile time, so it can be used even while other files'
// globals are still being constructed.
constinit LogChannel gDXLightingLog("code", "dxLighting", 4);

constexpr Windows::DWORD kColor1 = 1;
constexpr Windows::DWORD kColor2 = 2;

// A D3DCOLOR is packed as ARGB while GL wants RGBA, so alpha moves from the top byte to the end.
// 0xFF804000 becomes about 0.502, 0.251, 0, 1.
void ToFloats(D3DCOLOR color, float out[4]) {
    out[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(color & 0xFF) / 255.0f;
    out[3] = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
}

} // namespace

// Only the stored states are set here, with no GL call, so this can run before a context exists;
// AttachDevice sends the colour source later. The numbers are 0 for the material, 1 for the first
// vertex colour and 2 for the second.
DXLighting::DXLighting(DXTransforms &transforms) : mTransforms(transforms) {
    mStates[D3DRS_COLORVERTEX] = 1;
    mStates[D3DRS_DIFFUSEMATERIALSOURCE] = 1;
    mStates[D3DRS_SPECULARMATERIALSOURCE] = 2;
    mStates[D3DRS_AMBIENTMATERIALSOURCE] = 2;
    mStates[D3DRS_EMISSIVEMATERIALSOURCE] = 0;
}

// Answers 0 for a state handled here and 1 for any other. As an HRESULT 1 is not a failure, so a
// caller must compare with 0 and not test for success.
Windows::HRESULT DXLighting::SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value) {
    // Keeps the index within mStates, whose highest state in use is the emissive source.
    if (state > D3DRS_EMISSIVEMATERIALSOURCE)
        return 1;
    mStates[state] = value;
    switch (state) {
    case D3DRS_LIGHTING:
        if (value)
            gGL.Enable(GL_LIGHTING);
        else
            gGL.Disable(GL_LIGHTING);
        return 0;
    case D3DRS_SPECULARENABLE:
        return 0;
    case D3DRS_AMBIENT: {
        float ambient[4];
        ToFloats(value, ambient);
        gGL.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        return 0;
    }
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        // GL has one setting for all of these states together, so it is worked out once after a
        // group of changes instead of at each one.
        mSourceDirty = true;
        return 0;
    default:
        return 1;
    }
}

// Answers from the stored values, not from GL, so lighting still reads as set after LightingOff. A
// null value is accepted and just reports that the state is known.
Windows::HRESULT DXLighting::GetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value) const {
    switch (state) {
    case D3DRS_SPECULARENABLE:
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        if (value)
            *value = mStates[state];
        return 0;
    default:
        return 1;
    }
}

// Sends the stored switch to GL again, which undoes LightingOff: that method changes GL alone and
// leaves mStates as it was.
void DXLighting::ReapplyLighting() {
    SetRenderState(D3DRS_LIGHTING, mStates[D3DRS_LIGHTING]);
}

void DXLighting::LightingOff() {
    gGL.Disable(GL_LIGHTING);
}

Windows::HRESULT DXLighting::LightEnable(Windows::DWORD index, bool enable) {
    if (index > 7)
        return Windows::kGenericFailure;
    if (enable)
        gGL.Enable(GL_LIGHT0 + index);
    else
        gGL.Disable(GL_LIGHT0 + index);
    return 0;
}

// Stores the light and sends it to GL, but does not switch it on; that is left to LightEnable.
// Indices run from 0 to 7, the eight lights every fixed-function GL offers.
Windows::HRESULT DXLighting::SetLight(Windows::DWORD index, const D3DLIGHT8 *light) {
    if (index > 7 || !light)
        return Windows::kGenericFailure;
    mLights[index] = *light;
    ApplyLight(index);
    return 0;
}

void DXLighting::ApplyLight(Windows::DWORD index) {
    // A reference, so the NaN repair below also mends the stored light.
    D3DLIGHT8 &light = mLights[index];
    const GLenum id = GL_LIGHT0 + index;
    for (float *attenuation : {&light.Attenuation0, &light.Attenuation1, &light.Attenuation2})
        if (std::isnan(*attenuation))
            *attenuation = 0.0f;
    gGL.Lightfv(id, GL_AMBIENT, &light.Ambient.r);
    gGL.Lightfv(id, GL_DIFFUSE, &light.Diffuse.r);
    gGL.Lightfv(id, GL_SPECULAR, &light.Specular.r);
    D3DXVECTOR4 position{light.Position.x, light.Position.y, light.Position.z, 1.0f};
    D3DXVECTOR4 direction{light.Direction.x, light.Direction.y, light.Direction.z, 0.0f};
    // GL will apply the current modelview matrix to the light, but Direct3D gives lights in world
    // space. Going through the inverse world first cancels the world part of that matrix.
    const D3DXMATRIX &inverseWorld = mTransforms.InverseWorld();
    Windows::D3DXVec4Transform(&direction, &direction, &inverseWorld);
    mTransforms.PrepareRenderMatrix(false);
    switch (light.Type) {
    case D3DLIGHT_SPOT: {
        // Takes the angle three quarters of the way from Theta to Phi and turns radians into
        // degrees. Theta 0.4 and Phi 0.8 give 0.7, about 40.1 degrees.
        const float cutoff = (light.Theta + (light.Phi - light.Theta) * 3.0f * 0.25f) * 180.0f / 3.14159f;
        gGL.Lightf(id, GL_SPOT_CUTOFF, cutoff);
        gGL.Lightfv(id, GL_SPOT_DIRECTION, &direction.x);
        break;
    }
    case D3DLIGHT_DIRECTIONAL:
        // Direct3D stores the way the light travels, GL the way towards it, hence the minus signs.
        // The w of 0 marks the light as directional and keeps translation out of the transform.
        position = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
        break;
    case D3DLIGHT_POINT:
        // 180 is GL's special value for no cone. It clears the cutoff left behind if this index
        // held a spot light before.
        gGL.Lightf(id, GL_SPOT_CUTOFF, 180.0f);
        gGL.Lightfv(id, GL_SPOT_DIRECTION, &direction.x);
        break;
    default:
        break;
    }
    Windows::D3DXVec4Transform(&position, &position, &inverseWorld);
    gGL.Lightfv(id, GL_POSITION, &position.x);
    gGL.Lightf(id, GL_CONSTANT_ATTENUATION, light.Attenuation0);
    gGL.Lightf(id, GL_LINEAR_ATTENUATION, light.Attenuation1);
    gGL.Lightf(id, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
    COUNT_GL_OPERATION("SetLight");
}

Windows::HRESULT DXLighting::SetMaterial(const D3DMATERIAL8 *material) {
    if (!material)
        return Windows::kGenericFailure;
    mMaterial = *material;
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &mMaterial.Diffuse.r);
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &mMaterial.Ambient.r);
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &mMaterial.Specular.r);
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, &mMaterial.Emissive.r);
    // GL's shininess stops at 128.
    const float shininess = mMaterial.Power > 128.0f ? 128.0f : mMaterial.Power;
    // Skips the call when the clamped value is unchanged: powers of 200 and then 150 both become
    // 128, so the second sends nothing.
    if (shininess != mShininess) {
        gGL.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
        mShininess = shininess;
    }
    COUNT_GL_OPERATION("SetMaterial");
    return 0;
}

// GL lets the vertex colour drive one material setting, or ambient and diffuse together. The
// sources are therefore tried in the order emissive, specular, ambient, diffuse, and a later one
// replaces an earlier one. With the constructor's states only diffuse asks for the first colour,
// so the mode is GL_DIFFUSE.
void DXLighting::UpdateMaterialSource() {
    GLenum mode = 0;
    const Windows::DWORD emissive = mStates[D3DRS_EMISSIVEMATERIALSOURCE];
    const Windows::DWORD specular = mStates[D3DRS_SPECULARMATERIALSOURCE];
    const Windows::DWORD ambient = mStates[D3DRS_AMBIENTMATERIALSOURCE];
    const Windows::DWORD diffuse = mStates[D3DRS_DIFFUSEMATERIALSOURCE];
    if (emissive == kColor1)
        mode = GL_EMISSION;
    else if (emissive == kColor2)
        gDXLightingLog.Debug("Emissive source of Color2 unsupported");
    if (specular == kColor1) {
        if (mode)
            gDXLightingLog.Debug("Specular overrides previous source of %d", static_cast<int>(mode));
        mode = GL_SPECULAR;
    } else if (specular == kColor2) {
        gDXLightingLog.Debug("Specular source of Color2 unsupported");
    }
    if (ambient == kColor1) {
        if (mode)
            gDXLightingLog.Debug("Ambient overrides previous source of %d", static_cast<int>(mode));
        mode = GL_AMBIENT;
    } else if (ambient == kColor2) {
        gDXLightingLog.Debug("Ambient source of Color2 unsupported");
    }
    if (diffuse == kColor1) {
        // The one pair GL can track together. If specular was chosen too, ambient has already
        // replaced it by now.
        if (mode == GL_AMBIENT) {
            mode = GL_AMBIENT_AND_DIFFUSE;
        } else {
            if (mode)
                gDXLightingLog.Debug("Diffuse overrides previous source of %d", static_cast<int>(mode));
            mode = GL_DIFFUSE;
        }
    } else if (diffuse == kColor2) {
        gDXLightingLog.Debug("Diffuse source of Color2 unsupported");
    }
    if (mode) {
        // The mode is set before enabling because enabling copies the current colour into the
        // tracked setting at once, which would overwrite the one from the old mode.
        gGL.ColorMaterial(GL_FRONT_AND_BACK, mode);
        if (mStates[D3DRS_COLORVERTEX])
            gGL.Enable(GL_COLOR_MATERIAL);
        else
            gGL.Disable(GL_COLOR_MATERIAL);
    } else {
        gGL.Disable(GL_COLOR_MATERIAL);
    }
    COUNT_GL_OPERATION("UpdateMaterialSource");
}

void DXLighting::UpdateMaterialSourceIfDirty(bool force) {
    if (mSourceDirty || force)
        UpdateMaterialSource();
    mSourceDirty = false;
}

// The context must be current before the GL calls below. A spot exponent of 0 gives even light
// across the cone, and ApplyLight does not touch it, so it is set once here for all eight lights.
void DXLighting::AttachDevice(const GLContextRef &context) {
    mContext = context;
    EnsureGLContextCurrent(context);
    const float zero = 0.0f;
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light)
        gGL.Lightf(light, GL_SPOT_EXPONENT, zero);
    UpdateMaterialSource();
    mSourceDirty = false;
}

} // namespace Tovik
