#pragma once
// The one top-level window of the engine. It keeps its position in the preferences, toggles full
// screen on Alt+Return, creates the Direct3D device and the audio device when it is created, holds
// the window modes and hands every other message to the current one, and offers the cursor and
// picking operations of the engine and the scripts.
#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "core/Ptr.h"
#include "platform/ATL/CFrameWindowImpl.h"
#include "resource/Handle.h"

class Agent;
class CGameWinMessageMap;
class GameWindow_GameMode;
class PropertySet;
class Selectable;

class GameWindow : public CFrameWindowImpl<GameWindow> {
public:
    // The window's title when the preferences name none, and the caption of the game's alerts.
    static constexpr const char *kDefaultTitle = "Quorvane Games";
    // The bit of a key message's lParam that says the key was down before (a repeat).
    static constexpr Windows::LPARAM kKeyRepeatBit = Windows::LPARAM(1) << 30;
    // Border, system menu, minimize box.
    static constexpr Windows::DWORD kStyle = 0x8A0000;

    GameWindow() = default;
    // Destroys a window that still exists and deletes the modes.
    ~GameWindow() override;

    static CFrameWndClassInfo &GetWndClassInfo();

    bool ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                              Windows::LPARAM lParam, Windows::LRESULT &result,
                              Windows::DWORD mapId) override;

    Windows::LRESULT OnCreate(Windows::LPVOID createParams);
    // The title from "Game Window Name" ("Quorvane Games" without it) and the program's icon.
    void UpdateTitle();
    // Stores the window rectangle as "Game Window Position" while windowed; never handles the message.
    Windows::LRESULT SaveWindowPosition(Windows::UINT message, Windows::WPARAM wParam, Windows::LPARAM lParam,
                                        bool &handled);
    // Moves the window to the stored position and sizes its client area to 800 x 600.
    void ApplyWindowPosition();
    // Writes "Properties\Preferences\prefs_gamewindow.prop" with the window's default preferences.
    void WriteDefaultPrefs();

    void EnterGameMode();
    void EnterEditorMode();
    void PlayMovie(void *movie);
    void RemoveSelectable(Ptr<Selectable> selectable);

    // Cursor positions in client pixels and in fractions of the client area.
    Windows::POINT GetCursorClientPos();
    void GetCursorNormalizedPos(float &x, float &y);
    void ClientToNormalized(Windows::POINT point, float &x, float &y);
    Windows::POINT NormalizedToClient(float x, float y);
    void SetCursorClientPos(Windows::POINT point);
    void ConfineCursor(bool confine);
    void ClipCursorToRect(Windows::POINT topLeft, Windows::POINT bottomRight);

    // The agent under a client pixel; null without a window or while another window is in front.
    Ptr<Agent> PickAgentAt(int32_t x, int32_t y, int32_t selectionMask);
    Ptr<Agent> PickAgentAtCursor(int32_t selectionMask);

    Handle<PropertySet> mhWindowPrefs;
    bool mbShowSystemCursor = true;
    bool mbActive = false;
    CGameWinMessageMap *mpCurrentMode = nullptr;
    GameWindow_GameMode *mpGameMode = nullptr;
    CGameWinMessageMap *mpEditorMode = nullptr;

private:
    void DeleteModes();
};

// The window object from its creation message until its destroy message.
extern GameWindow *gpGameWindow;
// The engine's DirectSound device; null when audio could not be created.
extern IDirectSound8 *gpDirectSound;

// Registers the window class and creates the window, still hidden; nothing when it exists.
void CreateGameWindow();
// (Re)creates the audio device; a failure shows a message and leaves gpDirectSound null. True.
bool CreateAudioDevice(Windows::HWND window);
// Releases the audio device. True.
bool ReleaseAudioDevice();
