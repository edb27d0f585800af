#pragma once
// The window class of one kind of frame window: its class record, registered once under a generated
// name, with the frame windows' shared procedure.
#include "Shared/WindowsCompat/WinWindows.h"

struct CFrameWndClassInfo {
    // The class record; lpfnWndProc and lpszClassName are filled by Register.
    Windows::WNDCLASSEX m_wc;
    Windows::ATOM m_atom = 0;
    char m_szAutoName[32] = {};

    // Registers the class the first time and answers its atom; 0 when registration fails. The
    // procedure slot receives the class's procedure.
    Windows::ATOM Register(Windows::WNDPROC *superclassProc);
};
