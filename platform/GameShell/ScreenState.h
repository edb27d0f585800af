#pragma once
// One screen configuration of the game window: presentation and the size the game draws at.
#include <cstdint>

struct ScreenState {
    bool mFullscreen = false;
    int32_t mWide = 0;
    int32_t mHigh = 0;

    bool operator==(const ScreenState &) const = default;
};
