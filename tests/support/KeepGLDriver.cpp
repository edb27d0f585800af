// Linked into every test program: the software GL driver is loaded at the program's start and never
// unloaded. Mesa unloads the driver when a program's last display closes, which frees the driver's
// thread-local storage; the leak checker's thread walk at exit then read that storage and crashed
// ("Tracer caught signal 11"). Loaded here first with RTLD_NODELETE, the driver (and the libraries it
// needs) stays whatever Mesa closes. A program without Mesa's GL, or a system without the driver,
// loads nothing.
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>

namespace {

// The driver's folder: the first of LIBGL_DRIVERS_PATH, which Mesa reads too, else "dri" beside
// Mesa's GLX library.
std::string GLDriverFolder() {
    if (const char *paths = std::getenv("LIBGL_DRIVERS_PATH"); paths && *paths) {
        const std::string list(paths);
        return list.substr(0, list.find(':'));
    }
    void *glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!glx)
        return {};
    std::string folder;
    char origin[4096] = {};
    if (dlinfo(glx, RTLD_DI_ORIGIN, origin) == 0)
        folder = std::string(origin) + "/dri";
    dlclose(glx);
    return folder;
}

// The handle is kept on purpose: the driver lives as long as the process.
const void *const kKeptGLDriver = [] {
    const std::string folder = GLDriverFolder();
    return folder.empty() ? nullptr
                          : dlopen((folder + "/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}();

} // namespace
