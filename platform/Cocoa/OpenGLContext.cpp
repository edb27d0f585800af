#include "platform/Cocoa/OpenGLContext.h"

#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <mutex>
#include <set>

namespace Cocoa {
namespace {

thread_local const OpenGLContext *tCurrent = nullptr;

std::mutex gLiveMutex;
std::set<const OpenGLContext *> gLive;

void SetLive(const OpenGLContext *context, bool live) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    if (live)
        gLive.insert(context);
    else
        gLive.erase(context);
}

struct OffscreenRequest {
    std::unique_ptr<Window> window;
};

// Windows are made on the main thread, which owns the display.
void MakeOffscreenWindow(void *data) {
    auto &request = *static_cast<OffscreenRequest *>(data);
    request.window = std::make_unique<Window>(1, 1, std::string(), true);
}

void DestroyWindow(void *data) {
    delete static_cast<Window *>(data);
}

} // namespace

std::unique_ptr<OpenGLContext> OpenGLContext::CreateOffscreen() {
    OffscreenRequest request;
    EventLoop::PerformOnMainThread(&MakeOffscreenWindow, &request);
    if (!request.window || !request.window->IsOnScreen()) {
        if (request.window)
            EventLoop::PerformOnMainThread(&DestroyWindow, request.window.release());
        return nullptr;
    }
    std::unique_ptr<OpenGLContext> context(new OpenGLContext(std::move(request.window)));
    if (!context->IsValid())
        return nullptr;
    return context;
}

std::unique_ptr<OpenGLContext> OpenGLContext::CreateOffscreenSharing(const OpenGLContext &share) {
    OffscreenRequest request;
    EventLoop::PerformOnMainThread(&MakeOffscreenWindow, &request);
    if (!request.window || !request.window->IsOnScreen() || !share.MakeCurrent()) {
        if (request.window)
            EventLoop::PerformOnMainThread(&DestroyWindow, request.window.release());
        ClearCurrent();
        return nullptr;
    }
    // A new context shares with the one current where it is made.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    std::unique_ptr<OpenGLContext> context(new OpenGLContext(std::move(request.window)));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ClearCurrent();
    if (!context->IsValid())
        return nullptr;
    return context;
}

OpenGLContext::OpenGLContext(std::unique_ptr<Window> window)
    : mOwnedWindow(std::move(window)), mWindow(*mOwnedWindow) {
    mContext = SDL_GL_CreateContext(mWindow.Native());
    if (mContext)
        SDL_GL_MakeCurrent(mWindow.Native(), nullptr);
    SetLive(this, true);
}

OpenGLContext::OpenGLContext(const Window &window) : mWindow(window) {
    if (!window.Native())
        return;
    mContext = SDL_GL_CreateContext(window.Native());
    // Buffer swaps wait for the display's refresh, so a window does not draw faster than it shows.
    if (mContext)
        SDL_GL_SetSwapInterval(1);
    // The context is made current where it is drawn with, which need not be here.
    if (mContext)
        SDL_GL_MakeCurrent(window.Native(), nullptr);
    SetLive(this, true);
}

OpenGLContext::~OpenGLContext() {
    SetLive(this, false);
    if (tCurrent == this)
        tCurrent = nullptr;
    if (!mContext) {
        if (mOwnedWindow)
            EventLoop::PerformOnMainThread(&DestroyWindow, mOwnedWindow.release());
        return;
    }
    if (SDL_GL_GetCurrentContext() == mContext)
        SDL_GL_MakeCurrent(mWindow.Native(), nullptr);
    SDL_GL_DeleteContext(mContext);
    mContext = nullptr;
    if (mOwnedWindow)
        EventLoop::PerformOnMainThread(&DestroyWindow, mOwnedWindow.release());
}

bool OpenGLContext::MakeCurrent() const {
    const bool made = mContext && mWindow.Native() && SDL_GL_MakeCurrent(mWindow.Native(), mContext) == 0;
    tCurrent = made ? this : nullptr;
    return made;
}

void OpenGLContext::ClearCurrent() {
    tCurrent = nullptr;
    if (SDL_GL_GetCurrentContext())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

bool OpenGLContext::IsLive(const OpenGLContext *context) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    return gLive.count(context) != 0;
}

const OpenGLContext *OpenGLContext::Current() {
    return tCurrent;
}

void *OpenGLContext::GetProcAddress(const char *name) {
    if (!name || !SDL_GL_GetCurrentContext())
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

void OpenGLContext::Clear(float red, float green, float blue, float alpha, bool depth, float z) const {
    if (!mContext || SDL_GL_GetCurrentContext() != mContext)
        return;
    glClearColor(red, green, blue, alpha);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth) {
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(mask);
}

void OpenGLContext::FlushBuffer() const {
    if (mContext && mWindow.Native() && SDL_GL_GetCurrentContext() == mContext)
        SDL_GL_SwapWindow(mWindow.Native());
}

} // namespace Cocoa
