#include "engine/GameWindow_PlayMode.h"

#include <cstdio>

#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "engine/GameWindow.h"
#include "engine/SubsystemHooks.h"

namespace {

// Input codes of the pointer events.
constexpr int32_t kLeftButton = 768;
constexpr int32_t kRightButton = 769;
constexpr int32_t kMiddleButton = 770;
constexpr int32_t kDoubleClick = 772;
constexpr int32_t kMouseMove = 784;
constexpr Windows::LPARAM kRepeatBit = Windows::LPARAM(1) << 30;

void Queue(int32_t code, int32_t type, float x, float y, Agent *agent) {
    if (gSubsystemHooks.mpQueueRawEvent)
        gSubsystemHooks.mpQueueRawEvent(code, type, x, y, agent);
}

int32_t MapKey(Windows::WPARAM virtualKey) {
    return gSubsystemHooks.mpMapKeyCode ? gSubsystemHooks.mpMapKeyCode(virtualKey)
                                        : static_cast<int32_t>(virtualKey);
}

// A button event carries the cursor's position now and the agent under it.
void QueueButton(int32_t code, int32_t type) {
    float x = 0.0f, y = 0.0f;
    Agent *agent = nullptr;
    if (gpGameWindow) {
        gpGameWindow->GetCursorNormalizedPos(x, y);
        agent = gpGameWindow->PickAgentAtCursor(1);
    }
    Queue(code, type, x, y, agent);
}

void SetShowSystemCursor(bool show) {
    if (gpGameWindow)
        gpGameWindow->mbShowSystemCursor = show;
}

} // namespace

void GameWindow_PlayMode::Enter() {
    if (gSubsystemHooks.mpEnableInput)
        gSubsystemHooks.mpEnableInput(true);
    SetShowSystemCursor(false);
}

void GameWindow_PlayMode::Exit() {
    if (gSubsystemHooks.mpEnableInput)
        gSubsystemHooks.mpEnableInput(false);
    SetShowSystemCursor(true);
}

void GameWindow_PlayMode::Draw() {
    if (gSubsystemHooks.mpDrawCursor)
        gSubsystemHooks.mpDrawCursor();
}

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
        if (!(lParam & kRepeatBit))
            Queue(MapKey(wParam), 0, 0.0f, 0.0f, nullptr);
        break;
    case Windows::WM_KEYUP:
        Queue(MapKey(wParam), 1, 0.0f, 0.0f, nullptr);
        break;
    case Windows::WM_MOUSEMOVE:
        if (gpGameWindow && gpGameWindow->m_hWnd && Windows::GetForegroundWindow() == gpGameWindow->m_hWnd) {
            const Windows::POINT point = {static_cast<int16_t>(lParam & 0xFFFF),
                                          static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
            float x = 0.0f, y = 0.0f;
            gpGameWindow->ClientToNormalized(point, x, y);
            Queue(kMouseMove, 0, x, y, nullptr);
            SetShowSystemCursor(false);
        }
        break;
    case Windows::WM_LBUTTONDOWN:
        QueueButton(kLeftButton, 0);
        break;
    case Windows::WM_LBUTTONUP:
        QueueButton(kLeftButton, 1);
        break;
    case Windows::WM_LBUTTONDBLCLK:
        QueueButton(kDoubleClick, 1);
        break;
    case Windows::WM_RBUTTONDOWN:
        QueueButton(kRightButton, 0);
        break;
    case Windows::WM_RBUTTONUP:
        QueueButton(kRightButton, 1);
        break;
    case Windows::WM_MBUTTONDOWN:
        QueueButton(kMiddleButton, 0);
        break;
    case Windows::WM_MBUTTONUP:
        QueueButton(kMiddleButton, 1);
        break;
    case Windows::WM_MOUSELEAVE:
        Queue(kMouseMove, 1, 0.0f, 0.0f, nullptr);
        SetShowSystemCursor(true);
        break;
    default:
        return false;
    }
    result = 1;
    return true;
}
