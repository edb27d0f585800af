/*
 * Turns SDL events into the window messages the engine reads and hands them to a poster function;
 * while none is set, they are dropped. handleEvent sorts the events. Keys become a character
 * first, with function keys in the range from 0xF700, and handleKey derives the typed-character
 * and virtual-key messages from it. Mouse motion goes through updateMouseTo, which settles
 * ownership, position and cursor under mMouseLock and posts after releasing it. Modifier keys are
 * posted by comparing the flags with the last ones reported, so they are kept from one event to
 * the next.
 */
#include "platform/GameShell/GameOpenGLView.h"

#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

#include <cmath>

namespace {

// Window messages as the engine reads them.
constexpr uint32_t kActivate = 6;
constexpr uint32_t kActivateApp = 28;
constexpr uint32_t kKeyDown = 256;
constexpr uint32_t kKeyUp = 257;
constexpr uint32_t kChar = 258;
constexpr uint32_t kMouseMove = 512;
constexpr uint32_t kLeftDown = 513;
constexpr uint32_t kLeftUp = 514;
constexpr uint32_t kRightDown = 516;
constexpr uint32_t kRightUp = 517;
constexpr uint32_t kMouseWheel = 522;

// The view's function-key characters.
constexpr uint32_t kUpArrow = 0xF700;
constexpr uint32_t kF1 = 0xF704;
constexpr uint32_t kInsert = 0xF727;
constexpr uint32_t kForwardDelete = 0xF728;
constexpr uint32_t kHome = 0xF729;
constexpr uint32_t kEnd = 0xF72B;
constexpr uint32_t kPageUp = 0xF72C;
constexpr uint32_t kPageDown = 0xF72D;
constexpr uint32_t kHelp = 0xF746;

// Serves two tests in handleKey: such a character types no text, and one still in this range after
// VirtualKey has no virtual key.
bool IsFunctionKey(uint32_t c) {
    return c >= 0xF700 && c <= 0xF7FF;
}

std::atomic<GameOpenGLView::MessagePoster> gPoster{nullptr};
std::atomic<bool> gApplicationActive{true};
// The view the mouse-watch timer re-evaluates; cleared when it goes.
std::atomic<GameOpenGLView *> gWatchedView{nullptr};

// y << 16 | x, negative coordinates raised to 0; x is not masked.
intptr_t PointParam(double x, double y) {
    // Fractions are cut: x 10.7 and y 20.2 give 20 * 65536 + 10 = 1310730.
    const uint32_t ux = x < 0.0 ? 0u : static_cast<uint32_t>(x);
    const uint32_t uy = y < 0.0 ? 0u : static_cast<uint32_t>(y);
    return static_cast<intptr_t>((uy << 16) | ux);
}

// The virtual key of a character without modifiers; a function-key character without one stays in
// the function-key range.
uint32_t VirtualKey(uint32_t c) {
    switch (c) {
    // characterOfKey gives 3 for the keypad's Enter, so both Enter keys report 13. It gives 127
    // for Backspace, which becomes 8 below.
    case 3:
        return 13;
    case 127:
        return 8;
    case 0xF700:
        return 38;
    case 0xF701:
        return 40;
    case 0xF702:
        return 37;
    case 0xF703:
        return 39;
    case kInsert:
    case kHelp:
        return 45;
    case kForwardDelete:
        return 46;
    case kHome:
        return 36;
    case kEnd:
        return 35;
    case kPageUp:
        return 33;
    case kPageDown:
        return 34;
    default:
        break;
    }
    // F1 to F12 become 112 to 123, so F5 (0xF708) gives 116. F13 and above pass through unchanged.
    if (c >= kF1 && c <= kF1 + 11)
        return 112 + (c - kF1);
    // A letter key is known by its capital: 'a' (97) gives 65, whether or not Shift is held.
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    return c;
}

// Decodes UTF-8 text into characters; a broken sequence gives U+FFFD.
std::u32string Decode(const char *text) {
    std::u32string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        uint32_t c = *p++;
        // The lead byte tells how many bytes follow. For C3 A9 it is one: C3 leaves 3, and 3 * 64
        // + 0x29 makes 0xE9. A byte from 0x80 to 0xBF cannot lead, so it becomes U+FFFD by itself.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && extra == 0) {
            out += U'\uFFFD';
            continue;
        }
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (; extra > 0; --extra) {
            // The byte that breaks the sequence is not consumed and is decoded next on its own.
            // The terminating NUL fails this test too, so a sequence cut short never reads past
            // the end of the text.
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        out += static_cast<char32_t>(c);
    }
    return out;
}

// DirectInput key codes of the characters below 128 on a US keyboard, without and with the keypad.
struct ScanTables {
    uint8_t plain[128] = {};
    uint8_t keypad[128] = {};
    ScanTables() {
        // The string lists a key's characters without and with Shift, and all of them get the same
        // code, since a scan code names the key and not the character.
        const auto set = [this](const char *characters, uint8_t code) {
            for (const char *c = characters; *c; ++c)
                plain[static_cast<unsigned char>(*c)] = code;
        };
        set("1!", 2), set("2@", 3), set("3#", 4), set("4$", 5), set("5%", 6), set("6^", 7), set("7&", 8);
        set("8*", 9), set("9(", 10), set("0)", 11), set("-_", 12), set("=+", 13);
        set("qQ", 16), set("wW", 17), set("eE", 18), set("rR", 19), set("tT", 20), set("yY", 21);
        set("uU", 22), set("iI", 23), set("oO", 24), set("pP", 25), set("[{", 26), set("]}", 27);
        set("aA", 30), set("sS", 31), set("dD", 32), set("fF", 33), set("gG", 34), set("hH", 35);
        set("jJ", 36), set("kK", 37), set("lL", 38), set(";:", 39), set("'\"", 40), set("`~", 41);
        set("\\|", 43), set("zZ", 44), set("xX", 45), set("cC", 46), set("vV", 47), set("bB", 48);
        set("nN", 49), set("mM", 50), set(",<", 51), set(".>", 52), set("/?", 53), set(" ", 57);
        plain[9] = 15;
        plain[13] = 28;
        plain[27] = 1;
        plain[127] = 14;
        // The keypad table differs only in its digits: '7' is 8 on the main row and 71 on the
        // keypad.
        for (int i = 0; i < 128; ++i)
            keypad[i] = plain[i];
        static const uint8_t kKeypadDigits[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        for (int digit = 0; digit < 10; ++digit)
            keypad['0' + digit] = kKeypadDigits[digit];
    }
};

} // namespace

void GameOpenGLView::setMessagePoster(MessagePoster poster) {
    gPoster = poster;
}

void GameOpenGLView::setApplicationActive(bool active) {
    gApplicationActive = active;
}

bool GameOpenGLView::applicationActive() {
    return gApplicationActive.load();
}

// The poster is loaded once, so the test and the call use the same function even if it is replaced
// in between.
void GameOpenGLView::post(uint32_t message, uintptr_t wParam, intptr_t lParam) const {
    if (MessagePoster poster = gPoster.load())
        poster(message, wParam, lParam);
}

GameOpenGLView::~GameOpenGLView() {
    GameOpenGLView *self = this;
    // Clears the pointer only if it still names this view; another view may have taken its place.
    gWatchedView.compare_exchange_strong(self, nullptr);
}

void GameOpenGLView::viewDidMoveToWindow(Cocoa::Window *window) {
    mWindow = window;
    {
        // The block ends before setCursorVisible, because updateMouseTo takes this same mutex,
        // which must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mMouseLock);
        mHardwareMouse = true;
        mBigMouse = true;
        mOwnMouse = false;
        mSystemMouseVisible = true;
        // With no modifiers known, the next key event posts a key-down again for each of Control,
        // Shift and Option that is held.
        mWinMsgKnownModifierKeys = 0;
    }
    mThreadNotRendering = false;
    // One timer for the life of the view, however often it moves into a window.
    if (!mWatchTimer && window && window->IsOnScreen()) {
        mWatchTimer = true;
        gWatchedView = this;
        // The callback captures nothing and goes through gWatchedView, so a timer that fires after
        // the view is gone finds null and does nothing.
        Cocoa::EventLoop::AddTimer(1000, [](void *) {
            if (GameOpenGLView *view = gWatchedView.load())
                view->watchMouse();
        }, nullptr);
    }
    setCursorVisible(mWantVisible);
}

void GameOpenGLView::setCursorVisible(bool visible) {
    mWantVisible = visible;
    // Forced, so that while the view owns the mouse the window is told again even if the recorded
    // cursor state already matches.
    updateMouseTo(mLastX, mLastY, false, true);
}

void GameOpenGLView::watchMouse() {
    if (!mWindow)
        return;
    const Cocoa::Point mouse = mWindow->MouseLocation();
    // Flips the vertical axis to count from the top: in a frame 600 high, a y of 100 becomes 500.
    updateMouseTo(mouse.x, mWindow->FrameHeight() - mouse.y, false, true);
}

// Three cases, all needing a window for the first two: with focus and inside, the position stands;
// with focus and within 32 units of the edge, it is pulled to the edge; otherwise the view gives
// up the mouse and reports the middle of the content. The unnamed parameter has no effect.
void GameOpenGLView::updateMouseTo(double x, double y, bool, bool forceVisible) {
    {
        std::lock_guard<std::mutex> lock(mMouseLock);
        mOwnMouse = false;
        int32_t width = 0, height = 0;
        if (mWindow)
            mWindow->ContentSize(width, height);
        const bool focus = mWindow && mWindow->IsKey() && applicationActive();
        const bool inside = x >= 0.0 && y >= 0.0 && x < width && y < height;
        const bool near = x >= -32.0 && y >= -32.0 && x < width + 32.0 && y < height + 32.0;
        if (focus && inside) {
            mOwnMouse = true;
        } else if (focus && near) {
            // In a content width of 800, an x of 810 becomes 799 and one of -5 becomes 0.
            x = std::fmin(std::fmax(x, 0.0), width - 1.0);
            y = std::fmin(std::fmax(y, 0.0), height - 1.0);
            mOwnMouse = true;
        } else {
            // For a content of 800 by 600 this is 400, 300. Without a window both sizes are 0, and
            // so is the position.
            x = width / 2.0;
            y = height / 2.0;
        }
        applyCursor(forceVisible);
    }
    // Posted outside the block, so the poster runs without mMouseLock held and may call back into
    // the view.
    post(kMouseMove, 0, PointParam(x, y));
}

// Runs with mMouseLock held by updateMouseTo. Despite its name, forceVisible does not show the
// cursor: it repeats the call to the window when the state has not changed. While the view does
// not own the mouse, a hidden system cursor is given back.
void GameOpenGLView::applyCursor(bool forceVisible) {
    if (!mWindow)
        return;
    if (mOwnMouse) {
        const bool show = mHardwareMouse && mWantVisible;
        if (show != mSystemMouseVisible || forceVisible) {
            mSystemMouseVisible = show;
            mWindow->SetCursorShown(show);
        }
    } else if (!mSystemMouseVisible) {
        mSystemMouseVisible = true;
        mWindow->SetCursorShown(true);
    }
}

void GameOpenGLView::mouseMoved(double x, double y) {
    updateMouseTo(x, y, false, false);
}

void GameOpenGLView::mouseDown(double x, double y, uint32_t modifierFlags) {
    // The move is posted first, so the engine hears of the position before the button.
    updateMouseTo(x, y, true, true);
    // Control with the left button counts as a right click. The choice is remembered because
    // Control may be let go before the button, and mouseUp must post the matching release.
    mWasRightClick = (modifierFlags & kControlFlag) != 0;
    post(mWasRightClick ? kRightDown : kLeftDown, 0, PointParam(x, y));
}

void GameOpenGLView::mouseUp(double x, double y) {
    updateMouseTo(x, y, true, true);
    post(mWasRightClick ? kRightUp : kLeftUp, 0, PointParam(x, y));
    mWasRightClick = false;
}

void GameOpenGLView::rightMouseDown(double x, double y) {
    post(kRightDown, 0, PointParam(x, y));
}

void GameOpenGLView::rightMouseUp(double x, double y) {
    post(kRightUp, 0, PointParam(x, y));
}

void GameOpenGLView::scrollWheel(float deltaY) {
    // One wheel step is 120, carried in the upper 16 bits. A delta of 1 gives 0x00780000; a delta
    // of -1 gives 0xFF880000, whose upper half reads as -120 when taken as signed. Half a step
    // gives 60.
    const int32_t steps = static_cast<int32_t>(deltaY * 120.0f);
    post(kMouseWheel, static_cast<uintptr_t>(static_cast<uint32_t>(steps) << 16), 0);
}

void GameOpenGLView::keyDown(const std::u32string &charactersIgnoringModifiers, const std::u32string &characters,
                             uint32_t modifierFlags) {
    // A character typed by a dead key may leave the text with modifiers shorter: it has none there.
    for (size_t i = 0; i < charactersIgnoringModifiers.size(); ++i)
        handleKey(charactersIgnoringModifiers[i], i < characters.size() ? characters[i] : 0, true, modifierFlags);
}

void GameOpenGLView::keyUp(const std::u32string &charactersIgnoringModifiers, const std::u32string &characters,
                           uint32_t modifierFlags) {
    for (size_t i = 0; i < charactersIgnoringModifiers.size(); ++i)
        handleKey(charactersIgnoringModifiers[i], i < characters.size() ? characters[i] : 0, false, modifierFlags);
}

// A key press can post two messages, the typed character first and then the virtual key; a release
// posts only the latter. The result is true in every case.
bool GameOpenGLView::handleKey(uint32_t character, uint32_t characterWithModifiers, bool down,
                               uint32_t modifierFlags) {
    if (down && characterWithModifiers != 0 && !IsFunctionKey(characterWithModifiers)) {
        // The same two exceptions as in VirtualKey: 3 types a carriage return and 127 a backspace.
        // Other characters keep their lower 16 bits.
        const uint32_t typed = characterWithModifiers == 3     ? 13
                               : characterWithModifiers == 127 ? 8
                                                               : (characterWithModifiers & 0xFFFF);
        post(kChar, typed, 0);
    }
    const uint32_t virtualKey = VirtualKey(character);
    // Modifier changes go out before the key, so the engine already knows of a held Shift when the
    // key arrives. A key without a virtual key, such as F13, posts neither here.
    if (!IsFunctionKey(virtualKey)) {
        addWindowMessageForModifiers(modifierFlags);
        post(down ? kKeyDown : kKeyUp, virtualKey, 0);
    }
    return true;
}

void GameOpenGLView::flagsChanged(uint32_t modifierFlags) {
    addWindowMessageForModifiers(modifierFlags);
}

void GameOpenGLView::addWindowMessageForModifiers(uint32_t modifierFlags) {
    static constexpr struct {
        uint32_t flag;
        uint32_t key;
    } kModifierKeys[] = {{kControlFlag, 17}, {kShiftFlag, 16}, {kOptionFlag, 18}};
    // Only the bits that differ are set. Going from Shift to Shift with Control leaves Control's
    // bit, so a single key-down of 17 is posted.
    const uint32_t changed = modifierFlags ^ mWinMsgKnownModifierKeys;
    for (const auto &modifier : kModifierKeys)
        if (changed & modifier.flag)
            post((modifierFlags & modifier.flag) ? kKeyDown : kKeyUp, modifier.key, 0);
    // Keeps all the flags, Command too, although Command has no message of its own.
    mWinMsgKnownModifierKeys = modifierFlags;
}

// Packs the flags into four bits: Control with Shift gives 2 + 4 = 6.
uint32_t GameOpenGLView::convertModifiers(uint32_t modifierFlags) {
    return ((modifierFlags & kCommandFlag) ? 1u : 0u) | ((modifierFlags & kControlFlag) ? 2u : 0u) |
           ((modifierFlags & kShiftFlag) ? 4u : 0u) | ((modifierFlags & kOptionFlag) ? 8u : 0u);
}

// SDL's masks used here cover the left and the right key, so either one sets the flag.
uint32_t GameOpenGLView::modifierFlagsOf(uint16_t sdlModifiers) {
    return ((sdlModifiers & KMOD_SHIFT) ? kShiftFlag : 0u) | ((sdlModifiers & KMOD_CTRL) ? kControlFlag : 0u) |
           ((sdlModifiers & KMOD_ALT) ? kOptionFlag : 0u) | ((sdlModifiers & KMOD_GUI) ? kCommandFlag : 0u);
}

// Gives the key's character without regard to modifiers, or 0 for a key that has none, which
// handleEvent then treats as a mere modifier change.
uint32_t GameOpenGLView::characterOfKey(const SDL_KeyboardEvent &key) {
    const SDL_Keycode sym = key.keysym.sym;
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return kF1 + static_cast<uint32_t>(sym - SDLK_F1);
    // SDL's codes for F13 to F24 do not follow those of F12, so they need their own range; F13
    // becomes 0xF710.
    if (sym >= SDLK_F13 && sym <= SDLK_F24)
        return kF1 + 12 + static_cast<uint32_t>(sym - SDLK_F13);
    // SDL places the keypad's 0 after its 9, so 0 has its own case below.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return '1' + static_cast<uint32_t>(sym - SDLK_KP_1);
    switch (sym) {
    case SDLK_UP:
        return kUpArrow;
    case SDLK_DOWN:
        return kUpArrow + 1;
    case SDLK_LEFT:
        return kUpArrow + 2;
    case SDLK_RIGHT:
        return kUpArrow + 3;
    case SDLK_INSERT:
        return kInsert;
    case SDLK_HELP:
        return kHelp;
    // SDL's code for Delete is 127, the character used here for Backspace. It must be caught in
    // this switch, before the printable range below would return it unchanged.
    case SDLK_DELETE:
        return kForwardDelete;
    case SDLK_HOME:
        return kHome;
    case SDLK_END:
        return kEnd;
    case SDLK_PAGEUP:
        return kPageUp;
    case SDLK_PAGEDOWN:
        return kPageDown;
    case SDLK_BACKSPACE:
        return 127;
    case SDLK_RETURN:
        return 13;
    case SDLK_KP_ENTER:
        return 3;
    case SDLK_KP_0:
        return '0';
    default:
        break;
    }
    // Keys of printable characters (unshifted) and Tab, Escape; keys without a character give 0.
    if (sym > 0 && sym < 0x80)
        return static_cast<uint32_t>(sym);
    return 0;
}

void GameOpenGLView::handleEvent(const SDL_Event &event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        mouseMoved(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        if (event.button.button == SDL_BUTTON_LEFT) {
            if (down)
                mouseDown(event.button.x, event.button.y, modifierFlagsOf(static_cast<uint16_t>(SDL_GetModState())));
            else
                mouseUp(event.button.x, event.button.y);
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            if (down)
                rightMouseDown(event.button.x, event.button.y);
            else
                rightMouseUp(event.button.x, event.button.y);
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        // SDL reports a flipped wheel with its sign reversed, so it is turned back and the engine
        // sees one direction convention.
        scrollWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint32_t flags = modifierFlagsOf(event.key.keysym.mod);
        const uint32_t character = characterOfKey(event.key);
        if (character == 0) {
            // Modifier keys (and keys without a character) only change the modifier state.
            flagsChanged(flags);
            break;
        }
        const std::u32string plain(1, static_cast<char32_t>(character));
        if (event.type == SDL_KEYUP) {
            keyUp(plain, plain, flags);
            break;
        }
        // The text a key typed follows its key event in the queue.
        std::u32string typed;
        SDL_Event text;
        // The first call looks at the very next event of whatever type, without removing it; the
        // second removes it only if it is text. Searching the queue for text directly could take
        // what a later key typed.
        if (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            text.type == SDL_TEXTINPUT &&
            SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
            typed = Decode(text.text.text);
        if (typed.empty()) {
            // Keys that type no text: control characters stand for themselves; Control with a
            // letter types its control character.
            uint32_t c = character;
            // Keeps the low five bits: 'a' (97) becomes 1.
            if ((flags & kControlFlag) && c >= 'a' && c <= 'z')
                c &= 0x1F;
            typed.assign(1, static_cast<char32_t>(c));
        }
        keyDown(plain, typed, flags);
        break;
    }
    case SDL_WINDOWEVENT:
        // On gaining focus the application message precedes the window's; on losing it the order
        // is reversed.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            post(kActivateApp, 1, 0);
            post(kActivate, 1, 0);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            post(kActivate, 0, 0);
            post(kActivateApp, 0, 0);
        }
        break;
    default:
        break;
    }
}

uint8_t GameOpenGLView::DInputScanCodeFromUnicode(uint32_t character, bool wasNumPad) {
    // Built on the first call and shared by later ones; C++ makes this initialization happen once
    // even with several threads.
    static const ScanTables tables;
    // Both tables have 128 entries, so this test is also their bounds check. Characters without a
    // key in them give 0, and wasNumPad matters only for digits.
    if (character < 128)
        return wasNumPad ? tables.keypad[character] : tables.plain[character];
    switch (character) {
    case 0xF700:
        return 200;
    case 0xF701:
        return 208;
    case 0xF702:
        return 203;
    case 0xF703:
        return 205;
    case kInsert:
    case kHelp:
        return 210;
    case kForwardDelete:
        return 211;
    case kHome:
        return 199;
    case kEnd:
        return 207;
    case kPageUp:
        return 201;
    case kPageDown:
        return 209;
    default:
        break;
    }
    // F1 to F10 run from 59 to 68, so F5 gives 63. F11 and F12 lie outside that run and are
    // handled one by one.
    if (character >= kF1 && character < kF1 + 10)
        return static_cast<uint8_t>(59 + (character - kF1));
    if (character == kF1 + 10)
        return 87;
    if (character == kF1 + 11)
        return 88;
    return 0;
}
