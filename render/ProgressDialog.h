#pragma once
// A modeless dialog with one progress bar, shown while a long mesh-building step runs. No dialog
// window exists on this platform (the dialog is never created), so the progress also goes to the
// console, at a verbose level: the title when shown, then each quarter of each step.
#include <cstdint>

#include "Shared/WindowsCompat/WinTypes.h"
#include "core/String.h"

class ProgressDialog {
public:
    enum : int32_t {
        kTemplateID = 211,
        kProgressBarID = 1098,
        kConsoleLevel = 2,
    };
    static constexpr Windows::UINT kSetRange = 0x401; // PBM_SETRANGE
    static constexpr Windows::UINT kSetPos = 0x402;   // PBM_SETPOS
    static constexpr Windows::UINT kInitDialog = 0x110;

    explicit ProgressDialog(const String &title);
    virtual ~ProgressDialog();
    ProgressDialog(const ProgressDialog &) = delete;
    ProgressDialog &operator=(const ProgressDialog &) = delete;

    // Creates the dialog and shows it.
    void Create();
    // Sends the bar the range 1..100 and the position fraction x 100, truncated and clamped to
    // 1..100; answers that position.
    int32_t SetProgress(float fraction);
    // The message map: WM_INITDIALOG titles the dialog and finds its progress bar.
    virtual bool ProcessWindowMessage(Windows::HWND window, Windows::UINT message, Windows::WPARAM wParam,
                                      Windows::LPARAM lParam, Windows::LRESULT &result);

    String mTitle;
    Windows::HWND mhWnd = nullptr;
    Windows::HWND mhProgressBar = nullptr;

private:
    int32_t mLastQuarter = 0;
};
