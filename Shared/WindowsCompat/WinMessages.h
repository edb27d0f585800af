#pragma once
// The window-message calls: one process-wide first-in first-out queue that the shell's input code
// (main thread) and the window calls post into, and the game thread's message pump takes from.
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using MSG = tagMSG;
using LPMSG = tagMSG *;

constexpr UINT WM_CREATE = 1;
constexpr UINT WM_DESTROY = 2;
constexpr UINT WM_MOVE = 3;
constexpr UINT WM_SIZE = 5;
constexpr UINT WM_ACTIVATE = 6;
constexpr UINT WM_CLOSE = 16;
constexpr UINT WM_QUIT = 18;
constexpr UINT WM_ACTIVATEAPP = 28;
constexpr UINT WM_SETICON = 128;
constexpr UINT WM_NCCREATE = 129;
constexpr UINT WM_NCDESTROY = 130;
constexpr UINT WM_KEYDOWN = 256;
constexpr UINT WM_KEYUP = 257;
constexpr UINT WM_SYSKEYDOWN = 260;
constexpr UINT WM_MOUSEMOVE = 512;
constexpr UINT WM_LBUTTONDOWN = 513;
constexpr UINT WM_LBUTTONUP = 514;
constexpr UINT WM_LBUTTONDBLCLK = 515;
constexpr UINT WM_RBUTTONDOWN = 516;
constexpr UINT WM_RBUTTONUP = 517;
constexpr UINT WM_MBUTTONDOWN = 519;
constexpr UINT WM_MBUTTONUP = 520;
constexpr UINT WM_MOUSEWHEEL = 522;
constexpr UINT WM_MOUSELEAVE = 675;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Appends a message; a null window means the game window. TRUE unless the queue could not grow.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// TRUE when a message is waiting; copies the oldest into the record (when given) and removes it for
// PM_REMOVE. The window and the code range are not used: every waiting message matches. Every peek is
// a safe point of the game thread.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);

// The removing take; FALSE once right after PostQuitMessage (the WM_QUIT record stays waiting), and
// FALSE when nothing waits: it never waits.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);

// Marks the quit for GetMessage and posts WM_QUIT; the exit code is not carried.
void PostQuitMessage(INT nExitCode);

// Sends the record's message to its window's procedure and returns the procedure's result.
LRESULT DispatchMessage(const MSG *lpMsg);

// Character messages come from the shell already: nothing to translate.
BOOL TranslateMessage(const MSG *lpMsg);

// Returns at once.
void WaitMessage();

} // namespace Windows
