#pragma once
// The window calls on the one game window: the window-class tables, creation and destruction,
// messages sent to the window procedure, the procedure slot, and the cursor and screen queries.
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// Handed to WM_NCCREATE and WM_CREATE as lParam.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT cy;
    INT cx;
    INT y;
    INT x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

constexpr INT GWL_WNDPROC = -4;
constexpr INT SM_CXSCREEN = 0;
constexpr INT SM_CYSCREEN = 1;

// Appends the class to the table and returns its atom (1-based position). A class without a cursor
// hides the game cursor. The class name is kept as a copy.
ATOM RegisterClassEx(const WNDCLASSEX *lpwcx);
ATOM RegisterClass(const WNDCLASS *lpWndClass);
ATOM RegisterClassExW(const WNDCLASSEXW *lpwcx);

// Finds a class by atom (a value up to 0xFFFF) or by name (first registered wins).
BOOL GetClassInfoEx(HINSTANCE hInstance, LPCSTR lpszClass, WNDCLASSEX *lpwcx);

// Makes the game window (or returns it when it exists): the class's procedure receives WM_NCCREATE
// and WM_CREATE, then WM_ACTIVATEAPP and WM_ACTIVATE are posted. From then on the game view posts
// the display's input and window events to the queue.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, INT x, INT y,
                    INT nWidth, INT nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                    LPVOID lpParam);
// Makes the game window without a class or creation messages; null when it exists.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, INT x, INT y,
                     INT nWidth, INT nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                     LPVOID lpParam);

// Sends WM_DESTROY and WM_NCDESTROY, closes the window, empties the message queue and drops the window.
BOOL DestroyWindow(HWND hWnd);

// Calls the game window's procedure (a null window is the game window); 0 without one.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// GWL_WNDPROC replaces the window procedure and returns the previous one; other indices store nothing.
LONG_PTR SetWindowLong(HWND hWnd, INT nIndex, LONG_PTR dwNewLong);
LONG_PTR GetWindowLong(HWND hWnd, INT nIndex);
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The game window's content area, {0, 0, width, height}; before its window is on the display, the
// size it will be made with. FALSE for any other handle.
BOOL GetClientRect(HWND hWnd, RECT *lpRect);
// The game window's frame in screen coordinates; before its window exists, as GetClientRect.
BOOL GetWindowRect(HWND hWnd, RECT *lpRect);
// Before the game window's window exists, sets the size it will be made with (the position, the
// order and the flags are not used); afterwards FALSE and nothing changes.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, INT x, INT y, INT cx, INT cy, UINT uFlags);

// The size of the game window's current screen state; 0 for other indices and without a window.
INT GetSystemMetrics(INT nIndex);

// The mouse position in the game window, origin at its top-left corner.
BOOL GetCursorPos(POINT *lpPoint);
// Cursor positions are window coordinates already: the point is left as it is.
BOOL ScreenToClient(HWND hWnd, POINT *lpPoint);
BOOL ClientToScreen(HWND hWnd, POINT *lpPoint);

// Shows or hides the game cursor; there is no display counter, the result is always 0.
INT ShowCursor(BOOL bShow);

HWND GetForegroundWindow();

} // namespace Windows
