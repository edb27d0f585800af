/*
 * Pairs contexts in a map with a one-entry cache in front. The cache matches only fully equal
 * references, while the map also finds a differently filled reference to the same context.
 */
#include "Shared/RenderStuff/GLContextMap.h"

void GLContextMap::Set(const GLContextRef &key, const GLContextRef &value) {
    // Assigning to an existing entry would keep its old key, so it is erased to store the new
    // reference.
    mMap.erase(key);
    mMap.emplace(key, value);
    mCachedKey = key;
    mCachedValue = value;
    mCached = true;
}

GLContextRef GLContextMap::Lookup(const GLContextRef &key) {
    if (mCached && mCachedKey == key)
        return mCachedValue;
    auto found = mMap.find(key);
    if (found == mMap.end())
        return NullGLContextRef;
    mCachedKey = key;
    mCachedValue = found->second;
    mCached = true;
    return found->second;
}

bool GLContextMap::Has(const GLContextRef &key) {
    if (mCached && mCachedKey == key)
        return true;
    auto found = mMap.find(key);
    if (found == mMap.end())
        return false;
    mCachedKey = key;
    mCachedValue = found->second;
    mCached = true;
    return true;
}

void GLContextMap::Clear() {
    mMap.clear();
    mCached = false;
}
