#pragma once
// The frame the game window shows, kept on the thread that draws it as it is presented, so that the
// window can show it again while nothing draws it (the game thread parked: the quit question, a
// hidden application) and another window, or a panel, uncovers it. A multisampled window keeps none.

class ShownFrame {
public:
    // On the drawing thread, with the window's context current (made so through Cocoa::OpenGLContext),
    // just before its frame is shown.
    static void Keep();
    // On the same thread: shows the kept frame in the window again. False when none is kept for
    // the current context.
    static bool Show();
};
