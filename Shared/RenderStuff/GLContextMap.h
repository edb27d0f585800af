#pragma once
// A map from one context to another (for example a context to the one whose GL objects it shares),
// in the context order, with the last pair set or found kept at hand.
#include "Shared/RenderStuff/GLContextRef.h"

#include <cstddef>
#include <map>

class GLContextMap {
public:
    // Replaces whatever the key (or a reference of the same context) mapped to.
    void Set(const GLContextRef &key, const GLContextRef &value);
    // The value of the key; NullGLContextRef when it has none.
    GLContextRef Lookup(const GLContextRef &key);
    void Clear();
    size_t Size() const { return mMap.size(); }

private:
    std::map<GLContextRef, GLContextRef, GLContextRefLess> mMap;
    GLContextRef mCachedKey;
    GLContextRef mCachedValue;
    bool mCached = false;
};
