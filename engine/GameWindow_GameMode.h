#pragma once
// The game window's mode during the game: it owns a play mode and forwards everything to it.
#include "engine/CGameWinMessageMap.h"
#include "script/Periodic.h"

class GameWindow_PlayMode;

class GameWindow_GameMode : public CGameWinMessageMap, public Periodic {
public:
    GameWindow_GameMode();
    ~GameWindow_GameMode() override;

    void Enter() override;
    void Exit() override;
    void Draw() override;
    void AfterFrame() override;
    bool ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                              Windows::LPARAM lParam, Windows::LRESULT &result,
                              Windows::DWORD mapId) override;
    void Update() override {}

    GameWindow_PlayMode *GetPlayMode() const { return mpPlayMode; }

private:
    GameWindow_PlayMode *mpPlayMode;
};
