#include "platform/Cocoa/OpenGLContext.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace Cocoa {
namespace {

thread_local const OpenGLContext *tCurrent = nullptr;

std::mutex gLiveMutex;
// The live contexts, each with the serial number it was given when made: an address reused by a
// later context comes with a new number.
std::map<const OpenGLContext *, uint64_t> gLive;
uint64_t gLastSerial = 0;
// Which thread each live context is current on (none: not current).
std::map<const OpenGLContext *, std::thread::id> gOwners;

// Records that the calling thread now has `context` current (null: none); false when the context is
// current on another thread.
bool ClaimCurrent(const OpenGLContext *context) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    const std::thread::id self = std::this_thread::get_id();
    if (context) {
        auto owner = gOwners.find(context);
        if (owner != gOwners.end() && owner->second != std::thread::id() && owner->second != self)
            return false;
    }
    for (auto &entry : gOwners)
        if (entry.second == self)
            entry.second = std::thread::id();
    if (context)
        gOwners[context] = self;
    return true;
}

void SetLive(const OpenGLContext *context, bool live) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    if (live) {
        gLive[context] = ++gLastSerial;
    } else {
        gLive.erase(context);
        gOwners.erase(context);
    }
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

OpenGLContext::OpenGLContext(const Window &window, const OpenGLContext &share) : mWindow(window) {
    if (!window.Native() || !share.mContext || SDL_GL_GetCurrentContext() != share.mContext)
        return;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    mContext = SDL_GL_CreateContext(window.Native());
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Creating made the new context current; the shared one stays this thread's context.
    if (mContext)
        share.MakeCurrent();
    SetLive(this, true);
}

OpenGLContext::OpenGLContext(const Window &window) : mWindow(window) {
    if (!window.Native())
        return;
    mContext = SDL_GL_CreateContext(window.Native());
    // Buffer swaps wait for the display's refresh until the owner says otherwise, so a window does
    // not draw faster than it shows.
    if (mContext)
        mSwapHonoured = SDL_GL_SetSwapInterval(1) == 0;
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
    // A display that went away takes the context with it: nothing is sent over the broken connection.
    if (!Display::Lost()) {
        if (SDL_GL_GetCurrentContext() == mContext)
            SDL_GL_MakeCurrent(mWindow.Native(), nullptr);
        SDL_GL_DeleteContext(mContext);
    }
    mContext = nullptr;
    if (mOwnedWindow)
        EventLoop::PerformOnMainThread(&DestroyWindow, mOwnedWindow.release());
}

bool OpenGLContext::MakeCurrent() const {
    if (!mContext || !mWindow.Native() || !ClaimCurrent(this))
        return false;
    const bool made = SDL_GL_MakeCurrent(mWindow.Native(), mContext) == 0;
    if (!made)
        ClaimCurrent(nullptr);
    tCurrent = made ? this : nullptr;
    return made;
}

void OpenGLContext::GoWithoutDiskCache() {
    // Mesa's switch, under its present name and its former one.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 0);
}

void OpenGLContext::ClearCurrent() {
    tCurrent = nullptr;
    ClaimCurrent(nullptr);
    if (SDL_GL_GetCurrentContext())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

bool OpenGLContext::IsLive(const OpenGLContext *context) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    return gLive.count(context) != 0;
}

uint64_t OpenGLContext::LiveSerial(const OpenGLContext *context) {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    const auto found = gLive.find(context);
    return found == gLive.end() ? 0 : found->second;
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

bool OpenGLContext::SetSwapInterval(int32_t interval) {
    mSwapInterval = interval;
    mSwapHonoured = mContext && SDL_GL_GetCurrentContext() == mContext && SDL_GL_SetSwapInterval(interval) == 0;
    return mSwapHonoured;
}

void OpenGLContext::ResetDrawingState(int32_t width, int32_t height, bool multisample, bool depth,
                                      bool stencil) const {
    if (!mContext || SDL_GL_GetCurrentContext() != mContext)
        return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (multisample) {
        glEnable(GL_MULTISAMPLE);
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    glFlush();
}

void OpenGLContext::FlushBuffer() {
    if (!mContext || !mWindow.Native() || SDL_GL_GetCurrentContext() != mContext || Display::Lost())
        return;
    SDL_GL_SwapWindow(mWindow.Native());
    if (mSwapInterval <= 0 || mSwapHonoured)
        return;
    // The display's refresh period (60 Hz when unknown), once per swap interval.
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(mWindow.Native());
    const int rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                         ? mode.refresh_rate
                         : 60;
    const auto period = std::chrono::nanoseconds(1000000000LL * mSwapInterval / rate);
    const auto last = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(mLastSwap));
    const auto now = std::chrono::steady_clock::now();
    if (now < last + period)
        std::this_thread::sleep_until(last + period);
    mLastSwap = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::max(now, last + period).time_since_epoch())
                    .count();
}

} // namespace Cocoa
