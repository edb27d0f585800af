#pragma once
// The movie window: laid over the game's area, black, with the movie centred in it. Its content view
// takes clicks, the movie view shows the movie and takes keys; either may skip the movie, as its
// player's skip flags allow. While it is the key window, the game's input goes to it.
#include "platform/QuickTime/MovieView.h"

#include <cstdint>
#include <string>

union SDL_Event;
class RealMoviePlayer;

class MyClickableView {
public:
    explicit MyClickableView(RealMoviePlayer *owner) : mOwner(owner) {}
    // Skips when the owner's skip flags allow a click.
    void mouseDown();

    RealMoviePlayer *mOwner;
};

class MyMovieView {
public:
    MyMovieView(RealMoviePlayer *owner, const Cocoa::Window *window, const QuickTime::Rect &frame)
        : mOwner(owner), mView(window, frame) {}
    void mouseDown();
    // For each character: Escape (27), Return (13), Space (32) or any other; skips when the owner's
    // skip flags allow that key.
    void keyDown(const std::u32string &charactersIgnoringModifiers);
    QuickTime::MovieView &view() { return mView; }

    RealMoviePlayer *mOwner;

private:
    QuickTime::MovieView mView;
};

class MyMovieWindow {
public:
    // A window over the area (window coordinates of the game window); `shielding` puts it at the
    // level above a full-screen game. It is made hidden.
    MyMovieWindow(const QuickTime::Rect &area, bool shielding) : mArea(area), mShielding(shielding) {}
    ~MyMovieWindow();
    MyMovieWindow(const MyMovieWindow &) = delete;
    MyMovieWindow &operator=(const MyMovieWindow &) = delete;

    bool canBecomeKeyWindow() const { return true; }
    bool isGameWindow() const { return true; }
    bool isShielding() const { return mShielding; }
    const QuickTime::Rect &area() const { return mArea; }

    void setContentView(MyClickableView *view) { mContentView = view; }
    void addSubview(MyMovieView *view) { mMovieView = view; }
    // Shows the window and makes it the key window, which takes the game's input.
    void makeKeyAndOrderFront();
    bool isVisible() const { return mVisible; }
    void close();

    // Main thread: while a movie window is the key window, input events go to it and no further
    // (true); other events are left to the caller (false).
    static bool routeEvent(const SDL_Event &event);
    static MyMovieWindow *keyWindow();

private:
    QuickTime::Rect mArea;
    bool mShielding;
    bool mVisible = false;
    MyClickableView *mContentView = nullptr;
    MyMovieView *mMovieView = nullptr;
};
