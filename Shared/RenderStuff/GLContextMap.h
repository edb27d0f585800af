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
    // Whether the key (or a reference of the same context) is in the map; a found key is kept at hand.
    bool Has(const GLContextRef &key);
    // Whether the key is the one kept at hand.
    bool IsCachedKey(const GLContextRef &key) const { return mCached && mCachedKey == key; }
    // The keys, in the context order.
    template <typename F> void ForEachKey(F &&visit) const {
        for (const auto &entry : mMap)
            visit(entry.first);
    }
    void Clear();
    size_t Size() const { return mMap.size(); }

private:
    std::map<GLContextRef, GLContextRef, GLContextRefLess> mMap;
    GLContextRef mCachedKey;
    GLContextRef mCachedValue;
    bool mCached = false;
};
