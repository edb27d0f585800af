#pragma once
// Fixed-function lighting of the device: eight lights on GL_LIGHT0..7, the material, the lighting
// render states and the material sources (per-vertex colours tracked by glColorMaterial).
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/RenderStuff/GLContextRef.h"

#include <GL/gl.h>

namespace Tovik {

class DXTransforms;

class DXLighting {
public:
    explicit DXLighting(DXTransforms &transforms);

    // 1 for a state not handled here (above 148 or not a lighting state), else 0.
    Windows::HRESULT SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value);
    Windows::HRESULT GetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value) const;
    void ReapplyLighting();
    void LightingOff();

    // -2020 for an index above 7.
    Windows::HRESULT LightEnable(Windows::DWORD index, bool enable);
    Windows::HRESULT SetLight(Windows::DWORD index, const D3DLIGHT8 *light);
    Windows::HRESULT SetMaterial(const D3DMATERIAL8 *material);

    void UpdateMaterialSource();
    void UpdateMaterialSourceIfDirty(bool force);
    void AttachDevice(const GLContextRef &context);

    const D3DMATERIAL8 &Material() const { return mMaterial; }

private:
    void ApplyLight(Windows::DWORD index);

    DXTransforms &mTransforms;
    D3DLIGHT8 mLights[8] = {};
    Windows::DWORD mStates[149] = {};
    D3DMATERIAL8 mMaterial = {};
    float mShininess = 0.0f;
    bool mSourceDirty = false;
    GLContextRef mContext;
};

} // namespace Tovik
