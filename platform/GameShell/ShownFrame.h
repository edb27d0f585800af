#pragma once
// The frame the game window showed, kept when the game thread parks (the quit question, a panel, a
// hidden application), so that the window can show it again while nothing draws it and another
// window, or a panel, uncovers it. Nothing is kept while the game runs: a frame costs its swap only.

class ShownFrame {
public:
    // On the drawing thread, with the window's context current (made so through Cocoa::OpenGLContext),
    // after its last frame was shown: keeps that frame (a multisampled window's resolved).
    static void Keep();
    // On the same thread: shows the kept frame in the window again, scaled to the window's drawable
    // as it is now. False when none is kept for the current context.
    static bool Show();
    // On the same thread: forgets the kept frame and frees what held it.
    static void Drop();
};
