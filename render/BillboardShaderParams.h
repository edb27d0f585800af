#pragma once
// The parameters of one screen quad of the billboard drawing: its extent, placement and colour, and
// the projection it is drawn with (the caller's matrix, valid while the shader is applied).
#include "core/Color.h"
#include "core/Vector3.h"
#include "render/ShaderParams.h"

class BillboardShaderParams : public ShaderParams {
public:
    Vector3 GetScale() const override { return mScale; }
    Vector3 GetPosition() const override { return mPosition; }
    Color GetColor() const override { return mColor; }
    D3DXMATRIX *GetProjectionMatrix() const override { return mpProjection; }

    Vector3 mScale = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 mPosition;
    Color mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    D3DXMATRIX *mpProjection = nullptr;
};
