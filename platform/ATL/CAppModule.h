#pragma once
// The windowing library's application module: it records the program's instance once and is
// terminated once.
#include "Shared/WindowsCompat/WinTypes.h"

class CAppModule {
public:
    // The first call records the instance; later calls change nothing. Always 0.
    Windows::HRESULT Init(Windows::HINSTANCE instance);
    // The first call after Init ends the module; later calls do nothing.
    void Term();

    bool IsInitialized() const { return mbInitialized; }
    bool IsTerminated() const { return mbTerminated; }
    Windows::HINSTANCE GetModuleInstance() const { return mhInstance; }

private:
    bool mbInitialized = false;
    bool mbTerminated = false;
    Windows::HINSTANCE mhInstance = nullptr;
};
