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

// Collects what the view posts while it lives.
class Recorder {
public:
    Recorder() {
        gPosted.clear();
        GameOpenGLView::setMessagePoster([](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            gPosted.push_back({message, wParam, lParam});
        });
    }
    ~Recorder() { GameOpenGLView::setMessagePoster(nullptr); }
    std::vector<Message> Take() {
        std::vector<Message> taken;
        taken.swap(gPosted);
        return taken;
    }
};

constexpr uint32_t kShift = GameOpenGLView::kShiftFlag;
constexpr uint32_t kControl = GameOpenGLView::kControlFlag;

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = 0) {
    SDL_Event event{};
    event.key.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

} // namespace

TEST(GameOpenGLView, KeysPostTheirCharacterThenTheChangedModifiersThenTheKey) {
    Recorder recorder;
    GameOpenGLView view;
    // Shift was not known down: its key-down comes with the letter's.
    view.handleKey('a', 'A', true, kShift);
    EXPECT_EQ(recorder.Take(), (std::vector<Message>{{258, 65, 0}, {256, 16, 0}, {256, 65, 0}}));
    view.handleKey('a', 'A', false, kShift);
    view.flagsChanged(0);
    EXPECT_EQ(recorder.Take(), (std::vector<Message>{{257, 65, 0}, {257, 16, 0}}));

    const struct {
        uint32_t plain, typed;
        std::vector<Message> posted;
    } keys[] = {
        {0xF728, 0xF728, {{256, 46, 0}}},               // forward Delete: no character
        {0xF710, 0xF710, {}},                           // F13: nothing at all
        {127, 127, {{258, 8, 0}, {256, 8, 0}}},         // Delete (backspace)
        {3, 3, {{258, 13, 0}, {256, 13, 0}}},           // keypad Enter
        {0xF70F, 0xF70F, {{256, 123, 0}}},              // F12
        {0xF746, 0xF746, {{256, 45, 0}}},               // Help is Insert
        {27, 27, {{258, 27, 0}, {256, 27, 0}}},         // Escape
        {'1', '!', {{258, '!', 0}, {256, '1', 0}}},     // the key's own character is the virtual key
        {'z', 0, {{256, 'Z', 0}}},                      // no character typed
    };
    for (const auto &k : keys) {
        view.handleKey(k.plain, k.typed, true, 0);
        EXPECT_EQ(recorder.Take(), k.posted) << std::hex << k.plain;
    }
}

TEST(GameOpenGLView, AKeyEventPairsItsCharactersWithinBothStrings) {
    Recorder recorder;
    GameOpenGLView view;
    // A dead key leaves the typed string shorter: the second key types nothing.
    view.keyDown(U"ab", U"A", kShift);
    EXPECT_EQ(recorder.Take(), (std::vector<Message>{{258, 'A', 0}, {256, 16, 0}, {256, 'A', 0}, {256, 'B', 0}}));
}

TEST(GameOpenGLView, DisplayKeyEventsTakeTheirTypedTextFromTheQueue) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    // The view reads the event that follows a key's own: what a display opened earlier in this
    // process left in the queue must go first.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Recorder recorder;
    GameOpenGLView view;
    view.handleEvent(Key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT));
    SDL_Event text{};
    text.text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "A", sizeof text.text.text);
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    view.handleEvent(Key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT));
    EXPECT_EQ(SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT), 0) << "the text was taken";
    view.handleEvent(Key(SDL_KEYUP, SDLK_a, KMOD_LSHIFT));
    view.handleEvent(Key(SDL_KEYUP, SDLK_LSHIFT, 0));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Message>{{256, 16, 0}, {258, 'A', 0}, {256, 'A', 0}, {257, 'A', 0}, {257, 16, 0}}));

    // Control with a letter types its control character (3, which reads as Enter); arrows and F13
    // type none.
    view.handleEvent(Key(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL));
    view.handleEvent(Key(SDL_KEYDOWN, SDLK_UP));
    view.handleEvent(Key(SDL_KEYDOWN, SDLK_F13));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Message>{{258, 13, 0}, {256, 17, 0}, {256, 'C', 0}, {257, 17, 0}, {256, 38, 0}}));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(GameOpenGLView, MouseButtonsAndTheWheel) {
    Recorder recorder;
    GameOpenGLView view;
    // Without a window the game has no focus: the pointer counts as at the view's centre, but a
    // button message carries the event's own point, raised to 0.
    view.mouseDown(5, -7, kControl);
    view.flagsChanged(0);
    view.mouseUp(6, 8);
    view.rightMouseDown(1, 2);
    EXPECT_EQ(recorder.Take(), (std::vector<Message>{{512, 0, 0},
                                                     {516, 0, 5},
                                                     {512, 0, 0},
                                                     {517, 0, (8 << 16) | 6},
                                                     {516, 0, (2 << 16) | 1}}))
        << "a Control-click is a right click until its release, even when Control goes first";
    view.mouseDown(3, 4, 0);
    view.mouseUp(3, 4);
    EXPECT_EQ(recorder.Take(),
              (std::vector<Message>{{512, 0, 0}, {513, 0, (4 << 16) | 3}, {512, 0, 0}, {514, 0, (4 << 16) | 3}}));

    view.scrollWheel(1.5f);
    view.scrollWheel(-0.5f);
    EXPECT_EQ(recorder.Take(),
              (std::vector<Message>{{522, uintptr_t(180) << 16, 0}, {522, uintptr_t(uint32_t(-60) << 16), 0}}));
}

TEST(GameOpenGLView, ModifierMasksAndDirectInputKeyCodes) {
    EXPECT_EQ(GameOpenGLView::convertModifiers(0x100000 | 0x40000 | 0x20000 | 0x80000), 15u);
    EXPECT_EQ(GameOpenGLView::convertModifiers(0x20000), 4u);
    const struct {
        uint32_t character;
        bool keypad;
        uint8_t code;
    } codes[] = {{'a', false, 30}, {'A', false, 30}, {'1', false, 2},  {'!', false, 2},   {' ', false, 57},
                 {'-', false, 12}, {'_', false, 12}, {9, false, 15},   {13, false, 28},   {27, false, 1},
                 {127, false, 14}, {8, false, 0},    {'0', false, 11}, {'0', true, 82},   {'7', true, 71},
                 {'a', true, 30},  {0xF70E, false, 87}, {0xF70F, false, 88}, {0xF704, false, 59},
                 {0xF70D, false, 68}, {0xF700, false, 200}, {0xF746, false, 210}, {0xF728, false, 211},
                 {0xF710, false, 0},  {0x00E9, false, 0}};
    for (const auto &c : codes)
        EXPECT_EQ(GameOpenGLView::DInputScanCodeFromUnicode(c.character, c.keypad), c.code)
            << std::hex << c.character << " keypad " << c.keypad;
}
