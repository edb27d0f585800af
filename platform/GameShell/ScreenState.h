#pragma once
// One screen configuration of the game window, built from the Direct3D device's reset parameters and
// completed by the window object.
#include "platform/Cocoa/Display.h"

#include <cstdint>

struct ScreenState {
    // Full screen (the display switched to mFullMode) or windowed.
    bool mFullscreen = false;
    // Refresh rate wanted for full screen; 0 = any.
    int32_t mRefreshRate = 0;
    // Swap interval of the GL context: true = wait for the vertical retrace.
    bool mForceSync = false;
    // The game window's content size and the GL viewport.
    int32_t mWide = 0;
    int32_t mHigh = 0;
    // The size of the chosen full-screen display mode; -1 until chosen.
    int32_t mSWide = 0;
    int32_t mSHigh = 0;
    int32_t mColorBits = 0;
    // -1 = choose (24).
    int32_t mDepthBits = 0;
    int32_t mStencilBits = 0;
    // Multisample count; 0 = none.
    int32_t mAntiAlias = 0;
    // The display mode chosen for full screen; none for windowed.
    Cocoa::Display::Mode mFullMode;
    // An OpenGL renderer to require; 0 = any.
    int32_t mRendererID = 0;

    bool operator==(const ScreenState &) const = default;
};
