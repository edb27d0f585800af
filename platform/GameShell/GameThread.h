#pragma once
// The two threads of the application and what keeps them apart. The main thread runs the event loop
// and owns the windows; the game thread runs the engine. The application lock (`AppLock`) is held by
// the main thread except in its idle window, so the game thread changes windows only then. The game
// thread's Sleep, contended critical sections, message peeks and waits for `AppLock` are its safe
// points: there it checks in with the pause handshake through which the main thread parks it (while
// the application is hidden and during the quit confirmation).
#include <cstdint>

class GameOpenGLView;

// Marks the calling thread as the game thread (the engine's thread calls this once at its start);
// UnregisterGameThread ends that when the thread finishes.
void GameThreadRegister();
void GameThreadUnregister();
bool IsGameThread();

// Creates `AppLock` and takes it on the calling (main) thread; DestroyAppLock releases what the
// main thread holds and forgets the owner. Until CreateAppLock nobody holds the lock.
void CreateAppLock();
void DestroyAppLock();

// Takes `AppLock` (re-entrant on the thread that holds it). On the game thread the wait is a safe
// point: it keeps checking in, so the main thread can park it meanwhile.
void LockAppLock();
// Releases `AppLock` once.
void UnlockAppLock();
// The main thread's idle window: releases `AppLock`, sleeps the milliseconds and takes it again;
// work handed to the main thread meanwhile (by the game thread, holding the lock) is run.
void AppLockIdle(uint32_t milliseconds);

// The porting layer's Sleep: on the game thread checks in first, and for 0 returns at once whether
// the thread had been paused; otherwise sleeps the milliseconds and returns 0. On any other thread
// only sleeps.
int32_t GameThreadSleep(uint32_t milliseconds);

// GameThreadSleep of 10 ms.
void GameThreadYield();

// Main-thread side of the pause handshake. true: waits until the game thread reaches a check-in and
// keeps it there, the game view stops drawing and the current sound device stops mixing (both go on
// at the release); a second call while paused returns at once.
// Answers whether the game thread is parked: the wait gives up (false) when the game thread ends
// first, or when work run meanwhile gave the pause back (an application that ends does, so that the
// game thread can finish). false: lets the game thread go on; answers false.
bool SuspendGameThread(bool pause);

// SuspendGameThread(true) that waits at most the milliseconds (0: without a bound). kStillRunning:
// the game thread has not reached a check-in by then (a long call, a wait of its own); the pause
// stays held, so that it parks at its next check-in, until SuspendGameThread(false) gives it back.
// kNone: the game thread ended, or the pause was given back meanwhile.
enum class Park { kParked, kStillRunning, kNone };
Park ParkGameThread(uint32_t milliseconds);

// Game-thread side of the pause handshake: false on any other thread. On the game thread it waits
// while the main thread holds it paused; true when it had been paused since its last check-in.
bool GameThreadCheckIn();

// Any thread: while the game thread is parked, it shows the game window's last frame again (other
// windows, panels among them, leave what they uncovered of it as it was otherwise: nothing draws the
// window meanwhile), and the answer is true. Otherwise it does nothing and answers false.
bool RepaintWhileParked();

// The view whose drawing the pause stops (null: none).
void SetPausedDrawingView(GameOpenGLView *view);
