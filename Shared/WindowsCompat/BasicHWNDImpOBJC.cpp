/*
 * Owns the game's window, view and GL context and moves them between windowed and full-screen
 * states. openOnAdapter fills a ScreenState, prepareScreenStateForUse completes it with a display
 * mode and looks for a pixel format the display offers, and resetToState applies it, either
 * building the window and context or altering those that exist. Calls that change the window run
 * on the main thread, and resets hold the app lock. The object made last is kept in gCurrent,
 * which the free functions at the end use to reach it.
 */
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/TovikExceptions.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "platform/Cocoa/PixelFormat.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/Cocoa/Window.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "platform/GameShell/GameThread.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

constinit LogChannel gBasicHWNDImpOBJCLog("code", "GameWindowWrapper", LogChannel::kError);

std::atomic<BasicHWNDImpOBJC *> gCurrent{nullptr};
// The desktop before any mode switch, recorded at the first reset.
struct {
    int32_t x = 0, y = 0, width = 0, height = 0;
} gDesktop;
// Set when a context had to be made without sharing.
std::atomic<bool> gContextRecreated{false};
// The context the window layer made first and shares with later ones; cleared when it is released.
Cocoa::OpenGLContext *gMainContext = nullptr;

// Window work runs on the main thread, which owns the display.
template <class Work> void OnMainThread(Work &&work) {
    // The lambda captures nothing, so it converts to a plain function pointer, and the work
    // travels as an address. That address points into the caller's frame, so this relies on the
    // call returning only after the work has run; callers also read results right after it.
    Cocoa::EventLoop::PerformOnMainThread([](void *context) { (*static_cast<Work *>(context))(); }, &work);
}

uint32_t DisplayOrMain(uint32_t display) {
    return display ? display : Cocoa::Display::Main();
}

// Where the window goes so that it comes out centred on the screen bounds.
void CenterOnScreen(Cocoa::Window &window, const char *line) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    GetScreenBounds(x, y, width, height);
    int32_t frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    window.FrameRect(frameX, frameY, frameWidth, frameHeight);
    // The whole frame is centred, borders included: on a screen 1920 wide starting at 0, a frame
    // 800 wide goes to 0 + 960 - 400 = 560.
    const double left = x + width / 2.0 - frameWidth / 2.0;
    const double top = y + height / 2.0 - frameHeight / 2.0;
    if (line) {
        char text[160];
        std::snprintf(text, sizeof text, "%s Calculated: %f,%f; %f,%f", line, left, top,
                      static_cast<double>(frameWidth), static_cast<double>(frameHeight));
        SystemLog::Write(SystemLog::kDebug, text);
    }
    OnMainThread([&] { window.SetFrameOrigin(static_cast<int32_t>(left), static_cast<int32_t>(top)); });
}

} // namespace

BasicHWNDImpOBJC *BasicHWNDImpOBJC::initWith(int32_t width, int32_t height, const char *name) {
    BasicHWNDImpOBJC *object = new (std::nothrow) BasicHWNDImpOBJC;
    if (!object)
        return nullptr;
    object->mWidth = width;
    object->mHeight = height;
    object->mName = name ? name : "";
    // The view exists from the start, so that the cursor the game asks for before the first reset
    // holds once the window is there.
    object->theView = new (std::nothrow) GameOpenGLView;
    if (!object->theView) {
        object->release();
        return nullptr;
    }
    SetPausedDrawingView(object->theView);
    // Until the first reset the game's size is the one asked for (the display-size queries answer it).
    object->now.mWide = width;
    object->now.mHigh = height;
    // Published last, so the free functions do not find a half-filled object.
    gCurrent = object;
    return object;
}

BasicHWNDImpOBJC::~BasicHWNDImpOBJC() {
    BasicHWNDImpOBJC *self = this;
    // Clears gCurrent only if it still names this object; a newer one stays current. The local
    // copy is needed because a failed exchange writes the found value into it.
    gCurrent.compare_exchange_strong(self, nullptr);
    DestroyPresentation();
    if (theView) {
        // The shared pointer to the view is cleared before the view is deleted, so it does not
        // dangle.
        SetPausedDrawingView(nullptr);
        delete theView;
    }
}

void BasicHWNDImpOBJC::openOnAdapter(uint32_t adapterDisplay, float width, float height, int32_t depth,
                                     bool fullscreen, int32_t rate, bool sync, int32_t fsaa) {
    ScreenState state;
    state.mFullscreen = fullscreen;
    state.mWide = static_cast<int32_t>(width);
    state.mHigh = static_cast<int32_t>(height);
    // -1 marks a value still to be decided: a depth of -1 becomes 24 in prepareScreenStateForUse,
    // while the two sizes are replaced by those of the display mode in full screen alone.
    state.mSWide = -1;
    state.mSHigh = -1;
    state.mColorBits = depth;
    state.mDepthBits = -1;
    state.mAntiAlias = fsaa;
    state.mRefreshRate = rate;
    state.mForceSync = sync;
    // A state that could not be prepared leaves the present window and state as they are.
    if (prepareScreenStateForUse(state, adapterDisplay))
        resetToState(state, adapterDisplay);
}

void BasicHWNDImpOBJC::openOnAdapter(uint32_t adapterDisplay, float width, float height, int32_t depth,
                                     bool fullscreen) {
    openOnAdapter(adapterDisplay, width, height, depth, fullscreen, 0, true, 0);
}

// Completes the state in place, so the caller must pass the same object on to resetToState. An
// exception, such as the one for a missing display mode or for a windowed size with a zero side,
// is logged and answered with false. Running out of pixel formats is not reported here:
// makeToState tries again and throws if it gets none.
bool BasicHWNDImpOBJC::prepareScreenStateForUse(ScreenState &state, uint32_t forDisplay) {
    const uint32_t target = DisplayOrMain(forDisplay);
    try {
        if (state.mFullscreen) {
            state.mFullMode = Cocoa::Display::Mode();
            // A refresh rate is a wish: if no mode is found with it, the search below runs again
            // without one. A rate of 0 goes straight to that second search.
            if (state.mRefreshRate != 0)
                state.mFullMode = Cocoa::Display::BestMode(target, state.mColorBits, state.mWide, state.mHigh,
                                                           static_cast<double>(state.mRefreshRate));
            if (!state.mFullMode.IsSet())
                state.mFullMode = Cocoa::Display::BestMode(target, state.mColorBits, state.mWide, state.mHigh);
            if (!state.mFullMode.IsSet())
                throw Tovik::osExcept("Cannot find a fullscreen display mode!", 0, "GameWindowWrapper", 245);
            // The mode's size is kept apart from mWide and mHigh, which stay as the game asked for
            // them.
            state.mSWide = state.mFullMode.width;
            state.mSHigh = state.mFullMode.height;
            state.mColorBits = state.mFullMode.bitsPerPixel;
        } else {
            if (state.mWide == 0 || state.mHigh == 0)
                throw std::invalid_argument("a windowed screen state needs a width and a height");
            Cocoa::Display::Mode current;
            // A window takes the display's present colour depth; if that cannot be read, the
            // requested depth stays.
            if (Cocoa::Display::CurrentMode(target, current))
                state.mColorBits = current.bitsPerPixel;
        }
    } catch (const std::exception &error) {
        gBasicHWNDImpOBJCLog.WriteException("ERROR", error);
        return false;
    }
    if (state.mDepthBits == -1)
        state.mDepthBits = 24;

    // The first format the display has ends the search; every change stays in the state.
    const auto found = [&state] { return createPixelFormatForState(state, 0, true) != nullptr; };
    if (found())
        return true;
    // Antialiasing is given up first: a request for 8 samples is tried as 8, 4, 2 and 0.
    if (state.mAntiAlias != 0)
        for (const int32_t samples : {4, 2, 0}) {
            state.mAntiAlias = samples;
            if (found())
                return true;
        }
    // The fallbacks add up: antialiasing is already 0 when the stencil buffer goes, and both are
    // gone when the depth falls from 24 to 16 and then to 0.
    state.mStencilBits = 0;
    if (found())
        return true;
    if (state.mDepthBits != 0)
        for (const int32_t bits : {16, 0}) {
            state.mDepthBits = bits;
            if (found())
                return true;
        }
    return true;
}

std::unique_ptr<Cocoa::PixelFormat> BasicHWNDImpOBJC::createPixelFormatForState(const ScreenState &state,
                                                                                uint32_t forDisplay,
                                                                                bool doubleBuffered) {
    Cocoa::PixelFormat::Attributes attributes;
    attributes.colorBits = state.mColorBits;
    attributes.depthBits = state.mDepthBits;
    attributes.stencilBits = state.mStencilBits;
    attributes.samples = state.mAntiAlias;
    attributes.doubleBuffer = doubleBuffered;
    attributes.rendererID = state.mRendererID;
    attributes.display = forDisplay;
    // The result is null when no format fits; both callers test for it.
    return Cocoa::PixelFormat::Create(attributes);
}

void BasicHWNDImpOBJC::prepareForReset() {
    gBasicHWNDImpOBJCLog.Info("prepareForReset start");
    // resetToState calls this with the app lock already held, so the lock must allow nesting by
    // one thread.
    LockAppLock();
    gBasicHWNDImpOBJCLog.Info("prepareForReset stuff");
    // Reads now for the old state, so this has to run before now is overwritten; otherwise a
    // switched display would not be given its mode back.
    if (Cocoa::Window *gameWindow = window)
        OnMainThread([gameWindow, fullscreen = now.mFullscreen] {
            gameWindow->OrderOut();
            // Leaving full screen gives the display its mode back.
            if (fullscreen)
                gameWindow->LeaveFullscreen();
        });
    gBasicHWNDImpOBJCLog.Info("prepareForReset ending");
    UnlockAppLock();
}

// Applies a prepared state. The old window is hidden and full screen left first, then the window
// is built or altered, and only then does the display switch modes. Standard exceptions from these
// later steps are logged and not passed on, so the caller gets no sign of failure from the call
// itself.
void BasicHWNDImpOBJC::resetToState(const ScreenState &state, uint32_t forDisplay) {
    bool captured = now.mFullscreen;
    LockAppLock();
    const uint32_t target = DisplayOrMain(forDisplay);
    // The desktop has to be measured before the first mode switch, because GetScreenBounds later
    // corrects the full-screen bounds against it.
    if (firstTimeEver)
        Cocoa::Display::Bounds(target, gDesktop.x, gDesktop.y, gDesktop.width, gDesktop.height);
    prepareForReset();
    captured = false;
    if (window) {
        // The window manager's frame is the parent window: it goes with the game window.
        gBasicHWNDImpOBJCLog.Info("Order out parent...");
        gBasicHWNDImpOBJCLog.Info("Disasociate parent...");
        gBasicHWNDImpOBJCLog.Info("Order out window...");
    }
    // Set before the window is made or altered, because CenterOnScreen reads now and display
    // through GetScreenBounds.
    now = state;
    display = target;
    try {
        if (window && theView && context)
            changeToState(state, target);
        else
            makeToState(state, target);
        if (state.mFullscreen && window && window->IsOnScreen()) {
            gBasicHWNDImpOBJCLog.Info("Capture displays...");
            // Set before the switch is tried, so that the handler below leaves full screen even
            // when the switch fails.
            captured = true;
            gBasicHWNDImpOBJCLog.Info("switching modes...");
            bool switched = false;
            OnMainThread([&] {
                // The outcome is carried out in a local and tested afterwards, so the exception is
                // thrown on this thread, inside the try block.
                switched = window->EnterFullscreen(state.mFullMode.width, state.mFullMode.height,
                                                   state.mFullMode.refreshRate);
            });
            if (!switched)
                throw Tovik::osExcept("Unable to change inDisplay mode.", -1, "GameWindowWrapper", 462);
            if (theView)
                theView->resetSystemCursorFlagTo(true);
            GameThreadSleep(2000);
        }
    } catch (const std::exception &error) {
        gBasicHWNDImpOBJCLog.WriteException("ERROR", error);
        if (captured && window)
            OnMainThread([this] { window->LeaveFullscreen(); });
        // No guard object holds the lock, so each way out after this point has to release it by
        // hand.
        UnlockAppLock();
        return;
    }

    gBasicHWNDImpOBJCLog.Info("make visible...");
    if (window)
        OnMainThread([this] { window->OrderFront(); });
    // The swap interval is set only if the context could be made current on this thread; the reset
    // of the drawing state below keeps the same condition.
    if (context && context->MakeCurrent())
        context->SetSwapInterval(now.mForceSync ? 1 : 0);
    if (!mWaitPanel)
        createWaitPanel();
    firstTimeEver = false;

    gBasicHWNDImpOBJCLog.Info("gl reset...");
    if (context && context->MakeCurrent())
        context->ResetDrawingState(now.mWide, now.mHigh, now.mAntiAlias != 0, now.mDepthBits != 0,
                                   now.mStencilBits != 0);
    gBasicHWNDImpOBJCLog.Info("done.");
    UnlockAppLock();
}

// Builds the window and context, and the view if there is none. Failures are thrown and caught in
// resetToState. The pixel format is made first, so that a missing format fails before a window
// exists.
void BasicHWNDImpOBJC::makeToState(const ScreenState &state, uint32_t forDisplay) {
    Cocoa::OpenGLContext *share = gMainContext;
    std::unique_ptr<Cocoa::PixelFormat> format = createPixelFormatForState(state, forDisplay, true);
    if (!format)
        throw Tovik::osExcept("Unable to find a pixel format matching these specifications.", -1,
                              "GameWindowWrapper", 659);
    if (!theView) {
        theView = new (std::nothrow) GameOpenGLView;
        if (!theView)
            throw Tovik::osExcept("Unable to create the theView view.", -1, "GameWindowWrapper", 702);
        SetPausedDrawingView(theView);
    }
    gBasicHWNDImpOBJCLog.Info("creating parent...");
    const std::string title = Bundle::LocalizedString("GameWrapper", "windTitle", mName.empty() ? "windTitle" : mName);
    gBasicHWNDImpOBJCLog.Info("creating window...");
    bool unshared = false;
    // Nothing is thrown inside the work: it records its results in members and in unshared, and
    // the checks after it throw on the calling thread.
    OnMainThread([&] {
        window = new (std::nothrow) Cocoa::Window(state.mWide, state.mHigh, title, true, format.get());
        if (!window || !window->IsOnScreen())
            return;
        // The stored pointer is used only while its context is still live, since sharing with a
        // deleted one would be invalid.
        if (share && Cocoa::OpenGLContext::IsLive(share)) {
            context = new (std::nothrow) Cocoa::OpenGLContext(*window, *share);
            if (!context || !context->IsValid()) {
                delete context;
                context = nullptr;
                unshared = true;
            }
        }
        // Reached with no context when there was nothing to share with or when sharing failed; in
        // both cases a context of its own is tried.
        if (!context)
            context = new (std::nothrow) Cocoa::OpenGLContext(*window);
        if (context && !context->IsValid()) {
            delete context;
            context = nullptr;
        }
    });
    if (!window)
        throw Tovik::osExcept("Unable to create the window.", -1, "GameWindowWrapper", 690);
    // Textures made in the earlier context are not visible in one that does not share with it, so
    // the flag lets a caller learn that they must be made again.
    if (unshared)
        gContextRecreated = true;
    // Headless there is no drawable and no context; on a display a missing context is a failure.
    if (window->IsOnScreen() && !context)
        throw Tovik::osExcept("Unable to create an OpenGL context.", -1, "GameWindowWrapper", 697);
    theView->viewDidMoveToWindow(window);
    // The first live context becomes the one later contexts share with; an existing live one is
    // kept.
    if (!gMainContext || !Cocoa::OpenGLContext::IsLive(gMainContext))
        gMainContext = context;
    if (!state.mFullscreen)
        CenterOnScreen(*window, nullptr);
    else
        CenterOnScreen(*window, "make");
    now = state;
    display = forDisplay;
}

// Moves the existing window, and resizes it in windowed mode alone; the context and its pixel
// format stay in use. For full screen the size comes from the mode switch that resetToState makes
// afterwards.
void BasicHWNDImpOBJC::changeToState(const ScreenState &state, uint32_t) {
    if (state.mFullscreen) {
        gBasicHWNDImpOBJCLog.Info("altering for inState->mFullscreen...");
        CenterOnScreen(*window, "change");
    } else {
        gBasicHWNDImpOBJCLog.Info("altering for windowed...");
        OnMainThread([&] { window->SetContentSize(state.mWide, state.mHigh); });
        CenterOnScreen(*window, nullptr);
    }
}

void BasicHWNDImpOBJC::DestroyPresentation() {
    // Makes a second call harmless, as when the destructor runs after close.
    if (!context && !window)
        return;
    // No thread may keep drawing into a drawable that goes.
    if (context && Cocoa::OpenGLContext::Current() == context)
        Cocoa::OpenGLContext::ClearCurrent();
    // Forgotten before the deletion, so that no later window tries to share with it.
    if (context && context == gMainContext)
        gMainContext = nullptr;
    // The context goes before the window it draws into, and both pointers are cleared because
    // other methods test them.
    OnMainThread([this] {
        delete context;
        context = nullptr;
        delete window;
        window = nullptr;
    });
}

// Takes the window, context and view down but leaves the object itself alive. The pointers end up
// null, so the destructor that a later release may run finds nothing left to free; the reference
// count is not touched here.
void BasicHWNDImpOBJC::close() {
    gBasicHWNDImpOBJCLog.Info("close start, calling prepareForReset");
    prepareForReset();
    gBasicHWNDImpOBJCLog.Info("close continues, calling prepareForReset");
    LockAppLock();
    DestroyPresentation();
    if (theView) {
        SetPausedDrawingView(nullptr);
        delete theView;
        theView = nullptr;
    }
    BasicHWNDImpOBJC *self = this;
    gCurrent.compare_exchange_strong(self, nullptr);
    UnlockAppLock();
    gBasicHWNDImpOBJCLog.Info("close done");
}

void BasicHWNDImpOBJC::release() {
    if (--mReferences == 0)
        delete this;
}

void BasicHWNDImpOBJC::present() {
    // There is no context before the first reset, after close or when running headless, and then
    // nothing is presented.
    if (context)
        context->FlushBuffer();
}

void BasicHWNDImpOBJC::presentCurrent() {
    if (BasicHWNDImpOBJC *object = gCurrent.load())
        object->present();
}

void BasicHWNDImpOBJC::createWaitPanel() {
    mWaitPanel = true;
}

void BasicHWNDImpOBJC::startWaitState() {
    if (mWaitPanel && window)
        mWaitShown = true;
}

void BasicHWNDImpOBJC::doneWaitState() {
    if (mWaitPanel && window)
        mWaitShown = false;
}

// Saves the present state and, if it is full screen, goes to a window of the same size. Calls nest
// up to three deep; a further one is logged and ignored, so it must not be paired with a
// doneTemporaryWindowedMode.
void BasicHWNDImpOBJC::startTemporaryWindowedMode() {
    if (stateUsed == 3) {
        gBasicHWNDImpOBJCLog.Error("push() called when stack full");
        return;
    }
    // The newest entry sits at index 0. Pushing C onto A, B moves B and then A up by one and gives
    // C, A, B; going from the top down keeps entries from being overwritten before they are moved.
    for (int32_t i = stateUsed; i > 0; --i)
        stateStack[i] = stateStack[i - 1];
    stateStack[0] = now;
    ++stateUsed;
    // The push has already happened, so the matching doneTemporaryWindowedMode has an entry to
    // take off even when nothing else changes.
    if (!now.mFullscreen)
        return;
    ScreenState windowed = now;
    windowed.mFullscreen = false;
    if (prepareScreenStateForUse(windowed, display))
        resetToState(windowed, display);
}

void BasicHWNDImpOBJC::doneTemporaryWindowedMode() {
    if (stateUsed == 0) {
        gBasicHWNDImpOBJCLog.Error("pop() called on empty stack");
        return;
    }
    // The reset is skipped when the state is unchanged, as after a push made in windowed mode.
    if (!(stateStack[0] == now))
        resetToState(stateStack[0], display);
    now = stateStack[0];
    --stateUsed;
    // Closes the gap at the front: C, A, B becomes A, B.
    for (int32_t i = 0; i < stateUsed; ++i)
        stateStack[i] = stateStack[i + 1];
}

BasicHWNDImpOBJC *GetGameWindowObject() {
    return gCurrent.load();
}

// The window stays owned by the game object, so the pointer must not be deleted or kept beyond
// close.
Cocoa::Window *GetGameNSWindow() {
    BasicHWNDImpOBJC *object = gCurrent.load();
    return object ? object->window : nullptr;
}

Cocoa::OpenGLContext *GetGameGLContext() {
    BasicHWNDImpOBJC *object = gCurrent.load();
    return object ? object->context : nullptr;
}

uint32_t GetGameDisplay() {
    BasicHWNDImpOBJC *object = gCurrent.load();
    return object ? object->display : 0;
}

std::optional<Cocoa::Screen> GetGameWindowScreen() {
    BasicHWNDImpOBJC *object = gCurrent.load();
    if (!object)
        return std::nullopt;
    return Cocoa::Screen::ForDisplay(object->display ? object->display : Cocoa::Display::Main());
}

uint32_t DisplayForScreen(const std::optional<Cocoa::Screen> &screen) {
    return screen ? screen->screenNumber : 0;
}

// Without a game object the arguments are left as they were, so callers should set them
// beforehand.
void GetDisplaySize(int32_t &width, int32_t &height) {
    BasicHWNDImpOBJC *object = gCurrent.load();
    if (!object)
        return;
    width = object->now.mWide;
    height = object->now.mHigh;
}

// Gives the display's bounds, corrected in full screen for the switched mode. With no game object,
// or if the display's bounds cannot be read, the arguments stay untouched, which is why the
// callers here start them at 0.
void GetScreenBounds(int32_t &x, int32_t &y, int32_t &width, int32_t &height) {
    BasicHWNDImpOBJC *object = gCurrent.load();
    if (!object)
        return;
    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    if (!Cocoa::Display::Bounds(DisplayOrMain(object->display), bx, by, bw, bh))
        return;
    x = bx;
    y = by;
    width = bw;
    height = bh;
    if (!object->now.mFullscreen)
        return;
    // While the display is switched, its bounds are those of the full-screen mode.
    x -= bx - gDesktop.x;
    // For bounds at y 0 with a mode height of 600 and a desktop height of 1080, y becomes 0 - (600
    // - 1080) = 480. Before the switch both heights are equal and y does not change.
    y -= bh - gDesktop.height;
    // The size comes from the chosen mode and not from the display, because CenterOnScreen asks
    // while the mode switch is still to come.
    width = object->now.mSWide;
    height = object->now.mSHigh;
    // Where the window goes helps to follow a run; a clean run does not show it.
    char line[96];
    std::snprintf(line, sizeof line, "screenBoundsNS: %.0f,%.0f %.0fx%.0f\n", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(width), static_cast<double>(height));
    SystemLog::Write(SystemLog::kDebug, line);
}

void GetScreenBoundsRect(int16_t &top, int16_t &left, int16_t &bottom, int16_t &right) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    GetScreenBounds(x, y, width, height);
    // The casts narrow to 16 bits, so the edges, including the sums for bottom and right, have to
    // lie between -32768 and 32767.
    top = static_cast<int16_t>(y);
    left = static_cast<int16_t>(x);
    bottom = static_cast<int16_t>(y + height);
    right = static_cast<int16_t>(x + width);
}

// Moves the mouse to the middle of the window's content, 400, 300 for a content size of 800 by
// 600, but only while the view owns the mouse. The outputs are optional and are written only when
// the move succeeded.
bool CenterCursorInGameView(int32_t *x, int32_t *y) {
    BasicHWNDImpOBJC *object = gCurrent.load();
    if (!object || !object->theView || !object->window || !object->theView->ownMouse())
        return false;
    int32_t width = 0, height = 0;
    object->window->ContentSize(width, height);
    const int32_t centreX = width / 2, centreY = height / 2;
    bool moved = false;
    Cocoa::Window *window = object->window;
    OnMainThread([&] { moved = window->WarpMouse(centreX, centreY); });
    if (!moved)
        return false;
    if (x)
        *x = centreX;
    if (y)
        *y = centreY;
    return true;
}

bool TakeContextRecreated() {
    // Reads and clears the flag in one step, so a recreation is reported to one caller once, even
    // if two threads ask together.
    return gContextRecreated.exchange(false);
}

void PresentGameWindow() {
    BasicHWNDImpOBJC::presentCurrent();
}

void StartWaitState() {
    if (BasicHWNDImpOBJC *object = gCurrent.load())
        object->startWaitState();
}

void DoneWaitState() {
    if (BasicHWNDImpOBJC *object = gCurrent.load())
        object->doneWaitState();
}

void HideOtherWindows() {}

void RestoreOtherWindows() {
    // Raises the game's own window and nothing else; without a window it does nothing.
    if (Cocoa::Window *window = GetGameNSWindow())
        OnMainThread([window] { window->OrderFront(); });
}
