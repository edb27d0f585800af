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

    bool Load() {
        const auto load = [](auto &call, const char *name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(SDL_GL_GetProcAddress(name));
            return call != nullptr;
        };
        return load(genFramebuffers, "glGenFramebuffers") && load(bindFramebuffer, "glBindFramebuffer") &&
               load(genRenderbuffers, "glGenRenderbuffers") && load(bindRenderbuffer, "glBindRenderbuffer") &&
               load(renderbufferStorage, "glRenderbufferStorage") &&
               load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               load(checkFramebufferStatus, "glCheckFramebufferStatus") && load(blitFramebuffer, "glBlitFramebuffer");
    }
};

// What is kept, for one context (its run-wide number); touched by the drawing thread only. The
// names of an earlier context go with it.
struct Kept {
    uint64_t context = 0;
    bool usable = false;
    FramebufferCalls gl;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    // The framebuffer can be drawn into; it holds a frame.
    bool complete = false;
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

} // namespace

void ShownFrame::Keep() {
    Kept *kept = ForCurrentContext(true);
    if (!kept)
        return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width, &height);
    if (width <= 0 || height <= 0)
        return;
    FramebufferCalls &gl = kept->gl;
    CopyState state(gl);
    // A multisampled window's frame cannot be copied back into it.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples > 0) {
        kept->valid = false;
        return;
    }
    if (!kept->framebuffer || width != kept->width || height != kept->height) {
        if (!kept->framebuffer) {
            gl.genFramebuffers(1, &kept->framebuffer);
            gl.genRenderbuffers(1, &kept->colour);
        }
        gl.bindRenderbuffer(GL_RENDERBUFFER, kept->colour);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.bindFramebuffer(GL_FRAMEBUFFER, kept->framebuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, kept->colour);
        kept->width = width;
        kept->height = height;
        kept->complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        kept->valid = false;
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!kept->complete)
        return;
    glReadBuffer(GL_BACK);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, kept->framebuffer);
    gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    kept->valid = true;
}

bool ShownFrame::Show() {
    Kept *kept = ForCurrentContext(false);
    if (!kept || !kept->valid)
        return false;
    FramebufferCalls &gl = kept->gl;
    CopyState state(gl);
    // Into the front buffer: the frame the game thread is drawing, in the back buffer, stays as it is.
    glDrawBuffer(GL_FRONT);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, kept->framebuffer);
    gl.blitFramebuffer(0, 0, kept->width, kept->height, 0, 0, kept->width, kept->height, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    glFlush();
    return true;
}
