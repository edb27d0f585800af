#pragma once
// The caller's OpenGL context as the game names it: three words passed by value (the window
// context, a second handle that only takes part in comparisons, the CGL handle). The logo library
// keeps its own records of the main and the current context, empty when it is loaded.
//
// The library has no window-system objects of its own: the context it is handed is the one
// current on the calling thread, where the game draws. Making a context current records it;
// presenting swaps the buffers of the drawable current on the thread.
#include <cstdint>

struct GLContextRef {
    const void *mNSContext = nullptr;
    const void *mOtherContext = nullptr;
    const void *mCGLContext = nullptr;

    bool IsSet() const { return mNSContext || mOtherContext || mCGLContext; }
    bool operator==(const GLContextRef &) const = default;
};

void MakeGLContextCurrent(const GLContextRef &ref);
void EnsureGLContextCurrent(const GLContextRef &ref);
const GLContextRef &GetCurrentGLContext();
const GLContextRef &GetMainGLContext();
// Records the main context and reads its GL version.
void SetMainGLContext(const GLContextRef &ref);
// The GL version of the main context, one decimal ("2.1" gives 2.1f).
float GetGLVersion();
// Whether the calling thread has a GL context to draw into.
bool HasCurrentGLDrawable();
// Shows the finished frame of the drawable current on the thread.
void SwapCurrentGLBuffers();

// 0 when GL reports no error; else logs "gl has err ..." for the pending errors and returns the
// first.
uint32_t CheckGLError(const char *operation, const char *file, int32_t line);

// The smallest power of two not below n; 0 for n below 1.
int32_t NextPowerOfTwo(int32_t n);
