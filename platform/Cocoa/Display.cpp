#include "platform/Cocoa/Display.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace Cocoa {
namespace {

bool EnvironmentNamesADisplay() {
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool StartVideo() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; });
    return started;
}

} // namespace

bool Display::Available() {
    // The environment is asked every time, so that a display that went away counts as none.
    return EnvironmentNamesADisplay() && StartVideo();
}

bool Display::Size(int32_t &width, int32_t &height) {
    if (!Available())
        return false;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

} // namespace Cocoa
