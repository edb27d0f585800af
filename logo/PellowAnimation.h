#pragma once
// The one export of the logo player library (libcrestPlay): plays the logo animation into the
// caller's OpenGL context, blocking the calling thread for 196 frames at 24 frames per second
// (about 8.2 s). The context is current on the calling thread and stays current; the call reads no
// input and restores no GL state, so the caller saves and restores its own around it.
//
// The context reference is the game's GLContextRef: three pointer-sized words passed by value.

struct GLContextRef;

extern "C" __attribute__((visibility("default"))) void runPellowAnimation(GLContextRef context);

// Asks the animation playing now, and any started later, to end at its next frame (nonzero), or lets
// animations play again (0). Safe from any thread: the game calls it when it must end at once.
extern "C" __attribute__((visibility("default"))) void stopPellowAnimation(int stop);
