/*
 * Keeps one texture name usable in several GL contexts: EnsureInContext uploads on the first use
 * in a context and only updates on later ones, and the destructor walks the same list of contexts.
 */
#include "logo/Rendering/BasicTexture.h"

#include "logo/Rendering/GL.h"

#include <algorithm>

BasicTexture::~BasicTexture() {
    if (mName == 0)
        return;
    const GLContextRef previous = GetCurrentGLContext();
    for (const GLContextRef &context : mContexts) {
        EnsureGLContextCurrent(context);
        const GLuint name = mName;
        glDeleteTextures(1, &name);
    }
    mName = 0;
    EnsureGLContextCurrent(previous);
}

bool BasicTexture::GenName() {
    if (mName == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        mName = name;
    }
    return mName != 0;
}

void BasicTexture::Bind() const {
    glBindTexture(mTarget, mName);
}

bool BasicTexture::EnsureInContext(const GLContextRef &context, bool create) {
    if (std::find(mContexts.begin(), mContexts.end(), context) != mContexts.end()) {
        update(context);
        return true;
    }
    if (!create)
        return false;
    try {
        upload(context);
    } catch (...) {
        return false;
    }
    // Recorded only once upload has returned, so a context whose upload threw is tried again by
    // the next call with create set.
    mContexts.push_back(context);
    return true;
}
