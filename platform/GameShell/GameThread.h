#pragma once
// The game thread's safe points: the porting layer's Sleep, contended critical sections and message
// peeks pass through here, so the main thread can pause the game thread (while the application is
// hidden, during the quit confirmation and during message boxes).

// Marks the calling thread as the game thread (the engine's thread calls this once at its start).
void GameThreadRegister();
bool IsGameThread();

// On any thread but the game thread: returns 0 at once. On the game thread: marks its arrival, takes
// and releases the pause lock (blocking while the main thread holds it paused), clears the marks and
// returns whether a pause was requested.
int GameThreadCheckIn();

// Checks in, then sleeps the calling thread for the given milliseconds (none for 0).
void GameThreadSleep(unsigned milliseconds);

// GameThreadSleep of 10 ms.
void GameThreadYield();

// Main-thread side of the pause handshake: hold the game thread at its next safe point until resumed.
void GameThreadPause();
void GameThreadResume();
