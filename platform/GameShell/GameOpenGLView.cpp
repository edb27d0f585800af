#include "platform/GameShell/GameOpenGLView.h"

#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

#include <atomic>

namespace {

// Window messages and their parameters as the engine reads them.
constexpr uint32_t kMove = 3;
constexpr uint32_t kSize = 5;
constexpr uint32_t kActivate = 6;
constexpr uint32_t kClose = 16;
constexpr uint32_t kActivateApp = 28;
constexpr uint32_t kKeyDown = 256;
constexpr uint32_t kKeyUp = 257;
constexpr uint32_t kMouseMove = 512;
constexpr uint32_t kLeftDown = 513;
constexpr uint32_t kLeftUp = 514;
constexpr uint32_t kLeftDoubleClick = 515;
constexpr uint32_t kRightDown = 516;
constexpr uint32_t kRightUp = 517;
constexpr uint32_t kMiddleDown = 519;
constexpr uint32_t kMiddleUp = 520;
constexpr uint32_t kMouseWheel = 522;
constexpr uint32_t kMouseLeave = 675;
// The previous-state bit of a key-down message: set for an auto-repeated key.
constexpr intptr_t kRepeatBit = intptr_t(1) << 30;

constexpr uint32_t kVirtualShift = 16;
constexpr uint32_t kVirtualControl = 17;
constexpr uint32_t kVirtualMenu = 18;

std::atomic<GameOpenGLView::MessagePoster> gPoster{nullptr};

// The modifier keys last reported down (bit 0 Control, 1 Shift, 2 Option); main thread only.
uint32_t gKnownModifiers = 0;

void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (GameOpenGLView::MessagePoster poster = gPoster.load())
        poster(message, wParam, lParam);
}

// y << 16 | x, negative coordinates raised to 0.
intptr_t PointParam(int32_t x, int32_t y) {
    const uint32_t ux = x < 0 ? 0u : static_cast<uint32_t>(x);
    const uint32_t uy = y < 0 ? 0u : static_cast<uint32_t>(y);
    return static_cast<intptr_t>((static_cast<uint64_t>(uy) << 16) | ux);
}

uint32_t ModifierBit(SDL_Keycode key) {
    switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 1;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 2;
    case SDLK_LALT:
    case SDLK_RALT:
        return 4;
    default:
        return 0;
    }
}

// Reports the modifier keys that changed since the last report, Control, Shift, then Option.
void PostModifiers(uint32_t modifiers) {
    static constexpr struct {
        uint32_t bit;
        uint32_t key;
    } kModifierKeys[] = {{1, kVirtualControl}, {2, kVirtualShift}, {4, kVirtualMenu}};
    const uint32_t changed = modifiers ^ gKnownModifiers;
    for (const auto &modifier : kModifierKeys)
        if (changed & modifier.bit)
            Post((modifiers & modifier.bit) ? kKeyDown : kKeyUp, modifier.key, 0);
    gKnownModifiers = modifiers;
}

uint32_t ModifiersOf(uint16_t mod) {
    return ((mod & KMOD_CTRL) ? 1u : 0u) | ((mod & KMOD_SHIFT) ? 2u : 0u) | ((mod & KMOD_ALT) ? 4u : 0u);
}

void PostKey(const SDL_KeyboardEvent &key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (const uint32_t bit = ModifierBit(key.keysym.sym)) {
        PostModifiers(down ? (gKnownModifiers | bit) : (gKnownModifiers & ~bit));
        return;
    }
    const uint32_t virtualKey = GameOpenGLView::virtualKeyForKeycode(key.keysym.sym);
    if (!virtualKey)
        return;
    PostModifiers(ModifiersOf(key.keysym.mod));
    Post(down ? kKeyDown : kKeyUp, virtualKey, down && key.repeat ? kRepeatBit : 0);
}

void PostButton(const SDL_MouseButtonEvent &button) {
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    uint32_t message;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        message = down ? (button.clicks == 2 ? kLeftDoubleClick : kLeftDown) : kLeftUp;
        break;
    case SDL_BUTTON_RIGHT:
        message = down ? kRightDown : kRightUp;
        break;
    case SDL_BUTTON_MIDDLE:
        message = down ? kMiddleDown : kMiddleUp;
        break;
    default:
        return;
    }
    Post(message, 0, PointParam(button.x, button.y));
}

void PostWindowEvent(const SDL_WindowEvent &window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Post(kActivateApp, 1, 0);
        Post(kActivate, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Post(kActivate, 0, 0);
        Post(kActivateApp, 0, 0);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        Post(kMouseLeave, 0, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        Post(kMove, 0, PointParam(window.data1, window.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Post(kSize, 0, PointParam(window.data1, window.data2));
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Post(kClose, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace

void GameOpenGLView::viewDidMoveToWindow(const Cocoa::Window *window) {
    mWindow = window;
    setCursorVisible(mCursorVisible);
}

void GameOpenGLView::setCursorVisible(bool visible) {
    mCursorVisible = visible;
    if (mWindow)
        mWindow->SetCursorShown(visible);
}

namespace {

struct CursorRequest {
    const uint8_t *rgba;
    int32_t width, height, hotSpotX, hotSpotY;
    SDL_Cursor *made;
    SDL_Cursor *old;
};

// Cursors are made, shown and freed on the main thread, which owns the display.
void MakeCursor(void *data) {
    auto &request = *static_cast<CursorRequest *>(data);
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(request.rgba), request.width,
                                                              request.height, 32, request.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    request.made = SDL_CreateColorCursor(surface, request.hotSpotX, request.hotSpotY);
    SDL_FreeSurface(surface);
    if (request.made)
        SDL_SetCursor(request.made);
    if (request.made && request.old)
        SDL_FreeCursor(request.old);
}

void FreeCursor(void *data) {
    if (SDL_GetCursor() == data)
        SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(static_cast<SDL_Cursor *>(data));
}

} // namespace

GameOpenGLView::~GameOpenGLView() {
    if (mCursor)
        Cocoa::EventLoop::PerformOnMainThread(&FreeCursor, mCursor);
}

bool GameOpenGLView::setCursorImage(const uint8_t *rgba, int32_t width, int32_t height, int32_t hotSpotX,
                                    int32_t hotSpotY) {
    if (!mWindow || !mWindow->IsOnScreen())
        return true;
    if (!rgba || width < 1 || height < 1)
        return false;
    CursorRequest request{rgba, width, height, hotSpotX, hotSpotY, nullptr, static_cast<SDL_Cursor *>(mCursor)};
    Cocoa::EventLoop::PerformOnMainThread(&MakeCursor, &request);
    if (!request.made)
        return false;
    mCursor = request.made;
    return true;
}

void GameOpenGLView::setMessagePoster(MessagePoster poster) {
    gPoster = poster;
}

uint32_t GameOpenGLView::virtualKeyForKeycode(int32_t keycode) {
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12)
        return 112 + static_cast<uint32_t>(keycode - SDLK_F1);
    if (keycode >= 'a' && keycode <= 'z')
        return static_cast<uint32_t>(keycode - 'a' + 'A');
    switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_UP:
        return 38;
    case SDLK_DOWN:
        return 40;
    case SDLK_LEFT:
        return 37;
    case SDLK_RIGHT:
        return 39;
    case SDLK_INSERT:
    case SDLK_HELP:
        return 45;
    case SDLK_DELETE:
        return 46;
    case SDLK_HOME:
        return 36;
    case SDLK_END:
        return 35;
    case SDLK_PAGEUP:
        return 33;
    case SDLK_PAGEDOWN:
        return 34;
    default:
        break;
    }
    // Other characters are their own codes (Tab, Escape, Space, digits); keys without a
    // character give none.
    if (keycode > 0 && keycode < 0x80)
        return static_cast<uint32_t>(keycode);
    return 0;
}

void GameOpenGLView::dispatchEvent(const SDL_Event &event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        Post(kMouseMove, 0, PointParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        PostButton(event.button);
        break;
    case SDL_MOUSEWHEEL: {
        const float delta =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
        const uint32_t steps = static_cast<uint32_t>(static_cast<int32_t>(delta * 120.0f));
        Post(kMouseWheel, static_cast<uintptr_t>(steps << 16), 0);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        PostKey(event.key);
        break;
    case SDL_WINDOWEVENT:
        PostWindowEvent(event.window);
        break;
    case SDL_QUIT:
        // The desktop asked the program to end (an interrupt, or the last window closed).
        Post(kClose, 0, 0);
        break;
    default:
        break;
    }
}
