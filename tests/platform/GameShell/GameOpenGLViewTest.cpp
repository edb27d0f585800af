#include "platform/GameShell/GameOpenGLView.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Message &) const = default;
};

std::vector<Message> gPosted;

std::vector<Message> Translate(const SDL_Event &event) {
    gPosted.clear();
    GameOpenGLView::setMessagePoster([](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        gPosted.push_back({message, wParam, lParam});
    });
    GameOpenGLView::dispatchEvent(event);
    GameOpenGLView::setMessagePoster(nullptr);
    return gPosted;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = 0, Uint8 repeat = 0) {
    SDL_Event event{};
    event.key.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

SDL_Event Window(Uint8 what, Sint32 a = 0, Sint32 b = 0) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.data1 = a;
    event.window.data2 = b;
    return event;
}

} // namespace

TEST(GameOpenGLView, PointerEventsBecomeMouseMessagesInViewCoordinates) {
    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = -4;
    EXPECT_EQ(Translate(motion), (std::vector<Message>{{512, 0, 30}})) << "negative coordinates become 0";

    SDL_Event button{};
    button.button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.clicks = 1;
    button.button.x = 5;
    button.button.y = 7;
    EXPECT_EQ(Translate(button), (std::vector<Message>{{513, 0, (7 << 16) | 5}}));
    button.button.clicks = 2;
    EXPECT_EQ(Translate(button), (std::vector<Message>{{515, 0, (7 << 16) | 5}}));
    button.button.type = SDL_MOUSEBUTTONUP;
    button.button.button = SDL_BUTTON_MIDDLE;
    EXPECT_EQ(Translate(button), (std::vector<Message>{{520, 0, (7 << 16) | 5}}));

    SDL_Event wheel{};
    wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.5f;
    EXPECT_EQ(Translate(wheel), (std::vector<Message>{{522, uintptr_t(180) << 16, 0}}));
    wheel.wheel.preciseY = -0.5f;
    EXPECT_EQ(Translate(wheel), (std::vector<Message>{{522, uintptr_t(uint32_t(-60) << 16), 0}}));
}

TEST(GameOpenGLView, KeysBecomeVirtualKeyMessagesAfterTheirModifiers) {
    EXPECT_EQ(Translate(Key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT)),
              (std::vector<Message>{{256, 16, 0}, {256, 'A', 0}}));
    EXPECT_EQ(Translate(Key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, 1)),
              (std::vector<Message>{{256, 'A', 1 << 30}}))
        << "a repeat carries the previous-state bit; Shift is known down already";
    EXPECT_EQ(Translate(Key(SDL_KEYUP, SDLK_LSHIFT)), (std::vector<Message>{{257, 16, 0}}));
    EXPECT_EQ(Translate(Key(SDL_KEYUP, SDLK_a)), (std::vector<Message>{{257, 'A', 0}}));
    EXPECT_EQ(Translate(Key(SDL_KEYDOWN, SDLK_F13)), (std::vector<Message>{})) << "no key message";

    const struct {
        SDL_Keycode key;
        uint32_t virtualKey;
    } keys[] = {{SDLK_RETURN, 13}, {SDLK_BACKSPACE, 8}, {SDLK_UP, 38},   {SDLK_LEFT, 37},   {SDLK_F1, 112},
                {SDLK_F12, 123},   {SDLK_DELETE, 46},   {SDLK_HOME, 36}, {SDLK_PAGEUP, 33}, {SDLK_ESCAPE, 27},
                {SDLK_SPACE, 32},  {SDLK_TAB, 9},       {SDLK_7, '7'},   {SDLK_z, 'Z'},     {SDLK_KP_5, 0}};
    for (const auto &k : keys)
        EXPECT_EQ(GameOpenGLView::virtualKeyForKeycode(k.key), k.virtualKey) << k.key;
}

TEST(GameOpenGLView, WindowEventsBecomeActivationMoveSizeLeaveAndClose) {
    EXPECT_EQ(Translate(Window(SDL_WINDOWEVENT_FOCUS_GAINED)), (std::vector<Message>{{28, 1, 0}, {6, 1, 0}}));
    EXPECT_EQ(Translate(Window(SDL_WINDOWEVENT_FOCUS_LOST)), (std::vector<Message>{{6, 0, 0}, {28, 0, 0}}));
    EXPECT_EQ(Translate(Window(SDL_WINDOWEVENT_LEAVE)), (std::vector<Message>{{675, 0, 0}}));
    EXPECT_EQ(Translate(Window(SDL_WINDOWEVENT_MOVED, 10, 20)),
              (std::vector<Message>{{3, 0, (20 << 16) | 10}}));
    EXPECT_EQ(Translate(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)),
              (std::vector<Message>{{5, 0, (600 << 16) | 800}}));
    EXPECT_EQ(Translate(Window(SDL_WINDOWEVENT_CLOSE)), (std::vector<Message>{{16, 0, 0}}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(Translate(quit), (std::vector<Message>{{16, 0, 0}}));
}
