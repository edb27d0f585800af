/*
 * Keeps the library's own records of the main and the current context and wraps the GL and GLX
 * calls around them: reading the version, swapping buffers, collecting errors. Making a context
 * current only writes gCurrent; no GLX call switches anything, so GL calls go to whatever context
 * the thread already has. GetGLVersion gives 0 until SetMainGLContext has run.
 */
#include "logo/Rendering/GLContext.h"

#include "logo/Core/LogChannel.h"
#include "logo/Rendering/GL.h"

#include <GL/glx.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

GLContextRef gMain;
GLContextRef gCurrent;
float gGLVersion = 0.0f;
const LogChannel gGLContextLog("GLContext");

} // namespace

void MakeGLContextCurrent(const GLContextRef &ref) {
    gCurrent = ref;
}

void EnsureGLContextCurrent(const GLContextRef &ref) {
    if (!(gCurrent == ref))
        MakeGLContextCurrent(ref);
}

const GLContextRef &GetCurrentGLContext() {
    return gCurrent;
}

const GLContextRef &GetMainGLContext() {
    return gMain;
}

void SetMainGLContext(const GLContextRef &ref) {
    gMain = ref;
    const GLContextRef previous = gCurrent;
    EnsureGLContextCurrent(ref);
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    char text[33] = {};
    size_t length = 0;
    // Copies only the leading digits and dots, and at most 32 of them, so the last byte of text
    // stays zero and ends the string. A null version leaves the text empty, which strtof turns
    // into 0.
    while (version && length < 32 &&
           (std::isdigit(static_cast<unsigned char>(version[length])) || version[length] == '.')) {
        text[length] = version[length];
        ++length;
    }
    // strtof stops at a second dot, so "4.6.0" reads as 4.6; the rounding then keeps one decimal.
    gGLVersion = std::round(std::strtof(text, nullptr) * 10.0f) / 10.0f;
    gGLContextLog.Info("GlVersion %f", static_cast<double>(gGLVersion));
    EnsureGLContextCurrent(previous);
}

float GetGLVersion() {
    return gGLVersion;
}

bool HasCurrentGLDrawable() {
    return glXGetCurrentContext() != nullptr;
}

void SwapCurrentGLBuffers() {
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display && drawable)
        glXSwapBuffers(display, drawable);
}

namespace {

const char *GLErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "unknown";
    }
}

} // namespace

uint32_t CheckGLError(const char *operation, const char *file, int32_t line) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR || error == GL_INVALID_OPERATION)
        return 0;
    const char *name = file ? std::strrchr(file, '/') : nullptr;
    gGLContextLog.Error("gl has err %s (0x%05X) from %s (%s:%d)", GLErrorName(error), error, operation,
                        name ? name + 1 : (file ? file : ""), line);
    const uint32_t first = error;
    // The cap ends the loop even if glGetError never comes back to GL_NO_ERROR.
    for (int i = 0; i < 16 && (error = glGetError()) != GL_NO_ERROR; ++i)
        gGLContextLog.Error("... and %s (0x%05X)", GLErrorName(error), error);
    return first;
}

int32_t NextPowerOfTwo(int32_t n) {
    if (n < 1)
        return 0;
    int32_t power = 1;
    // The second test stops the doubling at 2^30, since one more shift would overflow int32_t. For
    // n = 5, power goes 1, 2, 4, 8.
    while (power < n && power <= (1 << 29))
        power <<= 1;
    return power;
}
