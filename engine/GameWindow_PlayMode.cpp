/*
 * Translates window messages into raw events queued for the input mapper. Key events carry no
 * position, pointer moves carry the position from the message, and button events carry the
 * cursor's current position and the agent under it. Entering the mode enables input and hides the
 * system cursor, and leaving it reverses both. Cursor visibility is a flag on the game window,
 * which activation, movement and leaving the window also change.
 */
#include "engine/GameWindow_PlayMode.h"

#include <cstdio>

#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "engine/GameWindow.h"
#include "render/RenderDevice.h"
#include "script/InputMapper.h"

namespace {

// Keys are their virtual-key codes.
InputCode MapKey(Windows::WPARAM virtualKey) {
    return static_cast<InputCode>(virtualKey);
}

// A button event carries the cursor's position now and the agent under it.
void QueueButton(InputCode code, InputMapper::EventType type) {
    float x = 0.0f, y = 0.0f;
    Agent *agent = nullptr;
    if (gpGameWindow) {
        gpGameWindow->GetCursorNormalizedPos(x, y);
        agent = gpGameWindow->PickAgentAtCursor(1);
    }
    InputMapper::QueueRawEvent(code, type, x, y, agent);
}

void SetShowSystemCursor(bool show) {
    if (gpGameWindow)
        gpGameWindow->mbShowSystemCursor = show;
}

} // namespace

void GameWindow_PlayMode::Enter() {
    InputMapper::EnableInput(true);
    SetShowSystemCursor(false);
}

void GameWindow_PlayMode::Exit() {
    InputMapper::EnableInput(false);
    SetShowSystemCursor(true);
}

void GameWindow_PlayMode::Draw() {
    RenderDevice::DrawCursor();
}

// Handled messages set the result to 1 and answer true; others answer false and leave the result
// untouched.
bool GameWindow_PlayMode::ProcessWindowMessage(Windows::HWND, Windows::UINT message, Windows::WPARAM wParam,
                                               Windows::LPARAM lParam, Windows::LRESULT &result,
                                               Windows::DWORD mapId) {
    if (mapId != 0) {
        char trace[64];
        std::snprintf(trace, sizeof(trace), "Invalid message map ID (%i)\n", static_cast<int>(mapId));
        Windows::OutputDebugString(trace);
        return false;
    }
    switch (message) {
    case Windows::WM_ACTIVATE:
        if (wParam)
            SetShowSystemCursor(false);
        break;
    case Windows::WM_KEYDOWN:
        // A held key sends repeated key-down messages; testing the repeat bit queues one down
        // event per press.
        if (!(lParam & GameWindow::kKeyRepeatBit))
            InputMapper::QueueRawEvent(MapKey(wParam), InputMapper::eEvent_Down, 0.0f, 0.0f, nullptr);
        break;
    case Windows::WM_KEYUP:
        InputMapper::QueueRawEvent(MapKey(wParam), InputMapper::eEvent_Up, 0.0f, 0.0f, nullptr);
        break;
    case Windows::WM_MOUSEMOVE:
        // Moves count only while the game window is in front.
        if (gpGameWindow && gpGameWindow->m_hWnd && Windows::GetForegroundWindow() == gpGameWindow->m_hWnd) {
            // Each half of lParam is a signed 16-bit coordinate, so 0xFFFB must become -5, not
            // 65531.
            const Windows::POINT point = {static_cast<int16_t>(lParam & 0xFFFF),
                                          static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
            float x = 0.0f, y = 0.0f;
            gpGameWindow->ClientToNormalized(point, x, y);
            InputMapper::QueueRawEvent(eInputCode_MouseMove, InputMapper::eEvent_Down, x, y, nullptr);
            Windows::TRACKMOUSEEVENT leave{sizeof(Windows::TRACKMOUSEEVENT), Windows::TME_LEAVE,
                                           gpGameWindow->m_hWnd, 0};
            // A leave request serves for one leave message only, so each move asks again; without
            // it the system cursor would not come back when the pointer leaves.
            Windows::TrackMouseEvent(&leave);
            SetShowSystemCursor(false);
        }
        break;
    case Windows::WM_LBUTTONDOWN:
        QueueButton(eInputCode_MouseLeftButton, InputMapper::eEvent_Down);
        break;
    case Windows::WM_LBUTTONUP:
        QueueButton(eInputCode_MouseLeftButton, InputMapper::eEvent_Up);
        break;
    case Windows::WM_LBUTTONDBLCLK:
        // Windows sends this in place of the second button-down, so the second press of a double
        // click queues no left-button down event, though its release still queues an up event.
        QueueButton(eInputCode_MouseDoubleLeftButton, InputMapper::eEvent_Up);
        break;
    case Windows::WM_RBUTTONDOWN:
        QueueButton(eInputCode_MouseRightButton, InputMapper::eEvent_Down);
        break;
    case Windows::WM_RBUTTONUP:
        QueueButton(eInputCode_MouseRightButton, InputMapper::eEvent_Up);
        break;
    case Windows::WM_MBUTTONDOWN:
        QueueButton(eInputCode_MouseMiddleButton, InputMapper::eEvent_Down);
        break;
    case Windows::WM_MBUTTONUP:
        QueueButton(eInputCode_MouseMiddleButton, InputMapper::eEvent_Up);
        break;
    case Windows::WM_MOUSELEAVE:
        // An up event of the move code marks the pointer leaving the window.
        InputMapper::QueueRawEvent(eInputCode_MouseMove, InputMapper::eEvent_Up, 0.0f, 0.0f, nullptr);
        SetShowSystemCursor(true);
        break;
    default:
        return false;
    }
    result = 1;
    return true;
}
