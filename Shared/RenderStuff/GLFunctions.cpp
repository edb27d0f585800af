/*
 * Owns the global table of GL entry points: it starts out holding stubs, is overlaid with
 * looked-up addresses once a context is current, and can be put back to stubs.
 */
#include "Shared/RenderStuff/GLFunctions.h"

#include "platform/Cocoa/OpenGLContext.h"

namespace {

GLFunctions MakeInert() {
    GLFunctions table{};
#define GL_FUNCTION_INERT(ret, name, params) GLInert::Set(table.name);
    GL_FUNCTION_LIST(GL_FUNCTION_INERT)
#undef GL_FUNCTION_INERT
    return table;
}

bool gLoaded = false;

template <typename F> void Fill(F &slot, const char *name) {
    // A failed lookup leaves the slot's stub in place, so the pointer stays callable.
    if (void *address = Cocoa::OpenGLContext::GetProcAddress(name))
        slot = reinterpret_cast<F>(address);
}

} // namespace

GLFunctions gGL = MakeInert();

bool LoadGLFunctions() {
    if (gLoaded)
        return true;
    // gLoaded stays false on this path, so a later call can try again.
    if (!Cocoa::OpenGLContext::Current())
        return false;
#define GL_FUNCTION_FILL(ret, name, params) Fill(gGL.name, "gl" #name);
    GL_FUNCTION_LIST(GL_FUNCTION_FILL)
#undef GL_FUNCTION_FILL
    gLoaded = true;
    return true;
}

void ResetGLFunctions() {
    gGL = MakeInert();
    gLoaded = false;
}

bool GLFunctionsLoaded() {
    return gLoaded;
}
