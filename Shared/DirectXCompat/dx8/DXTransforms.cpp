/*
 * Keeps its own copy of each matrix and sends it to GL late: SetTransform only stores and flags,
 * and PrepareRenderMatrix loads what is flagged. push, StartWorldOnly and StartViewOnly bring GL
 * up to date, save it on GL's matrix stack and set mHeld, which turns PrepareRenderMatrix into a
 * no-op until the matching call restores the stack. The pixel-coordinate and identity loaders
 * write to GL without touching the flags, so the device's matrices come back only through pop or a
 * reload.
 */
#include "Shared/DirectXCompat/dx8/DXTransforms.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <initializer_list>

namespace Tovik {

DXTransforms::DXTransforms() {
    for (Record *record : {&mWorld, &mView, &mProjection, &mInverseWorld})
        Windows::D3DXMatrixIdentity(&record->matrix);
}

Windows::HRESULT DXTransforms::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) {
    // Cleared before the type is checked, so even a rejected type ends a hold.
    mHeld = false;
    Record *record = nullptr;
    switch (type) {
    case D3DTS_WORLD:
        record = &mWorld;
        // The inverse depends on the world matrix alone, so view and projection changes leave it
        // valid.
        mInverseWorld.dirty = true;
        break;
    case D3DTS_VIEW:
        record = &mView;
        break;
    case D3DTS_PROJECTION:
        record = &mProjection;
        break;
    default:
        return Windows::kGenericFailure;
    }
    // A null matrix keeps the stored one but still flags it, so it is loaded again.
    if (matrix)
        static_cast<D3DMATRIX &>(record->matrix) = *matrix;
    record->dirty = true;
    return 0;
}

Windows::HRESULT DXTransforms::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) const {
    const Record *record = type == D3DTS_WORLD        ? &mWorld
                           : type == D3DTS_VIEW       ? &mView
                           : type == D3DTS_PROJECTION ? &mProjection
                                                      : nullptr;
    if (!record)
        return Windows::kGenericFailure;
    if (matrix)
        *matrix = record->matrix;
    return 0;
}

void DXTransforms::PrepareRenderMatrix(bool force) {
    if (mHeld)
        return;
    if (force || mProjection.dirty) {
        gGL.MatrixMode(GL_PROJECTION);
        gGL.LoadMatrixf(&mProjection.matrix._11);
        mProjection.dirty = false;
    }
    // Selected outside the conditions, so callers find GL_MODELVIEW current even when nothing was
    // loaded.
    gGL.MatrixMode(GL_MODELVIEW);
    // GL has a single model-view matrix, so a change to either half reloads the product. World
    // comes first because row vectors multiply from the left.
    if (force || mWorld.dirty || mView.dirty) {
        D3DXMATRIX worldView;
        Windows::D3DXMatrixMultiply(&worldView, &mWorld.matrix, &mView.matrix);
        gGL.LoadMatrixf(&worldView._11);
        mWorld.dirty = false;
        mView.dirty = false;
    }
    COUNT_GL_OPERATION("PrepareRenderMatrix");
}

const D3DXMATRIX &DXTransforms::InverseWorld() {
    if (mInverseWorld.dirty) {
        Windows::D3DXMatrixInverse(&mInverseWorld.matrix, nullptr, &mWorld.matrix);
        mInverseWorld.dirty = false;
    }
    return mInverseWorld.matrix;
}

// The dirty flags stay as they are, so matrices already loaded reach a new context only through a
// forced PrepareRenderMatrix.
void DXTransforms::AttachDevice(IDirect3DDeviceImp *device, const GLContextRef &context) {
    mDevice = device;
    mContext = context;
    mHeld = false;
}

void DXTransforms::GetRenderTargetSize(uint32_t &width, uint32_t &height) const {
    width = mDevice ? mDevice->TargetWidth() : 0;
    height = mDevice ? mDevice->TargetHeight() : 0;
}

void DXTransforms::push() {
    // Must come before mHeld is set, since a held PrepareRenderMatrix returns at once and the
    // stack would save outdated matrices.
    PrepareRenderMatrix(false);
    mHeld = true;
    gGL.MatrixMode(GL_PROJECTION);
    gGL.PushMatrix();
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PushMatrix();
    COUNT_GL_OPERATION("push");
}

void DXTransforms::pop() {
    gGL.MatrixMode(GL_PROJECTION);
    gGL.PopMatrix();
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PopMatrix();
    mHeld = false;
}

void DXTransforms::SetPixelCoordsTL(uint32_t width, uint32_t height) {
    gGL.MatrixMode(GL_PROJECTION);
    // Ortho multiplies onto the current matrix, so that has to be identity first.
    gGL.LoadIdentity();
    gGL.Ortho(0.0, width, 0.0, height, -10.0, 10.0);
    // y becomes height - y: the origin moves to the top-left corner.
    D3DXMATRIX flip;
    // MultMatrixf makes the flip act on a vertex before Ortho does. With height 480, y = 0 becomes
    // 480, the top edge, and y = 480 becomes 0, the bottom.
    Windows::D3DXMatrixIdentity(&flip);
    flip._22 = -1.0f;
    flip._42 = static_cast<float>(height);
    gGL.MultMatrixf(&flip._11);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    COUNT_GL_OPERATION("SetPixelCoordsTL");
}

void DXTransforms::SetPixelCoordsBL(uint32_t width, uint32_t height) {
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.Ortho(0.0, width, 0.0, height, -10.0, 10.0);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    COUNT_GL_OPERATION("SetPixelCoordsBL");
}

void DXTransforms::StartWorldOnly() {
    // Only the model-view is pushed below, so the projection loaded here stays in force until
    // DoneWorldOnly.
    PrepareRenderMatrix(false);
    mHeld = true;
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PushMatrix();
    gGL.LoadMatrixf(&mWorld.matrix._11);
    COUNT_GL_OPERATION("StartWorldOnly");
}

void DXTransforms::DoneWorldOnly() {
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PopMatrix();
    mHeld = false;
    COUNT_GL_OPERATION("DoneWorldOnly");
}

void DXTransforms::StartViewOnly() {
    PrepareRenderMatrix(false);
    mHeld = true;
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PushMatrix();
    gGL.LoadMatrixf(&mView.matrix._11);
    COUNT_GL_OPERATION("StartViewOnly");
}

void DXTransforms::DoneViewOnly() {
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PopMatrix();
    mHeld = false;
    COUNT_GL_OPERATION("DoneViewOnly");
}

void DXTransforms::LoadIdentity() {
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
}

} // namespace Tovik
