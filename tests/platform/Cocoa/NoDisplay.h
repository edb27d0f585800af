#pragma once
// Runs a test as if no display were there: DISPLAY and WAYLAND_DISPLAY are hidden for the scope.
#include <cstdlib>
#include <optional>
#include <string>

class NoDisplay {
public:
    NoDisplay() {
        Hide("DISPLAY", mDisplay);
        Hide("WAYLAND_DISPLAY", mWayland);
    }
    ~NoDisplay() {
        Restore("DISPLAY", mDisplay);
        Restore("WAYLAND_DISPLAY", mWayland);
    }
    NoDisplay(const NoDisplay &) = delete;
    NoDisplay &operator=(const NoDisplay &) = delete;

private:
    static void Hide(const char *name, std::optional<std::string> &saved) {
        if (const char *value = std::getenv(name))
            saved = value;
        unsetenv(name);
    }
    static void Restore(const char *name, const std::optional<std::string> &saved) {
        if (saved)
            setenv(name, saved->c_str(), 1);
    }

    std::optional<std::string> mDisplay;
    std::optional<std::string> mWayland;
};
