#pragma once
// The base of a frame window: it binds the object to its window when the window is created (the
// creation messages included), hands every message to the object's message map, and does the
// default processing of the messages the map leaves (a close request destroys the window).
#include "Shared/WindowsCompat/WinWindows.h"

struct CFrameWndClassInfo;

class CFrameWindowImplBase {
public:
    CFrameWindowImplBase() = default;
    CFrameWindowImplBase(const CFrameWindowImplBase &) = delete;
    CFrameWindowImplBase &operator=(const CFrameWindowImplBase &) = delete;

    // The message map: true when the message was handled, with its result.
    virtual bool ProcessWindowMessage(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                                      Windows::LPARAM lParam, Windows::LRESULT &result,
                                      Windows::DWORD mapId) = 0;
    // A window that still exists stays, without its object: the derived class destroys it first
    // while its message map still works.
    virtual ~CFrameWindowImplBase();
    // What happens to a message the map does not handle.
    virtual Windows::LRESULT DefWindowProc(Windows::UINT message, Windows::WPARAM wParam,
                                           Windows::LPARAM lParam);
    // The last message of the window has been handled; the object is no longer bound to it.
    virtual void OnFinalMessage(Windows::HWND hWnd);

    // Registers the class and creates the window for this object; null when the class cannot be
    // registered or the window cannot be made.
    Windows::HWND Create(CFrameWndClassInfo &classInfo, Windows::HWND parent, const Windows::RECT &rect,
                         Windows::LPCSTR windowName, Windows::DWORD style, Windows::DWORD exStyle,
                         Windows::HMENU menu, Windows::HINSTANCE instance, Windows::LPVOID parameter);

    // The procedure of every frame-window class.
    static Windows::LRESULT StartWindowProc(Windows::HWND hWnd, Windows::UINT message, Windows::WPARAM wParam,
                                            Windows::LPARAM lParam);

    Windows::HWND m_hWnd = nullptr;
};

template <class T> class CFrameWindowImpl : public CFrameWindowImplBase {
public:
    Windows::HWND Create(Windows::HWND parent, const Windows::RECT &rect, Windows::LPCSTR windowName,
                         Windows::DWORD style, Windows::DWORD exStyle, Windows::HMENU menu,
                         Windows::HINSTANCE instance, Windows::LPVOID parameter) {
        return CFrameWindowImplBase::Create(T::GetWndClassInfo(), parent, rect, windowName, style, exStyle,
                                            menu, instance, parameter);
    }
};
