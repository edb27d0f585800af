/*
 * Answers Win32 calls with fixed results so that code written against them can carry on.
 * FormatMessage, GetModuleFileName and LoadString deliver constant texts through CopyCut, and
 * OutputDebugString passes its text to the log channel. Apart from these and LoadCursor, the calls
 * ignore their arguments and have no effect.
 */
#include "Shared/WindowsCompat/WinStubs.h"

#include "Shared/Elements/LogChannel.h"

#include <cstdlib>
#include <cstring>

namespace Windows {
namespace {

// constinit rules out run-time initialisation, so the channel is already set up when static
// constructors run.
constinit LogChannel gWinStubsLog("code", "stubs", 4);

// Copies the text cut to fit a buffer of the given size with its terminator; answers the length copied.
DWORD CopyCut(LPSTR buffer, size_t size, const char *text) {
    // A size of 0 must leave here, because size - 1 below would wrap to the largest value.
    if (!buffer || size == 0)
        return 0;
    size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    // With size 5, "mac_stub" is cut to n = 4: "mac_" is copied and the terminator takes the fifth
    // byte.
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

} // namespace

DWORD GetLastError() {
    return 0;
}

DWORD FormatMessage(DWORD flags, LPCVOID, DWORD, DWORD, LPSTR buffer, DWORD size, va_list *) {
    char *target = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!buffer)
            return 0;
        // The raised size is also what the call answers: a request for 0 bytes returns 256.
        if (size < 256)
            size = 256;
        // Comes from malloc because LocalFree releases it with free.
        target = static_cast<char *>(std::malloc(size));
        if (!target)
            return 0;
        // In this mode buffer is the address of the caller's pointer, so the block's address is
        // stored there instead of text.
        std::memcpy(buffer, &target, sizeof(target));
    }
    CopyCut(target, size, "Sorry, FormatMessage() not supported yet.");
    return size;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    return module ? 0 : CopyCut(buffer, size, ".\\game.exe");
}

HMODULE GetModuleHandle(LPCSTR) {
    return nullptr;
}

INT LoadString(HINSTANCE, UINT, LPSTR buffer, INT size) {
    // Negative sizes are turned away before the cast, where -1 would become a huge size_t.
    return size > 0 ? static_cast<INT>(CopyCut(buffer, static_cast<size_t>(size), "mac_stub")) : 0;
}

void OutputDebugString(LPCSTR text) {
    gWinStubsLog.Debug("%s", text ? text : "");
}

BOOL AdjustWindowRectEx(RECT *, DWORD, BOOL, DWORD) {
    return TRUE;
}
// Compares the pointer itself: IDC_ARROW is the number 32512 cast to a pointer, so it must not be
// read as text.
HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
    // A token that stands for the arrow; the view draws the system's own cursor.
    return name == IDC_ARROW ? const_cast<char *>(IDC_ARROW) : nullptr;
}
BOOL ClipCursor(const RECT *) {
    return 0;
}
BOOL SetCursorPos(INT, INT) {
    return 0;
}
HWND CreateDialogParam(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    return nullptr;
}
HANDLE CreateEvent(LPVOID, BOOL, BOOL, LPCSTR) {
    return nullptr;
}
HICON ExtractIcon(HINSTANCE, LPCSTR, UINT) {
    return nullptr;
}
HMENU GetMenu(HWND) {
    return nullptr;
}
HWND GetDlgItem(HWND, INT) {
    return nullptr;
}
SHORT GetAsyncKeyState(INT) {
    return 0;
}
// Every handle counts as a window, null included.
BOOL IsWindow(HWND) {
    return TRUE;
}
BOOL MoveWindow(HWND, INT, INT, INT, INT, BOOL) {
    return 0;
}
BOOL ShowWindow(HWND, INT) {
    return 0;
}
BOOL SetWindowText(HWND, LPCSTR) {
    return 0;
}
void RaiseException(DWORD, DWORD, DWORD, const ULONG_PTR *) {}
// Sends nothing and leaves the caller's result variable unwritten.
LRESULT SendMessageTimeout(HWND, UINT, WPARAM, LPARAM, UINT, UINT, DWORD_PTR *) {
    return 0;
}
BOOL TrackMouseEvent(TRACKMOUSEEVENT *) {
    return 0;
}

} // namespace Windows
