#pragma once
// The mode of normal play: it turns window messages into raw input events for the input mapper,
// switches input processing on and off with the mode, hides the system cursor while the pointer is
// over the window, and draws the game cursor.
#include "engine/CGameWinMessageMap.h"
#include "script/Periodic.h"

class GameWindow_PlayMode : public CGameWinMessageMap, public Periodic {
public:
    void Enter() override;
    void Exit() override;
    void Draw() override;
    void AfterFrame() override {}
    bool ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                              Windows::LPARAM lParam, Windows::LRESULT &result,
                              Windows::DWORD mapId) override;
    void Update() override {}
};
