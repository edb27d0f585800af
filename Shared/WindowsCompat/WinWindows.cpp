/*
 * Puts the Win32 window calls on top of the single game window object that GetGameWindowObject
 * returns. A class registered here supplies the window procedure, which CreateWindowEx stores in
 * the window's userRefCon slot; SendMessage calls through that slot at once, while PostMessage
 * leaves work for the queue. Handles are compared with the current game window before they are
 * used, so a stale handle ends in a zero, null or FALSE result. Register the class before creating
 * the window, since its procedure is looked up only during creation.
 */
#include "Shared/WindowsCompat/WinWindows.h"

#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WindowClassTable.h"
#include "platform/Cocoa/Window.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"

namespace Windows {
namespace {

// The table is built on the first call, so registration works even from another file's static
// initialisers.
Tovik::WindowClassTable<WNDCLASSEX, char> &ClassTable() {
    static Tovik::WindowClassTable<WNDCLASSEX, char> table;
    return table;
}

Tovik::WindowClassTable<WNDCLASSEXW, wchar_t> &WideClassTable() {
    static Tovik::WindowClassTable<WNDCLASSEXW, wchar_t> table;
    return table;
}

// The game view's messages go to the game window's queue.
void PostFromView(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    PostMessage(nullptr, message, wParam, lParam);
}

// The game window when the handle is it; null for any other handle.
BasicHWNDImpOBJC *GameWindow(HWND hWnd) {
    // Compares addresses only and never reads through hWnd, so a handle to a window already
    // released can be passed in.
    BasicHWNDImpOBJC *game = GetGameWindowObject();
    return game && hWnd == game ? game : nullptr;
}

} // namespace

ATOM RegisterClassEx(const WNDCLASSEX *lpwcx) {
    if (!lpwcx)
        return 0;
    // ShowCursor reaches the view only if the game window already exists; a class registered
    // earlier leaves the cursor as it is.
    if (!lpwcx->hCursor)
        ShowCursor(FALSE);
    return ClassTable().Add(*lpwcx);
}

ATOM RegisterClass(const WNDCLASS *lpWndClass) {
    if (!lpWndClass)
        return 0;
    // The initialiser is positional and must follow the field order of WNDCLASSEX. The record may
    // live on the stack because the table copies it together with the class name; the menu name
    // stays a borrowed pointer.
    const WNDCLASSEX record = {sizeof(WNDCLASSEX),       lpWndClass->style,         lpWndClass->lpfnWndProc,
                               lpWndClass->cbClsExtra,   lpWndClass->cbWndExtra,    lpWndClass->hInstance,
                               lpWndClass->hIcon,        lpWndClass->hCursor,       lpWndClass->hbrBackground,
                               lpWndClass->lpszMenuName, lpWndClass->lpszClassName, nullptr};
    return RegisterClassEx(&record);
}

ATOM RegisterClassExW(const WNDCLASSEXW *lpwcx) {
    if (!lpwcx)
        return 0;
    if (!lpwcx->hCursor)
        ShowCursor(FALSE);
    return WideClassTable().Add(*lpwcx);
}

BOOL GetClassInfoEx(HINSTANCE, LPCSTR lpszClass, WNDCLASSEX *lpwcx) {
    if (!lpwcx)
        return FALSE;
    return ClassTable().Find(lpszClass, *lpwcx) ? TRUE : FALSE;
}

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, INT x, INT y,
                    INT nWidth, INT nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                    LPVOID lpParam) {
    // A second call sends no messages and ignores its arguments, the class included.
    if (BasicHWNDImpOBJC *existing = GetGameWindowObject())
        return existing;
    BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(nWidth, nHeight, lpWindowName);
    if (!window)
        return nullptr;
    WNDCLASSEX windowClass;
    // For an unknown class windowClass stays unfilled and is not read, and creation goes on
    // without installing a procedure.
    if (GetClassInfoEx(hInstance, lpClassName, &windowClass))
        window->userRefCon = windowClass.lpfnWndProc;
    GameOpenGLView::setMessagePoster(&PostFromView);

    // Positional again: height comes before width and y before x. The struct lives on this stack
    // frame, so a procedure must copy what it wants to keep after the two creation messages.
    CREATESTRUCT create = {
        lpParam,      hInstance,   hMenu,    hWndParent, nHeight, nWidth, y, x, static_cast<LONG>(dwStyle),
        lpWindowName, lpClassName, dwExStyle};
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    if (GameWindow(window) && window->userRefCon)
        SendMessage(window, WM_NCCREATE, 0, createParam);
    // Checked again because the procedure may have destroyed the window or cleared its slot during
    // WM_NCCREATE. The results of both messages are ignored, so a procedure can't cancel creation
    // through them.
    if (GameWindow(window) && window->userRefCon)
        SendMessage(window, WM_CREATE, 0, createParam);

    PostMessage(window, WM_ACTIVATEAPP, 1, 0);
    PostMessage(window, WM_ACTIVATE, 1, 0);
    return window;
}

HWND CreateWindowExW(DWORD, LPCWSTR, LPCWSTR, DWORD, INT, INT, INT nWidth, INT nHeight, HWND, HMENU,
                     HINSTANCE, LPVOID) {
    // Unlike CreateWindowEx, an existing window gives null here. The new window gets no procedure
    // from a class, so one has to be set through SetWindowLong.
    if (GetGameWindowObject())
        return nullptr;
    return BasicHWNDImpOBJC::initWith(nWidth, nHeight, "Wide String Window Name");
}

// A null handle passes the check: the queue is still emptied and the result is TRUE.
BOOL DestroyWindow(HWND hWnd) {
    BasicHWNDImpOBJC *window = GameWindow(hWnd);
    // A handle that is not the game window (a stale one included) is left alone.
    if (hWnd && !window)
        return FALSE;
    if (window && window->userRefCon) {
        // Sent before the close, so the procedure still finds a live window in both messages.
        SendMessage(window, WM_DESTROY, 0, 0);
        SendMessage(window, WM_NCDESTROY, 0, 0);
    }
    if (window)
        window->close();
    // Runs after the close so that messages posted during teardown are dropped too, and before the
    // release that ends this function's use of the window.
    while (PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE)) {
    }
    if (window)
        window->release();
    return TRUE;
}

// Runs the procedure on the caller's stack and returns its result. A 0 can therefore be the
// procedure's answer or mean that there was none to call.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    BasicHWNDImpOBJC *window = GameWindow(hWnd ? hWnd : GetGameWindowObject());
    if (!window || !window->userRefCon)
        return 0;
    return window->userRefCon(window, msg, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, msg, wParam, lParam) : 0;
}

LONG_PTR SetWindowLong(HWND hWnd, INT nIndex, LONG_PTR dwNewLong) {
    BasicHWNDImpOBJC *window = GameWindow(hWnd);
    if (!window || nIndex != GWL_WNDPROC)
        return 0;
    // The old procedure is returned so that a subclassing caller can forward to it with
    // CallWindowProc. A result of 0 means either failure or an empty slot.
    const WNDPROC previous = window->userRefCon;
    window->userRefCon = reinterpret_cast<WNDPROC>(dwNewLong);
    return reinterpret_cast<LONG_PTR>(previous);
}

LONG_PTR GetWindowLong(HWND, INT) {
    return 0;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

BOOL GetClientRect(HWND hWnd, RECT *lpRect) {
    BasicHWNDImpOBJC *window = GameWindow(hWnd);
    if (!window || !lpRect)
        return FALSE;
    // The stored size stands in until there is a display window to ask.
    int32_t width = window->mWidth, height = window->mHeight;
    if (window->window)
        window->window->ContentSize(width, height);
    *lpRect = {0, 0, width, height};
    return TRUE;
}

// Right and bottom are exclusive edges: a 640 by 480 frame at x 100, y 50 gives {100, 50, 740,
// 530}.
BOOL GetWindowRect(HWND hWnd, RECT *lpRect) {
    BasicHWNDImpOBJC *window = GameWindow(hWnd);
    if (!window || !lpRect)
        return FALSE;
    int32_t x = 0, y = 0, width = window->mWidth, height = window->mHeight;
    if (window->window)
        window->window->FrameRect(x, y, width, height);
    *lpRect = {x, y, x + width, y + height};
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, INT, INT, INT cx, INT cy, UINT) {
    BasicHWNDImpOBJC *window = GameWindow(hWnd);
    // Only the stored size can change here, so the call is refused once the display window exists.
    if (!window || window->window)
        return FALSE;
    window->mWidth = cx;
    window->mHeight = cy;
    return TRUE;
}

INT GetSystemMetrics(INT nIndex) {
    int32_t width = 0, height = 0;
    GetDisplaySize(width, height);
    if (nIndex == SM_CXSCREEN)
        return width;
    if (nIndex == SM_CYSCREEN)
        return height;
    return 0;
}

BOOL GetCursorPos(POINT *lpPoint) {
    if (!lpPoint)
        return FALSE;
    lpPoint->x = 0;
    lpPoint->y = 0;
    if (const Cocoa::Window *window = GetGameNSWindow()) {
        const Cocoa::Point mouse = window->MouseLocation();
        lpPoint->x = static_cast<LONG>(mouse.x);
        // Cocoa measures y upwards from the bottom, so it is flipped: with a frame height of 600,
        // a mouse y of 150 becomes 450. Without a window the point stays {0, 0} and the call still
        // returns TRUE.
        lpPoint->y = static_cast<LONG>(window->FrameHeight()) - static_cast<LONG>(mouse.y);
    }
    return TRUE;
}

BOOL ScreenToClient(HWND, POINT *) {
    return 0;
}

BOOL ClientToScreen(HWND, POINT *) {
    return 0;
}

// The last call wins, and without a window or view the request is dropped, not remembered.
INT ShowCursor(BOOL bShow) {
    BasicHWNDImpOBJC *window = GetGameWindowObject();
    if (window && window->theView)
        window->theView->setCursorVisible(bShow != FALSE);
    return 0;
}

HWND GetForegroundWindow() {
    return GetGameWindowObject();
}

} // namespace Windows
