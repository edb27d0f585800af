#pragma once
// The engine's entry, start-up, run and shutdown, the main message loop and the per-frame update.
// Everything here runs on the game thread.
#include <cstdint>

#include "Shared/WindowsCompat/WinMessages.h"
#include "meta/d_bool.h"

class CAppModule;
class FunctionBase;
class String;

// ---- Entry and start-up ----
// Prepares movie playback; called by the shell on the main thread. Always true.
bool InitMovieToolbox();
// The game thread's entry: turns the type-name table on and runs WinMain with an empty command line.
int32_t GameThreadMain();
int32_t WinMain(Windows::HINSTANCE instance, Windows::HINSTANCE previous, const char *commandLine,
                int32_t show);
void GameEngine_SetExePath(const char *path);
const char *GameEngine_GetExePath();
// Initialises the engine, runs "LoadScript _boot.lua" and shuts the engine down; the run's result.
int32_t GameEngine_Start(Windows::HINSTANCE instance, Windows::HINSTANCE previous, const char *commandLine,
                         int32_t show);
// The start-up sequence; does nothing once the engine exists.
void GameEngine_Initialize();
// The shell's console line listener: made by the factory and added to the engine's console as soon
// as the console exists, so it sees every line of the run; the console owns it. Null removes it.
void GameEngine_SetConsoleListenerFactory(FunctionBase *(*factory)());
// The shell's handler of a windowed game that can never go on by itself: no scene open, no script
// thread, no input mapper, nothing queued to load and nothing of the world that could start a script,
// after an error or after a boot that opened no scene; sceneWasOpen tells whether a scene was open
// before. Called once a run, on the game thread, from the main loop. Null removes it.
void GameEngine_SetStuckHandler(void (*handler)(bool afterError, bool sceneWasOpen));
// Loads "prefs.prop" with its "prefs_*" parents and installs the preference callbacks.
void GameEngine_InitPrefs();
int32_t GameEngine_GetResultCount();
// The index must be below GameEngine_GetResultCount.
const char *GameEngine_GetResult(int32_t index);
bool GameEngine_PreTranslateMessage(Windows::MSG *message);
void GameEngine_EnableAssert(bool enable);
// The fatal assertion report: writes it, shows "A fatal error has occurred." and ends the process
// with status 1. Answers 4 at once when assertions are off or a report is under way.
int32_t GameEngine_AssertFailed(const char *expression, const char *file, int32_t line, const char *message);
// Kind 0: no graphics device; 1: no audio device. Shows the error boxes and ends the process with status 1.
[[noreturn]] void GameEngine_FatalStartupError(int32_t kind);
// "Notebook Mode": the 1/24-second frame cap and the millisecond frame clock, both on or both off.
bool GameEngine_SetNotebookMode(d_bool on);

// ---- Run and shutdown ----
// Runs the engine with the command line (null: the game window and the main loop); the run's result.
int32_t GameEngine_RunCommand(const char *commandLine);
// One run of the command line (null or shorter than 2 characters: the game window and the main loop).
int32_t GameEngine_Main(const char *commandLine);
void GameEngine_StartWindow();
void GameEngine_Shutdown();

// ---- The main loop and the frame ----
// Runs passes until the quit message arrives; always 1. Without a display the loop also ends once
// nothing more can happen: the world has been updated, no script thread is left, no script, scene or
// saved game waits to be loaded, and either an error was logged or nothing of the world can start a
// script (a conversation, a subtitle, a playback controller that ends by itself).
int32_t MainMessageLoop(CAppModule &module, const String &commandLine);
// One engine frame; false when the game window is gone.
bool GameEngine_Loop();
bool GameEngine_SetCursorVisible(bool show);

// Set from the game window's activate-application message.
extern bool gbApplicationActive;
