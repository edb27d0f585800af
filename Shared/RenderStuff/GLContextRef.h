#pragma once
// The name of an OpenGL context: three handles copied by value. The first is the window context,
// the second an opaque handle that only takes part in comparisons, the third the CGL handle. A window
// context is named with its serial number too: a context made later at the address of a destroyed
// one is another context, whose GL state and objects are not the destroyed one's.
#include "platform/CGL/CGLCurrentContext.h"
#include "platform/Cocoa/OpenGLContext.h"

#include <cstdint>

struct GLContextRef {
    const Cocoa::OpenGLContext *mNSContext = nullptr;
    const void *mOtherContext = nullptr;
    CGLContextObj mCGLContext = nullptr;
    // The window context's serial number (Cocoa::OpenGLContext::LiveSerial) when the reference was
    // made; 0 when it was no live context.
    uint64_t mSerial = 0;

    GLContextRef() = default;
    explicit GLContextRef(const Cocoa::OpenGLContext *context)
        : mNSContext(context), mSerial(Cocoa::OpenGLContext::LiveSerial(context)) {}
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
    // Whether the window context it names still exists (not another one made at its address since).
    bool IsLiveWindowContext() const {
        return mNSContext && mSerial != 0 && Cocoa::OpenGLContext::LiveSerial(mNSContext) == mSerial;
    }
    // Equal in all three handles and the serial number.
    bool operator==(const GLContextRef &) const = default;
};

inline constexpr GLContextRef NullGLContextRef{};

// The order of context maps. A reference is known by its first handle in the order window context,
// second handle, CGL handle (with the serial number), so a reference known by its window context alone
// finds the full reference of the same context. Comparing by that one handle keeps the order a strict
// weak ordering: the null reference is only itself, and references that lead with different handles
// are different contexts even when they share a later one (matching on any shared handle would make
// "same context" depend on which references a map already holds).
struct GLContextRefLess {
    bool operator()(const GLContextRef &a, const GLContextRef &b) const {
        const Key ka = KeyOf(a), kb = KeyOf(b);
        if (ka.rank != kb.rank)
            return ka.rank < kb.rank;
        return ka.handle != kb.handle ? ka.handle < kb.handle : a.mSerial < b.mSerial;
    }

private:
    struct Key {
        int rank;
        uintptr_t handle;
    };
    static Key KeyOf(const GLContextRef &r) {
        if (r.mNSContext)
            return {1, reinterpret_cast<uintptr_t>(r.mNSContext)};
        if (r.mOtherContext)
            return {2, reinterpret_cast<uintptr_t>(r.mOtherContext)};
        if (r.mCGLContext)
            return {3, reinterpret_cast<uintptr_t>(r.mCGLContext)};
        return {0, 0};
    }
};

// Neither is ordered before the other.
inline bool SameGLContext(const GLContextRef &a, const GLContextRef &b) {
    GLContextRefLess less;
    return !less(a, b) && !less(b, a);
}
