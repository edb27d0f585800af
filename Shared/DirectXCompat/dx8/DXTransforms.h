#pragma once
// The device's world, view and projection matrices, loaded into GL's projection and model-view
// matrices when the device draws. A Direct3D matrix's memory image is what GL's column-major load
// expects for row vectors, so the matrices go to GL unchanged.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/RenderStuff/GLContextRef.h"

namespace Tovik {

class IDirect3DDeviceImp;

class DXTransforms {
public:
    DXTransforms();

    // World, view or projection; -2020 for other types. Every call ends a hold.
    Windows::HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix);
    Windows::HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) const;

    // Loads the changed matrices (all when forced) unless held; leaves GL_MODELVIEW current.
    void PrepareRenderMatrix(bool force);
    // The inverse of the world matrix, recomputed when the world changed.
    const D3DXMATRIX &InverseWorld();

    void AttachDevice(IDirect3DDeviceImp *device, const GLContextRef &context);
    // Records a context alone, keeping the device.
    void SetContext(const GLContextRef &context) { mContext = context; }
    const GLContextRef &Context() const { return mContext; }
    // The device's current render target's size; 0 x 0 without a device or target.
    void GetRenderTargetSize(uint32_t &width, uint32_t &height) const;

    // Saves both GL matrices and holds them until pop or the next SetTransform.
    void push();
    void pop();
    // Pixel coordinates of a width x height target, origin top-left (TL) or bottom-left (BL).
    void SetPixelCoordsTL(uint32_t width, uint32_t height);
    void SetPixelCoordsBL(uint32_t width, uint32_t height);
    void LoadIdentity();
    // The world (or view) matrix alone in the model-view, held until the matching Done.
    void StartWorldOnly();
    void DoneWorldOnly();
    void StartViewOnly();
    void DoneViewOnly();

    bool IsHeld() const { return mHeld; }

private:
    struct Record {
        D3DXMATRIX matrix;
        bool dirty = true;
    };

    Record mWorld, mView, mProjection, mInverseWorld;
    bool mHeld = false;
    IDirect3DDeviceImp *mDevice = nullptr;
    GLContextRef mContext;
};

} // namespace Tovik
