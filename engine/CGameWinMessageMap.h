#pragma once
// A mode of the game window: it receives the messages the window does not handle itself, and two
// calls per frame.
#include "Shared/WindowsCompat/WinTypes.h"

class CGameWinMessageMap {
public:
    // The mode becomes current / stops being current.
    virtual void Enter() = 0;
    virtual void Exit() = 0;
    // Per frame, inside the frame's drawing, after the scenes.
    virtual void Draw() = 0;
    // Per frame, after drawing or in place of it.
    virtual void AfterFrame() {}
    virtual ~CGameWinMessageMap() = default;
    // True when the message was handled, with its result.
    virtual bool ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                                      Windows::LPARAM lParam, Windows::LRESULT &result,
                                      Windows::DWORD mapId) = 0;
};
