#pragma once
// Win32 calls that have nothing to do on this platform, and the small ones around them: no last-error
// value is kept, the one window is sized, shown and titled by the shell, there are no dialogs, icons,
// menus or events, and no key is reported down.
#include "Shared/WindowsCompat/WinTypes.h"

#include <cstdarg>

namespace Windows {

using SHORT = int16_t;
using DLGPROC = LONG_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// A request for pointer notifications of a window (the leave flag TME_LEAVE); the shell reports
// entry and exit itself, so the request changes nothing.
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
constexpr DWORD TME_LEAVE = 2;

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;

// Always 0.
DWORD GetLastError();
// Copies "Sorry, FormatMessage() not supported yet." into the buffer, cut to fit with its terminator.
// With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument points at where a new block of at least 256
// bytes is stored (release it with LocalFree). Answers the buffer's size.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                    va_list *arguments);

// ".\game.exe" for module 0 (cut to fit with its terminator), answering the length copied; 0 for others.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandle(LPCSTR name);
// "mac_stub" whatever the id, cut to fit with its terminator; answers the length copied.
INT LoadString(HINSTANCE instance, UINT id, LPSTR buffer, INT size);

// Writes the text as it is to the log as a DEBUG line.
void OutputDebugString(LPCSTR text);

BOOL AdjustWindowRectEx(RECT *rect, DWORD style, BOOL menu, DWORD exStyle);

// The system's arrow cursor for IDC_ARROW (the only cursor there is); null for any other name.
inline LPCSTR const IDC_ARROW = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512));
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
BOOL ClipCursor(const RECT *rect);
BOOL SetCursorPos(INT x, INT y);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure, LPARAM init);
HANDLE CreateEvent(LPVOID security, BOOL manualReset, BOOL initialState, LPCSTR name);
HICON ExtractIcon(HINSTANCE instance, LPCSTR fileName, UINT index);
HMENU GetMenu(HWND window);
HWND GetDlgItem(HWND dialog, INT id);
SHORT GetAsyncKeyState(INT key);
BOOL IsWindow(HWND window);
BOOL MoveWindow(HWND window, INT x, INT y, INT width, INT height, BOOL repaint);
BOOL ShowWindow(HWND window, INT command);
BOOL SetWindowText(HWND window, LPCSTR text);
void RaiseException(DWORD code, DWORD flags, DWORD count, const ULONG_PTR *arguments);
LRESULT SendMessageTimeout(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           DWORD_PTR *result);
BOOL TrackMouseEvent(TRACKMOUSEEVENT *event);

} // namespace Windows
