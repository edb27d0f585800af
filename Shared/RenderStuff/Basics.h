#pragma once
// The OpenGL context the emulation draws into (switched only when it changes), the main context
// whose GL objects later contexts share, GL error reports, and elapsed time.
#include "Shared/RenderStuff/GLContextMap.h"

#include <GL/gl.h>
#include <cstdint>

// Makes the context current (a reference without a window or CGL context leaves none current),
// records it, and answers the CGL handle current afterwards.
CGLContextObj MakeGLContextCurrent(const GLContextRef &ref);
// The reference last made current through MakeGLContextCurrent.
const GLContextRef &GetCurrentGLContext();
// MakeGLContextCurrent unless the recorded reference already equals this one.
void EnsureGLContextCurrent(const GLContextRef &ref);

const GLContextRef &GetMainGLContext();
// Makes the reference the main context and reads its GL version into GLVersion.
void SetMainGLContext(const GLContextRef &ref);
// Clears the main context when it is the given one, whose owner is going away, so that nothing makes
// a destroyed context current later.
void ForgetMainGLContext(const GLContextRef &ref);
void EnsureMainGLContextCurrent();
// What the platform calls current, completed from the recorded reference.
GLContextRef QueryCurrentGLContext();

// Makes the saved context current again when the scope ends (also by an exception), when needed.
class GLContextRestorer {
public:
    GLContextRestorer() : mSaved(GetCurrentGLContext()) {}
    ~GLContextRestorer() { EnsureGLContextCurrent(mSaved); }
    GLContextRestorer(const GLContextRestorer &) = delete;
    GLContextRestorer &operator=(const GLContextRestorer &) = delete;
    const GLContextRef &Saved() const { return mSaved; }

private:
    GLContextRef mSaved;
};

// The GL version of the main context (for example 2.1), 0 before there is one.
extern float GLVersion;

// Logs the pending GL errors and answers the first; a lone GL_INVALID_OPERATION answers 0 unlogged.
GLenum CheckGLError(const char *operation, const char *sourceFile, int32_t line);

// Operations that poll for GL errors share one counter: every 1000th runs CheckGLError.
extern int32_t GLErrorCheckCounter;
inline void CountGLOperation(const char *operation, const char *sourceFile, int32_t line) {
    if (++GLErrorCheckCounter > 999) {
        GLErrorCheckCounter = 0;
        CheckGLError(operation, sourceFile, line);
    }
}
#define COUNT_GL_OPERATION(operation) CountGLOperation(operation, __FILE__, __LINE__)

// The context each context shares its GL objects with (NullGLContextRef: none).
GLContextMap &GLShareMap();

// Time since the first call of either.
float GetElapsedSeconds();
uint32_t GetElapsedMilliseconds();

// Whether the current context's GL_EXTENSIONS list holds the name as a whole word.
bool CheckGLExtension(const char *name);
