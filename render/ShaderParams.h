#pragma once
// What the shaders learn of the thing they draw: its material and its placement, through eighteen
// accessors whose answers here are the defaults. A plain ShaderParams stands for "nothing special"
// (the device's own drawing, text); triangle sets and billboards answer with their own values.
// Objects are never deleted through this type: they live on the stack or inside their owners.
#include <cstdint>

#include "core/Color.h"
#include "core/String.h"
#include "core/Vector3.h"

class D3DTexture;
struct D3DXMATRIX;

class ShaderParams {
public:
    virtual float GetBumpHeight() const { return 0.0f; }
    virtual D3DTexture *GetBumpMap() const { return nullptr; }
    virtual D3DTexture *GetLightMap() const { return nullptr; }
    virtual float GetEccentricity() const { return 0.0f; }
    // Black, opaque.
    virtual Color GetSpecularColor() const { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual Color GetAmbientColor() const { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual bool IsSelfIlluminated() const { return false; }
    virtual int GetAlphaMode() const { return 0; }
    virtual D3DTexture *GetEnvMap() const { return nullptr; }
    virtual float GetReflectivity() const { return 0.0f; }
    virtual Vector3 GetScale() const { return Vector3(1.0f, 1.0f, 1.0f); }
    virtual Vector3 GetPosition() const { return Vector3(); }
    virtual Color GetColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual D3DXMATRIX *GetProjectionMatrix() const { return nullptr; }
    virtual D3DXMATRIX *GetViewMatrix() const { return nullptr; }
    virtual D3DXMATRIX *GetWorldMatrix() const { return nullptr; }
    // The centre of the drawn thing in its own space.
    virtual Vector3 GetCenter() const { return Vector3(); }
    // The name of the scene's light group that lights it; empty: none.
    virtual const String &GetLightingGroup() const { return String::EmptyString(); }
};
