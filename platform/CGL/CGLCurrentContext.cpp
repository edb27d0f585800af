/*
 * Treats a CGL handle as the address of a Cocoa::OpenGLContext, cast both ways, and leaves the
 * real work to that class.
 */
#include "platform/CGL/CGLCurrentContext.h"

#include "platform/Cocoa/OpenGLContext.h"

namespace {

const Cocoa::OpenGLContext *ContextOf(CGLContextObj handle) {
    return reinterpret_cast<const Cocoa::OpenGLContext *>(handle);
}

} // namespace

CGLContextObj CGLContextOf(const Cocoa::OpenGLContext *context) {
    return reinterpret_cast<CGLContextObj>(const_cast<Cocoa::OpenGLContext *>(context));
}

CGLError CGLSetCurrentContext(CGLContextObj context) {
    if (!context) {
        Cocoa::OpenGLContext::ClearCurrent();
        return 0;
    }
    const Cocoa::OpenGLContext *target = ContextOf(context);
    // The handle may outlive its context, so it is checked before MakeCurrent is called through
    // it; a dead one leaves no context current.
    if (!Cocoa::OpenGLContext::IsLive(target)) {
        Cocoa::OpenGLContext::ClearCurrent();
        return 10004;
    }
    return target->MakeCurrent() ? 0 : 10004;
}

CGLContextObj CGLGetCurrentContext() {
    return CGLContextOf(Cocoa::OpenGLContext::Current());
}
