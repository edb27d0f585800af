/*
 * Forwards entering, leaving, drawing, frame ends and window messages unchanged to the play mode
 * it owns.
 */
#include "engine/GameWindow_GameMode.h"

#include "engine/GameWindow_PlayMode.h"

// The play mode lives exactly as long as this object, so the forwarding methods use it without a
// null test.
GameWindow_GameMode::GameWindow_GameMode() : mpPlayMode(new GameWindow_PlayMode) {}

GameWindow_GameMode::~GameWindow_GameMode() {
    delete mpPlayMode;
}

void GameWindow_GameMode::Enter() {
    mpPlayMode->Enter();
}

void GameWindow_GameMode::Exit() {
    mpPlayMode->Exit();
}

void GameWindow_GameMode::Draw() {
    mpPlayMode->Draw();
}

void GameWindow_GameMode::AfterFrame() {
    mpPlayMode->AfterFrame();
}

// The play mode's answer is returned as it is, so false still means the message was not handled.
bool GameWindow_GameMode::ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message,
                                               Windows::WPARAM wParam, Windows::LPARAM lParam,
                                               Windows::LRESULT &result, Windows::DWORD mapId) {
    return mpPlayMode->ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}
