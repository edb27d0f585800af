#include "platform/GameShell/ShownFrame.h"

#include "platform/Cocoa/OpenGLContext.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdint>
#include <type_traits>

namespace {

// The framebuffer entry points (GL 3.0), from the display's GL library.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;

    bool Load() {
        const auto load = [](auto &call, const char *name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(SDL_GL_GetProcAddress(name));
            return call != nullptr;
        };
        return load(genFramebuffers, "glGenFramebuffers") && load(bindFramebuffer, "glBindFramebuffer") &&
               load(genRenderbuffers, "glGenRenderbuffers") && load(bindRenderbuffer, "glBindRenderbuffer") &&
               load(renderbufferStorage, "glRenderbufferStorage") &&
               load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               load(checkFramebufferStatus, "glCheckFramebufferStatus") && load(blitFramebuffer, "glBlitFramebuffer") &&
               load(deleteFramebuffers, "glDeleteFramebuffers") &&
               load(deleteRenderbuffers, "glDeleteRenderbuffers");
    }
};

// A colour buffer of a size drawn into through a framebuffer of its own.
struct ColourTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLsizei width = 0;
    GLsizei height = 0;

    // Made (or remade) at the size; false when it cannot be drawn into.
    bool Make(const FramebufferCalls &gl, GLsizei w, GLsizei h) {
        if (framebuffer && w == width && h == height)
            return true;
        if (!framebuffer) {
            gl.genFramebuffers(1, &framebuffer);
            gl.genRenderbuffers(1, &colour);
        }
        gl.bindRenderbuffer(GL_RENDERBUFFER, colour);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        const bool complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        width = complete ? w : 0;
        height = complete ? h : 0;
        return complete;
    }
    void Free(const FramebufferCalls &gl) {
        if (framebuffer) {
            gl.deleteFramebuffers(1, &framebuffer);
            gl.deleteRenderbuffers(1, &colour);
        }
        *this = ColourTarget();
    }
};

// What is kept, for one context (its run-wide number); touched by the drawing thread only. The
// names of an earlier context go with it.
struct Kept {
    uint64_t context = 0;
    bool usable = false;
    FramebufferCalls gl;
    // The frame, at the size the window's drawable had when it was kept.
    ColourTarget frame;
    // The frame scaled to the drawable's size of the moment, when that differs (or the window is
    // multisampled: a blit into it copies at one size).
    ColourTarget fitted;
    // The drawable's size at its last swap.
    GLsizei shownWidth = 0;
    GLsizei shownHeight = 0;
    bool valid = false;
};
Kept gKept;

// The state the copies change, given back as it was: the bindings, the default framebuffer's read
// and draw buffers, the scissor test and the colour mask.
class CopyState {
public:
    explicit CopyState(const FramebufferCalls &gl) : mGl(gl) {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &mRenderbuffer);
        mGl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_READ_BUFFER, &mReadBuffer);
        glGetIntegerv(GL_DRAW_BUFFER, &mDrawBuffer);
        mScissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_COLOR_WRITEMASK, mMask);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    ~CopyState() {
        mGl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(static_cast<GLenum>(mReadBuffer));
        glDrawBuffer(static_cast<GLenum>(mDrawBuffer));
        mGl.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mRead));
        mGl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mDraw));
        mGl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(mRenderbuffer));
        if (mScissor)
            glEnable(GL_SCISSOR_TEST);
        glColorMask(mMask[0], mMask[1], mMask[2], mMask[3]);
    }
    CopyState(const CopyState &) = delete;
    CopyState &operator=(const CopyState &) = delete;

private:
    const FramebufferCalls &mGl;
    GLint mRead = 0, mDraw = 0, mRenderbuffer = 0, mReadBuffer = GL_BACK, mDrawBuffer = GL_BACK;
    GLboolean mScissor = GL_FALSE;
    GLboolean mMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

// The kept state of the context current on this thread, started afresh for another one when
// keeping; null when there is none, or it cannot keep.
Kept *ForCurrentContext(bool keeping) {
    const uint64_t context = Cocoa::OpenGLContext::LiveSerial(Cocoa::OpenGLContext::Current());
    if (!context || !SDL_GL_GetCurrentContext() || !SDL_GL_GetCurrentWindow())
        return nullptr;
    if (context != gKept.context) {
        if (!keeping)
            return nullptr;
        gKept = Kept();
        gKept.context = context;
        gKept.usable = gKept.gl.Load();
    }
    return gKept.usable ? &gKept : nullptr;
}


// The current window's drawable size; false when it has none.
bool DrawableSize(GLsizei &width, GLsizei &height) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
    width = w;
    height = h;
    return w > 0 && h > 0;
}

} // namespace

void ShownFrame::Keep() {
    Kept *kept = ForCurrentContext(true);
    GLsizei width = 0, height = 0;
    if (!kept || !DrawableSize(width, height))
        return;
    FramebufferCalls &gl = kept->gl;
    CopyState state(gl);
    kept->valid = false;
    if (!kept->frame.Make(gl, width, height))
        return;
    // The frame last shown: after the swap, the back buffer holds it (a swap that copies, as the
    // software rasteriser's under X does; its front buffer of a double-buffered window reads black).
    // A multisampled window's frame is resolved into the kept one by the same copy.
    glReadBuffer(GL_BACK);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, kept->frame.framebuffer);
    gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    kept->shownWidth = width;
    kept->shownHeight = height;
    kept->valid = true;
}

bool ShownFrame::Show() {
    Kept *kept = ForCurrentContext(false);
    GLsizei width = 0, height = 0;
    if (!kept || !kept->valid || !DrawableSize(width, height))
        return false;
    FramebufferCalls &gl = kept->gl;
    CopyState state(gl);
    GLuint source = kept->frame.framebuffer;
    // The whole frame at the drawable's size of the moment (a full screen given way to a window shows
    // all of its frame), scaled apart first: a copy into a multisampled window keeps its size.
    if (width != kept->frame.width || height != kept->frame.height) {
        if (!kept->fitted.Make(gl, width, height))
            return false;
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, source);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, kept->fitted.framebuffer);
        gl.blitFramebuffer(0, 0, kept->frame.width, kept->frame.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                           GL_LINEAR);
        source = kept->fitted.framebuffer;
    }
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, source);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (width != kept->shownWidth || height != kept->shownHeight) {
        // The window changed size since its last swap: a software display's GL learns the new size
        // only at a swap, and draws into the old one until then. The frame is swapped in at once
        // (the back buffer's frame was shown already and is drawn anew when the game goes on).
        glDrawBuffer(GL_BACK);
        gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
        kept->shownWidth = width;
        kept->shownHeight = height;
    }
    // Into the front buffer: the frame the game thread is drawing, in the back buffer, stays as it is.
    glDrawBuffer(GL_FRONT);
    gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFlush();
    return true;
}

void ShownFrame::Drop() {
    Kept *kept = ForCurrentContext(false);
    if (!kept)
        return;
    CopyState state(kept->gl);
    kept->frame.Free(kept->gl);
    kept->fitted.Free(kept->gl);
    kept->valid = false;
}
