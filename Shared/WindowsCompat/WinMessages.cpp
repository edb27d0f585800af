/*
 * Moves messages through the process-wide queue: PostMessage appends, PeekMessage and GetMessage
 * take the oldest, and DispatchMessage hands a taken record on to SendMessage. A quit travels
 * twice, as a flag that ends a GetMessage loop and as a WM_QUIT record that a PeekMessage loop can
 * see.
 */
#include "Shared/WindowsCompat/WinMessages.h"

#include "Shared/WindowsCompat/MessageQueue.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameThread.h"

#include <atomic>

namespace Windows {
namespace {

// Set by PostQuitMessage, taken by the next GetMessage; both run on the game thread.
std::atomic<bool> gQuitPending{false};

} // namespace

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hWnd)
        hWnd = GetGameWindowObject();
    return Tovik::MessageQueue::Process().Post(hWnd, msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL PeekMessage(LPMSG lpMsg, HWND, UINT, UINT, UINT wRemoveMsg) {
    // Runs before the queue is looked at, so a loop that finds nothing waiting still checks in.
    GameThreadCheckIn();
    return Tovik::MessageQueue::Process().Take(lpMsg, wRemoveMsg == PM_REMOVE) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG lpMsg, HWND, UINT, UINT) {
    // Reads and clears the flag in one step, so later calls go back to the queue. The caller's
    // record is not written on this path.
    if (gQuitPending.exchange(false))
        return FALSE;
    return Tovik::MessageQueue::Process().Take(lpMsg, true) ? TRUE : FALSE;
}

void PostQuitMessage(INT) {
    gQuitPending = true;
    PostMessage(GetGameWindowObject(), WM_QUIT, 0, 0);
}

LRESULT DispatchMessage(const MSG *lpMsg) {
    if (!lpMsg)
        return 0;
    return SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL TranslateMessage(const MSG *) {
    return 0;
}

void WaitMessage() {}

} // namespace Windows
