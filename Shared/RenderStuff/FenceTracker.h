#pragma once
// Fences one GL object (a vertex-array range, a render texture, an updated texture) in every context
// that drew from it, so a writer can wait until each of those draws has finished. A context marked in
// use while it is current gets a sync object; waiting on a context without one finishes that context.
#include "Shared/RenderStuff/GLContextRef.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <map>

class FenceTracker {
public:
    FenceTracker() = default;
    ~FenceTracker();
    FenceTracker(const FenceTracker &) = delete;
    FenceTracker &operator=(const FenceTracker &) = delete;

    void SetObject(GLenum type, GLuint name);
    GLenum ObjectType() const { return mType; }
    GLuint ObjectName() const { return mName; }

    // A draw in the context may still read the object.
    void MarkInUse(const GLContextRef &ref);
    // The object's data has been handed to GL in the context.
    void MarkLoaded(const GLContextRef &ref);
    // False for a context not seen yet (which is then recorded with both marks clear).
    bool IsLoaded(const GLContextRef &ref);
    bool HasContext(const GLContextRef &ref) const;
    bool IsInUse(const GLContextRef &ref) const;
    // Drops the context; the number of entries removed (0 or 1).
    int32_t Forget(const GLContextRef &ref);

    // Waits until every context's use has finished.
    void Finish();
    // True when every context's use has finished; does not wait.
    bool Test();

private:
    struct Entry {
        bool inUse = false;
        bool loaded = false;
        GLsync fence = nullptr;
    };
    static void DropFence(Entry &entry);

    GLenum mType = 0;
    GLuint mName = 0;
    std::map<GLContextRef, Entry, GLContextRefLess> mContexts;
};
