#pragma once
// Where the world and the script functions reach the engine's game window: its client area, the
// cursor in client pixels, picking under a client pixel and its stored place. The engine fills the entries when it
// starts and clears them at shutdown; an empty entry answers "no window".
#include <cmath>
#include <cstdint>

class Agent;

struct GameWindowHooks {
    // The client area's width and height; false without a window.
    bool (*clientSize)(int32_t &width, int32_t &height) = nullptr;
    // The cursor in client pixels (outside the client area when the cursor is); false without a window.
    bool (*cursorClientPos)(int32_t &x, int32_t &y) = nullptr;
    // The agent under a client pixel: null without a window, while the window is not the active
    // one, or when nothing selectable is hit. Bit 0 of the mask: game-selectable objects only.
    Agent *(*pickAgentAt)(int32_t x, int32_t y, int32_t selectionMask) = nullptr;
    // Moves and sizes the window to the place its preferences keep, when that place is valid.
    void (*applyWindowPosition)() = nullptr;
    // Whether the mouse is away from the window: set when it leaves the window or play mode is
    // left, cleared when it moves inside, the window is activated or play mode is entered.
    bool (*mouseOutside)() = nullptr;
    // Moves the pointer to a client pixel.
    void (*setCursorClientPos)(int32_t x, int32_t y) = nullptr;
    // Confines the pointer to the window (true) or releases it.
    void (*confineCursor)(bool confine) = nullptr;
    // Confines the pointer to a rectangle of client pixels.
    void (*clipCursorToRect)(int32_t left, int32_t top, int32_t right, int32_t bottom) = nullptr;

    // Normalised window coordinates as client pixels, truncated toward zero; (0, 0) and false
    // without a window.
    static bool NormalizedToClient(float x, float y, int32_t &px, int32_t &py) {
        int32_t width = 0, height = 0;
        px = py = 0;
        if (!Get().clientSize || !Get().clientSize(width, height))
            return false;
        px = ToPixel(static_cast<float>(width) * x);
        py = ToPixel(static_cast<float>(height) * y);
        return true;
    }
    // Truncation toward zero that saturates far outside the window instead of overflowing.
    static int32_t ToPixel(float value) {
        constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
        if (std::isnan(value))
            return 0;
        return static_cast<int32_t>(std::fmax(-kLimit, std::fmin(kLimit, value)));
    }
    static bool CursorClientPos(int32_t &x, int32_t &y) {
        x = y = 0;
        return Get().cursorClientPos && Get().cursorClientPos(x, y);
    }
    static Agent *PickAgentAt(int32_t x, int32_t y, int32_t selectionMask) {
        return Get().pickAgentAt ? Get().pickAgentAt(x, y, selectionMask) : nullptr;
    }
    static void ApplyWindowPosition() {
        if (Get().applyWindowPosition)
            Get().applyWindowPosition();
    }
    static bool MouseOutside() { return Get().mouseOutside && Get().mouseOutside(); }
    static void SetCursorClientPos(int32_t x, int32_t y) {
        if (Get().setCursorClientPos)
            Get().setCursorClientPos(x, y);
    }
    static void ConfineCursor(bool confine) {
        if (Get().confineCursor)
            Get().confineCursor(confine);
    }
    static void ClipCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        if (Get().clipCursorToRect)
            Get().clipCursorToRect(left, top, right, bottom);
    }
    static bool HasWindow() {
        int32_t width = 0, height = 0;
        return Get().clientSize && Get().clientSize(width, height);
    }

    static GameWindowHooks &Get() {
        static GameWindowHooks hooks;
        return hooks;
    }
};
