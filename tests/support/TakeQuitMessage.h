#pragma once
// Empties the thread's message queue after a test that may post a quit, and clears the quit GetMessage
// would still answer, so the next test finds the queue as it was.
#include "Shared/WindowsCompat/WinMessages.h"

// Takes a waiting WM_QUIT; whether there was one.
inline bool TakeQuitMessage() {
    bool quit = false;
    Windows::MSG message;
    while (Windows::PeekMessage(&message, nullptr, 0, 0, Windows::PM_REMOVE))
        quit = quit || message.message == Windows::WM_QUIT;
    Windows::GetMessage(&message, nullptr, 0, 0);
    return quit;
}
