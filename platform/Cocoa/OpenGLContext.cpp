#include "platform/Cocoa/OpenGLContext.h"

#include "platform/Cocoa/Window.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace Cocoa {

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
}

OpenGLContext::~OpenGLContext() {
    if (!mContext)
        return;
    if (SDL_GL_GetCurrentContext() == mContext)
        SDL_GL_MakeCurrent(mWindow.Native(), nullptr);
    SDL_GL_DeleteContext(mContext);
}

bool OpenGLContext::MakeCurrent() const {
    return mContext && mWindow.Native() && SDL_GL_MakeCurrent(mWindow.Native(), mContext) == 0;
}

void OpenGLContext::ClearCurrent() {
    if (SDL_GL_GetCurrentContext())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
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
