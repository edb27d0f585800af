#pragma once
// The name of an OpenGL context: three handles copied by value. The first is the window context,
// the second an opaque handle that only takes part in comparisons, the third the CGL handle.
#include "platform/CGL/CGLCurrentContext.h"

#include <cstdint>

struct GLContextRef {
    const Cocoa::OpenGLContext *mNSContext = nullptr;
    const void *mOtherContext = nullptr;
    CGLContextObj mCGLContext = nullptr;

    GLContextRef() = default;
    explicit GLContextRef(const Cocoa::OpenGLContext *context) : mNSContext(context) {}
    static GLContextRef FromCGL(CGLContextObj context) {
        GLContextRef ref;
        ref.mCGLContext = context;
        return ref;
    }
    static GLContextRef FromOther(const void *context) {
        GLContextRef ref;
        ref.mOtherContext = context;
        return ref;
    }

    bool IsNull() const { return !mNSContext && !mOtherContext && !mCGLContext; }
    // Equal in all three handles.
    bool operator==(const GLContextRef &) const = default;
};

inline constexpr GLContextRef NullGLContextRef{};

// The order of context maps: the first handle both references carry decides, so a reference known
// by its window context alone finds the full reference of the same context.
struct GLContextRefLess {
    bool operator()(const GLContextRef &a, const GLContextRef &b) const {
        if (a.mNSContext && b.mNSContext)
            return reinterpret_cast<uintptr_t>(a.mNSContext) < reinterpret_cast<uintptr_t>(b.mNSContext);
        if (a.mOtherContext && b.mOtherContext)
            return reinterpret_cast<uintptr_t>(a.mOtherContext) < reinterpret_cast<uintptr_t>(b.mOtherContext);
        if (a.mCGLContext && b.mCGLContext)
            return reinterpret_cast<uintptr_t>(a.mCGLContext) < reinterpret_cast<uintptr_t>(b.mCGLContext);
        if (!a.mCGLContext && !b.mCGLContext)
            return false;
        return a.mNSContext == nullptr;
    }
};

// Neither is ordered before the other.
inline bool SameGLContext(const GLContextRef &a, const GLContextRef &b) {
    GLContextRefLess less;
    return !less(a, b) && !less(b, a);
}
