#pragma once
// The current OpenGL context of the calling thread by its CGL handle. A CGL handle names a window's
// OpenGL context (Cocoa::OpenGLContext); the null handle is no context.
namespace Cocoa {
class OpenGLContext;
}

using CGLContextObj = struct _CGLContextObject *;
using CGLError = int;

// The handle of a context (null for none).
CGLContextObj CGLContextOf(const Cocoa::OpenGLContext *context);

// Makes the context current on the calling thread; null leaves none current. 0 on success.
CGLError CGLSetCurrentContext(CGLContextObj context);

// The context made current on this thread through these layers, or null.
CGLContextObj CGLGetCurrentContext();
