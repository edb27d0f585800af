/*
 * Runs the engine's window from creation to destruction. CreateGameWindow creates it, and the
 * creation message leads to OnCreate, which loads the preferences, places the window, makes the
 * render and audio devices and enters the game mode. After that, messages come to
 * ProcessWindowMessage, which handles the window's own concerns and passes the rest to the current
 * mode. The destroy message and the destructor run the same cleanup, so either may come first.
 * gpGameWindow is set only between creation and destruction, and the modes rely on it to reach the
 * window.
 */
#include "engine/GameWindow.h"

#include <cstdio>

#include "Shared/WindowsCompat/WinDialogs.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "core/Color.h"
#include "core/Rect.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "engine/GameWindow_GameMode.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "platform/ATL/CFrameWndClassInfo.h"
#include "platform/Cocoa/Display.h"
#include "render/RenderDevice.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "scene/Selectable.h"

GameWindow *gpGameWindow = nullptr;
IDirectSound8 *gpDirectSound = nullptr;

namespace {

constexpr const char *kPrefsName = "prefs.prop";
constexpr const char *kWindowPrefsName = "prefs_gamewindow.prop";
constexpr const char *kPositionKey = "Game Window Position";

constexpr Windows::UINT kClassDoubleClicks = 0x8;
constexpr Windows::INT kStyleIndex = -16;
constexpr Windows::INT kExStyleIndex = -20;
constexpr Windows::DWORD kChildStyle = 0x40000000;
constexpr Windows::UINT kNoMoveNoZOrder = 6;
constexpr Windows::WPARAM kReturnKey = 13;

// Writes a rejected map id to the debug output. The text is at most 37 characters with an
// 11-character number, so it fits the buffer.
void Trace(Windows::DWORD mapId) {
    char trace[64];
    std::snprintf(trace, sizeof(trace), "Invalid message map ID (%i)\n", static_cast<int>(mapId));
    Windows::OutputDebugString(trace);
}

Windows::HINSTANCE ModuleInstance() {
    return gpEngineObjects ? gpEngineObjects->mModule.GetModuleInstance() : nullptr;
}

} // namespace

// The record is built on the first call and shared by later ones, since it is returned by
// reference.
CFrameWndClassInfo &GameWindow::GetWndClassInfo() {
    static CFrameWndClassInfo info = [] {
        CFrameWndClassInfo record{};
        // Windows sends double-click messages only to classes with this style; the play mode turns
        // them into a double-click input event.
        record.m_wc.style = kClassDoubleClicks;
        record.m_wc.hCursor = Windows::LoadCursor(nullptr, Windows::IDC_ARROW);
        // The system window colour (index 5) plus 1.
        record.m_wc.hbrBackground = reinterpret_cast<Windows::HBRUSH>(static_cast<uintptr_t>(6));
        return record;
    }();
    return info;
}

GameWindow::~GameWindow() {
    // Destroying the window sends the destroy message, which already deletes the modes and clears
    // the handle. The steps below repeat that harmlessly, and they do the work when no window was
    // left.
    if (m_hWnd)
        Windows::DestroyWindow(m_hWnd);
    mpCurrentMode = nullptr;
    DeleteModes();
    mhWindowPrefs.ClearHandle();
}

// Nulls each pointer after its delete, so a second call does nothing. Callers clear mpCurrentMode
// first because it points to one of these two objects.
void GameWindow::DeleteModes() {
    delete mpEditorMode;
    mpEditorMode = nullptr;
    delete mpGameMode;
    mpGameMode = nullptr;
}

// Returning true ends the handling here; a case that breaks still goes to the current mode, which
// may replace the result. Only map 0 exists.
bool GameWindow::ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                                      Windows::LPARAM lParam, Windows::LRESULT &result,
                                      Windows::DWORD mapId) {
    if (mapId != 0) {
        Trace(mapId);
        return false;
    }
    bool handled = false;
    switch (message) {
    case Windows::WM_CREATE: {
        const auto *create = reinterpret_cast<const Windows::CREATESTRUCT *>(lParam);
        result = OnCreate(create ? create->lpCreateParams : nullptr);
        return true;
    }
    case Windows::WM_DESTROY:
        // The current mode is cleared before the modes are deleted, so a message arriving later
        // stops at the null test below instead of reaching a deleted object.
        mpCurrentMode = nullptr;
        DeleteModes();
        gpGameWindow = nullptr;
        mhWindowPrefs.ClearHandle();
        result = 1;
        return true;
    case Windows::WM_MOVE:
    case Windows::WM_SIZE:
        // Storing the position does not consume the message; the current mode still sees it.
        result = SaveWindowPosition(message, wParam, lParam, handled);
        break;
    case Windows::WM_ACTIVATE:
        // Tracks this window's activation and lets the mode react as well, whereas the
        // application-wide state in the next case ends here.
        mbActive = wParam != 0;
        result = 1;
        break;
    case Windows::WM_ACTIVATEAPP:
        gbApplicationActive = wParam != 0;
        result = 1;
        return true;
    case Windows::WM_KEYDOWN:
        result = 0;
        break;
    case Windows::WM_SYSKEYDOWN:
        result = 0;
        // Other system keys go on to the mode, and a mode that answers false leaves them
        // unhandled.
        if (wParam == kReturnKey) {
            // Alt+Return toggles full screen; the device is made again at the end of the next present.
            RenderDevice::ToggleWindowed();
            return true;
        }
        break;
    default:
        break;
    }
    // No mode exists while OnCreate is still placing the window, nor after the destroy message.
    if (!mpCurrentMode)
        return false;
    return mpCurrentMode->ProcessWindowMessage(hWnd, message, wParam, lParam, result, 0);
}

// The order matters: the preferences must be loaded before the position and title are read from
// them, and gpGameWindow must be set before the mode is entered, because the play mode hides the
// system cursor through it.
Windows::LRESULT GameWindow::OnCreate(Windows::LPVOID) {
    mhWindowPrefs = String(kPrefsName);
    ApplyWindowPosition();
    gpGameWindow = this;
    // Without a display there is no device to make: the game runs headless and draws nothing.
    if (Cocoa::Display::Available() && !RenderDevice::CreateDevice(m_hWnd))
        GameEngine_FatalStartupError(0);
    CreateAudioDevice(m_hWnd);
    mpGameMode = new GameWindow_GameMode;
    mpCurrentMode = mpGameMode;
    mpCurrentMode->Enter();
    UpdateTitle();
    return 1;
}

void GameWindow::UpdateTitle() {
    // The default stays in place when there are no preferences to read.
    String title = GameWindow::kDefaultTitle;
    if (PropertySet *prefs = mhWindowPrefs.GetObject())
        prefs->GetKeyValue("Game Window Name", title, true);
    Windows::SetWindowText(m_hWnd, title.c_str());
    if (Windows::HICON icon = Windows::ExtractIcon(ModuleInstance(), GameEngine_GetExePath(), 0))
        Windows::SendMessage(m_hWnd, Windows::WM_SETICON, 1, reinterpret_cast<Windows::LPARAM>(icon));
}

// In full screen no preferences are fetched, so the full-screen rectangle never replaces the
// stored windowed one.
Windows::LRESULT GameWindow::SaveWindowPosition(Windows::UINT, Windows::WPARAM, Windows::LPARAM,
                                                bool &handled) {
    handled = false;
    const bool windowed = RenderDevice::mbWindowed;
    PropertySet *prefs = windowed ? mhWindowPrefs.GetObject() : nullptr;
    Windows::RECT frame{};
    // Rect takes left, right, top, bottom, unlike the Windows RECT order of left, top, right,
    // bottom.
    if (prefs && Windows::GetWindowRect(m_hWnd, &frame))
        prefs->SetKeyValue(kPositionKey, Rect{frame.left, frame.right, frame.top, frame.bottom});
    return 0;
}

// Leaves the window where it is when there are no preferences, no stored position or an empty
// rectangle. The default position 20, 827, 104, 731 gives a width of 807 and a height of 627 with
// the corner at (20, 104). The stored size is only a first step, since the end of the method sets
// the size again from the client area.
void GameWindow::ApplyWindowPosition() {
    PropertySet *prefs = mhWindowPrefs.GetObject();
    if (!prefs)
        return;
    Rect position;
    if (!prefs->GetKeyValue(kPositionKey, position, true))
        return;
    const int32_t width = position.right - position.left;
    const int32_t height = position.bottom - position.top;
    if (width <= 0 || height <= 0)
        return;
    Windows::MoveWindow(m_hWnd, position.left, position.top, width, height, Windows::TRUE);

    Windows::RECT client{};
    if (!Windows::GetClientRect(m_hWnd, &client))
        return;
    // A client rectangle starts at 0, 0, so this describes an 800 x 600 client area.
    // AdjustWindowRectEx grows it by the borders, caption and menu, which can make left and top
    // negative; the outer size is therefore taken as a difference.
    client.right = 800;
    client.bottom = 600;
    const Windows::DWORD style = static_cast<Windows::DWORD>(Windows::GetWindowLong(m_hWnd, kStyleIndex));
    const Windows::DWORD exStyle = static_cast<Windows::DWORD>(Windows::GetWindowLong(m_hWnd, kExStyleIndex));
    // The menu is asked for only when the window is not a child, because GetMenu's result is
    // undefined for child windows.
    const bool menu = !(style & kChildStyle) && Windows::GetMenu(m_hWnd) != nullptr;
    Windows::AdjustWindowRectEx(&client, style, menu ? Windows::TRUE : Windows::FALSE, exStyle);
    // The flags keep the position and stacking order, so the two zeros are ignored and only the
    // size changes.
    Windows::SetWindowPos(m_hWnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                          kNoMoveNoZOrder);
}

// Does nothing without a file system. The file's access is switched before the write and set to
// its final value afterwards, even when the stream could not be opened.
void GameWindow::WriteDefaultPrefs() {
    if (!gpFileSys)
        return;
    gpFileSys->SetFileAccess(kWindowPrefsName, 1);
    MetaStream stream;
    if (stream.Open(gpFileSys->GetHomeDirectory() + "Properties\\Preferences\\" + kWindowPrefsName,
                    MetaStream::eMode_Write)) {
        PropertySet defaults;
        defaults.SetKeyValue(kPositionKey, Rect{20, 827, 104, 731});
        defaults.SetKeyValue("Background Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
        defaults.SetKeyValue("Windowed", d_bool(true));
        defaults.SetKeyValue("Fullscreen anti-aliasing", d_bool(false));
        defaults.SetKeyValue("Force software vertex processing", d_bool(false));
        defaults.SetKeyValue("Game Window Name", String(GameWindow::kDefaultTitle));
        defaults.SetKeyValue("Lightmaps only", d_bool(false));
        defaults.SetKeyValue("Base Texture only", d_bool(false));
        // Serialises the whole set into the open stream, so every key must be set before this
        // call.
        PerformMetaOperation(&defaults, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(),
                             nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        stream.Close();
    }
    gpFileSys->SetFileAccess(kWindowPrefsName, 2);
}

// Acts only when the editor mode is current and a game mode exists. The old mode is left before
// the new one is entered, so what Enter switches on is not undone by the other's Exit.
void GameWindow::EnterGameMode() {
    if (!mpEditorMode || mpCurrentMode != mpEditorMode || !mpGameMode)
        return;
    mpCurrentMode->Exit();
    mpCurrentMode = mpGameMode;
    mpCurrentMode->Enter();
    UpdateTitle();
}

void GameWindow::EnterEditorMode() {
    if (!mpGameMode || mpCurrentMode != mpGameMode || !mpEditorMode)
        return;
    mpCurrentMode->Exit();
    mpCurrentMode = mpEditorMode;
    mpCurrentMode->Enter();
    UpdateTitle();
}

void GameWindow::PlayMovie(void *) {
    if (mpEditorMode && mpCurrentMode == mpEditorMode)
        EnterGameMode();
}

void GameWindow::RemoveSelectable(Ptr<Selectable>) {}

// Without a window the point stays in screen coordinates.
Windows::POINT GameWindow::GetCursorClientPos() {
    Windows::POINT point{0, 0};
    Windows::GetCursorPos(&point);
    if (m_hWnd)
        Windows::ScreenToClient(m_hWnd, &point);
    return point;
}

// Gives 0, 0 without a window, so the screen coordinates of that case are never scaled.
void GameWindow::GetCursorNormalizedPos(float &x, float &y) {
    x = 0.0f;
    y = 0.0f;
    if (m_hWnd)
        ClientToNormalized(GetCursorClientPos(), x, y);
}

// Divides by the client size: in an 800 x 600 client area the point (400, 150) gives 0.5 and 0.25.
// Results are not clamped, so a point outside the area gives values below 0 or above 1. An axis of
// zero length, as in a minimised window, stays 0 instead of dividing by zero.
void GameWindow::ClientToNormalized(Windows::POINT point, float &x, float &y) {
    x = 0.0f;
    y = 0.0f;
    Windows::RECT client{};
    if (!m_hWnd || !Windows::GetClientRect(m_hWnd, &client))
        return;
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    if (width > 0)
        x = static_cast<float>(point.x) / static_cast<float>(width);
    if (height > 0)
        y = static_cast<float>(point.y) / static_cast<float>(height);
}

// The reverse of ClientToNormalized. Fractions of a pixel are cut off: 0.5 of a width of 801 gives
// 400.
Windows::POINT GameWindow::NormalizedToClient(float x, float y) {
    Windows::RECT client{};
    if (!m_hWnd || !Windows::GetClientRect(m_hWnd, &client))
        return {0, 0};
    return {static_cast<Windows::LONG>(static_cast<float>(client.right - client.left) * x),
            static_cast<Windows::LONG>(static_cast<float>(client.bottom - client.top) * y)};
}

// The editor mode keeps the pointer under the user's control, so requests to move it are ignored
// there.
void GameWindow::SetCursorClientPos(Windows::POINT point) {
    if (mpEditorMode && mpCurrentMode == mpEditorMode)
        return;
    if (m_hWnd)
        Windows::ClientToScreen(m_hWnd, &point);
    Windows::SetCursorPos(point.x, point.y);
}

// Confines the pointer to the whole window, borders included; false removes any confinement,
// including one set by ClipCursorToRect.
void GameWindow::ConfineCursor(bool confine) {
    if (!confine) {
        Windows::ClipCursor(nullptr);
        return;
    }
    Windows::RECT frame{};
    Windows::GetWindowRect(m_hWnd, &frame);
    Windows::ClipCursor(&frame);
}

// The corners go to ClipCursor unchanged, so they must be screen coordinates.
void GameWindow::ClipCursorToRect(Windows::POINT topLeft, Windows::POINT bottomRight) {
    const Windows::RECT rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    Windows::ClipCursor(&rect);
}

Ptr<Agent> GameWindow::PickAgentAt(int32_t x, int32_t y, int32_t selectionMask) {
    if (!m_hWnd || Windows::GetForegroundWindow() != m_hWnd)
        return nullptr;
    // Bit 0 of the mask: game-selectable objects only.
    Ptr<Selectable> selectable = Selectable::PickAtScreenPos(x, y, (selectionMask & 1) != 0);
    return selectable ? selectable->mpAgent : Ptr<Agent>();
}

Ptr<Agent> GameWindow::PickAgentAtCursor(int32_t selectionMask) {
    const Windows::POINT point = GetCursorClientPos();
    return PickAgentAt(point.x, point.y, selectionMask);
}

// Needs the engine objects, and a second call while the window exists does nothing. The creation
// message is handled inside Create, so OnCreate has run by the time this returns.
void CreateGameWindow() {
    if (!gpEngineObjects)
        return;
    GameWindow &window = gpEngineObjects->mGameWindow;
    if (window.m_hWnd)
        return;
    const Windows::RECT rect = {30, 30, 830, 630};
    window.Create(nullptr, rect, "Game Window", GameWindow::kStyle, 0, nullptr, ModuleInstance(), nullptr);
}

// The old device is released first so that a repeated call does not leak it. Failure is not fatal:
// the result is true either way, and users of gpDirectSound must test it for null.
bool CreateAudioDevice(Windows::HWND window) {
    ReleaseAudioDevice();
    if (DirectSoundCreate8(nullptr, &gpDirectSound, nullptr) != 0) {
        gpDirectSound = nullptr;
        Windows::MessageBoxA(nullptr, "Unable to create audio device!.", GameWindow::kDefaultTitle,
                             Windows::MB_ICONEXCLAMATION | Windows::MB_TASKMODAL);
        return true;
    }
    gpDirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY);
    return true;
}

// Clearing the pointer makes a repeated call harmless.
bool ReleaseAudioDevice() {
    if (gpDirectSound)
        gpDirectSound->Release();
    gpDirectSound = nullptr;
    return true;
}
