#pragma once
// The texture the device can render into. It owns a GL context of its own (on a hidden window,
// sharing the main context's objects) whose drawing goes into a framebuffer object on the texture
// itself; other contexts then read the picture through the shared texture.
#include "Shared/DirectXCompat/dx8/ID3DXTextureImp.h"
#include "Shared/RenderStuff/FenceTracker.h"

#include <memory>

namespace Cocoa {
class OpenGLContext;
}

namespace Tovik {

class ID3DXRenderTextureImp : public ID3DXTextureImp {
public:
    ID3DXRenderTextureImp();
    ~ID3DXRenderTextureImp() override;

    // Sets the device and description and makes the drawing context; throws "Cannot create ..."
    // when it cannot be made.
    void Init(IDirect3DDeviceImp *device, const D3DSURFACE_DESC &desc);

    // Level 0's surface carries the texture's own context, so the device draws into the texture
    // while it is the render target.
    Windows::HRESULT GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) override;
    void upload(const GLContextRef &context) override;
    // PrepareForUse: the drawing is finished before another context reads it.
    void refresh(const GLContextRef &context) override;

    // The device starts drawing into the texture: every context that read it must be done.
    void BeginRender();
    void EndRender();
    void PrepareForUse(const GLContextRef &context);
    // Sends what was drawn into the texture on to GL: a flush of its own context.
    void flushBuffer();

    uint32_t DrawingWidth() const { return mWidth; }
    uint32_t DrawingHeight() const { return mHeight; }
    const GLContextRef &OwnContext() const { return mOwnContext; }

private:
    void CreateRenderTexture(const D3DSURFACE_DESC &desc);

    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::unique_ptr<Cocoa::OpenGLContext> mGLContext;
    GLContextRef mOwnContext;
    FenceTracker mFence;
    GLuint mFramebuffer = 0;
    GLuint mDepthBuffer = 0;
};

} // namespace Tovik
