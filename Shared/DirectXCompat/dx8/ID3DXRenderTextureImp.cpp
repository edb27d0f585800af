/*
 * Builds a texture that is drawn into from a second GL context and read from the others. Init
 * creates that context, has the texture's GL name made in the main context, then attaches the
 * texture to a framebuffer in its own context, in that order because each step needs the one
 * before. After that, drawing and reading alternate: PrepareForUse finishes the drawing and marks
 * the reader in the fence, and BeginRender waits on the fence before new drawing. The destructor
 * takes the objects down in the contexts they belong to and the context last.
 */
#include "Shared/DirectXCompat/dx8/ID3DXRenderTextureImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "platform/GameShell/GameThread.h"

#include <algorithm>

namespace Tovik {

namespace {

// The texture's own context is made and ended only while the main thread leaves the windows alone.
struct AppLockHold {
    AppLockHold() { LockAppLock(); }
    ~AppLockHold() { UnlockAppLock(); }
    AppLockHold(const AppLockHold &) = delete;
    AppLockHold &operator=(const AppLockHold &) = delete;
};

} // namespace

// The fence starts on name 0 and gets the real name from the first upload, as no GL texture exists
// yet.
ID3DXRenderTextureImp::ID3DXRenderTextureImp() {
    mFence.SetObject(GL_TEXTURE, 0);
}

ID3DXRenderTextureImp::~ID3DXRenderTextureImp() {
    // CreateRenderTexture makes the context before any GL object, so without it there is nothing
    // to delete.
    if (!mGLContext)
        return;
    // Declared before the restorer, so the lock is given up only after the restorer's destructor
    // has run.
    AppLockHold hold;
    GLContextRestorer restore;
    // The texture lives in the contexts that share with the main one; it goes before the own
    // context does, as the base would otherwise visit a context that is gone.
    if (mName != 0) {
        mContexts.ForEachKey([this](const GLContextRef &context) {
            if (SameGLContext(context, mOwnContext))
                return;
            EnsureGLContextCurrent(context);
            gGL.DeleteTextures(1, &mName);
        });
        mName = 0;
    }
    // The framebuffer and depth buffer were generated with the own context current and are deleted
    // the same way. No context may be current when mGLContext is destroyed, hence the switch to
    // null and the cleared share entry first.
    EnsureGLContextCurrent(mOwnContext);
    gGL.DeleteFramebuffers(1, &mFramebuffer);
    gGL.DeleteRenderbuffers(1, &mDepthBuffer);
    EnsureGLContextCurrent(NullGLContextRef);
    GLShareMap().Set(mOwnContext, NullGLContextRef);
    mGLContext.reset();
    mOwnContext = GLContextRef();
}

void ID3DXRenderTextureImp::Init(IDirect3DDeviceImp *device, const D3DSURFACE_DESC &desc) {
    SetDevice(device);
    SetDescription(desc);
    CreateRenderTexture(desc);
}

void ID3DXRenderTextureImp::CreateRenderTexture(const D3DSURFACE_DESC &desc) {
    const GLContextRef main = GetMainGLContext();
    AppLockHold hold;
    GLContextRestorer restore;
    CheckGLError("pre-CreateRenderTexture", __FILE__, __LINE__);
    if (desc.Width > kMaxTextureSide || desc.Height > kMaxTextureSide)
        TOVIK_THROW("Cannot create view!", 0);
    // A side whose power of two is below 64, such as 32, is raised to 64. The drawing size can
    // therefore be larger than the description, which keeps the size asked for.
    mWidth = std::max<uint32_t>(NextPowerOfTwo(desc.Width), 64);
    mHeight = std::max<uint32_t>(NextPowerOfTwo(desc.Height), 64);
    UseRectangle(mWidth, mHeight);
    if (!main.mNSContext)
        TOVIK_THROW("Cannot create context!", 0);
    mGLContext = Cocoa::OpenGLContext::CreateOffscreenSharing(*main.mNSContext);
    if (!mGLContext)
        TOVIK_THROW("Cannot create context!", 0);
    mOwnContext = GLContextRef(mGLContext.get());
    // The own context is always entered through MakeGLContextCurrent, never assumed current.
    MakeGLContextCurrent(main);
    GLShareMap().Set(mOwnContext, main);

    // The GL texture is made in the main context, through the stages of the device.
    if (IDirect3DDeviceImp *device = GetCurrentDevice()) {
        DXTextureStages &stages = device->TextureStages();
        stages.push();
        stages.SetTextureOnly();
        stages.SetTexture(0, this);
        stages.UpdateGLState(false);
        stages.pop();
    } else {
        BindInContext(main);
    }
    if (mName == 0)
        TOVIK_THROW("Cannot create view!", 0);

    // The own context draws into a framebuffer on the texture, with a depth buffer of its own.
    MakeGLContextCurrent(mOwnContext);
    gGL.GenFramebuffers(1, &mFramebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, mTarget, mName, 0);
    gGL.GenRenderbuffers(1, &mDepthBuffer);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, mDepthBuffer);
    // The depth buffer takes the rounded drawing size, the same as the texture's storage, not the
    // size in the description.
    gGL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(mWidth),
                            static_cast<GLsizei>(mHeight));
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepthBuffer);
    if (gGL.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        TOVIK_THROW("Cannot create view!", 0);

    // Until something renders into it, the texture shows a green cross on magenta.
    gGL.Viewport(0, 0, static_cast<GLsizei>(mWidth), static_cast<GLsizei>(mHeight));
    // With both matrices at identity the vertices are clip coordinates, so lines between -1 and 1
    // run from corner to corner at any texture size.
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    gGL.ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    gGL.ClearDepth(0.0);
    gGL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gGL.Color4f(0.2f, 1.0f, 0.2f, 1.0f);
    gGL.Begin(GL_LINES);
    gGL.Vertex3f(-1.0f, -1.0f, 0.5f);
    gGL.Vertex3f(1.0f, 1.0f, 0.5f);
    gGL.Vertex3f(-1.0f, 1.0f, 0.5f);
    gGL.Vertex3f(1.0f, -1.0f, 0.5f);
    gGL.End();
    // Waits for the picture, since the next reader is a different context, which is not ordered
    // after this one's commands.
    gGL.Finish();
    // Texture 0 is bound so that drawing in this context cannot sample the texture it draws into,
    // which OpenGL leaves undefined.
    gGL.BindTexture(mTarget, 0);
    MakeGLContextCurrent(restore.Saved());

    // The surface is fetched only so that mSurface gets made. The override first gives it the own
    // context twice; this replaces the second one with the main context, and the extra reference
    // is dropped.
    Windows::IDirect3DSurface8 *surface = nullptr;
    if (GetSurfaceLevel(0, &surface) == 0 && surface) {
        if (!main.IsNull())
            mSurface->SetContext(mOwnContext, main);
        surface->Release();
    }
    CheckGLError("CreateRenderTexture", __FILE__, __LINE__);
}

Windows::HRESULT ID3DXRenderTextureImp::GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) {
    if (level != 0)
        return Windows::kGenericFailure;
    // True when the surface existed before this call. Only a surface made by this very call gets
    // its contexts here, so later calls do not overwrite the pair that CreateRenderTexture set.
    const bool made = mSurface != nullptr;
    const Windows::HRESULT result = ID3DXTextureImp::GetSurfaceLevel(level, surface);
    if (result == 0 && !made && mSurface)
        mSurface->SetContext(mOwnContext, mOwnContext);
    return result;
}

// Gives the texture storage without pixels, as its picture comes from drawing. A maximum level of
// 0 makes it complete with its single level, and the fence is told the name just once, when it is
// new.
void ID3DXRenderTextureImp::upload(const GLContextRef &context) {
    UploadFollowingShares(context, [this] {
        const bool hadName = mName != 0;
        AllocateName();
        gGL.BindTexture(mTarget, mName);
        gGL.TexImage2D(mTarget, 0, GL_RGBA8, static_cast<GLsizei>(mWidth), static_cast<GLsizei>(mHeight), 0,
                       GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        gGL.TexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGL.TexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL.TexParameteri(mTarget, GL_TEXTURE_MAX_LEVEL, 0);
        if (!hadName)
            mFence.SetObject(GL_TEXTURE, mName);
        mFence.MarkInUse(GetCurrentGLContext());
    });
}

void ID3DXRenderTextureImp::refresh(const GLContextRef &context) {
    PrepareForUse(context);
}

void ID3DXRenderTextureImp::flushBuffer() {
    if (mOwnContext.IsNull())
        return;
    GLContextRestorer restore;
    MakeGLContextCurrent(mOwnContext);
    gGL.Flush();
    MakeGLContextCurrent(restore.Saved());
}

// Finishes the caller's current context first and the own context second, then records the reader.
// Marking the fence last means BeginRender later waits for a use that follows the finished
// drawing.
void ID3DXRenderTextureImp::PrepareForUse(const GLContextRef &context) {
    gGL.Finish();
    {
        GLContextRestorer restore;
        EnsureGLContextCurrent(mOwnContext);
        gGL.Finish();
        CheckGLError("glFinish", __FILE__, __LINE__);
    }
    mFence.MarkInUse(context);
    CheckGLError("PrepareForUse", __FILE__, __LINE__);
}

void ID3DXRenderTextureImp::BeginRender() {
    mFence.Finish();
}

void ID3DXRenderTextureImp::EndRender() {}

} // namespace Tovik
