/*
 * Drives a progress dialog through window messages and mirrors its progress to the console. Create
 * opens the dialog, WM_INITDIALOG finds the bar, and SetProgress sends that bar its position and
 * reports each quarter newly reached.
 */
#include "render/ProgressDialog.h"

#include "Shared/WindowsCompat/WinStubs.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "core/ConsoleBase.h"

using namespace Windows;

namespace {

void Report(const String &title, const char *suffix, int32_t percent) {
    if (!gpConsole)
        return;
    gpConsole->mMessageLevel = ProgressDialog::kConsoleLevel;
    gpConsole->mChannel = "Render";
    gpConsole->mSeverity = ConsoleBase::kUnrated;
    *gpConsole << title;
    if (percent > 0)
        *gpConsole << ' ' << percent << '%';
    *gpConsole << suffix << '\n';
}

} // namespace

ProgressDialog::ProgressDialog(const String &title) : mTitle(title) {}

ProgressDialog::~ProgressDialog() {
    if (mhWnd) {
        DestroyWindow(mhWnd);
        mhWnd = nullptr;
    }
}

void ProgressDialog::Create() {
    mhWnd = CreateDialogParam(nullptr, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kTemplateID)), nullptr,
                              nullptr, 0);
    ShowWindow(mhWnd, 1);
    Report(mTitle, "", 0);
}

int32_t ProgressDialog::SetProgress(float fraction) {
    int32_t position = static_cast<int32_t>(fraction * 100.0f);
    if (position < 1)
        position = 1;
    if (position > 100)
        position = 100;
    // Both ends travel in one word, the minimum 1 in the low half and the maximum 100 in the high
    // half.
    SendMessage(mhProgressBar, kSetRange, 0, static_cast<LPARAM>((100 << 16) | 1));
    SendMessage(mhProgressBar, kSetPos, static_cast<WPARAM>(position), 0);
    // A new step starts from the beginning again.
    const int32_t quarter = position / 25;
    // Position 60 is quarter 2 and reports 50%. A following 10 is quarter 0, below the stored 2,
    // so the new step reports its quarters afresh. A jump from 10 to 80 reports only 75%.
    if (quarter < mLastQuarter)
        mLastQuarter = 0;
    if (quarter > mLastQuarter) {
        mLastQuarter = quarter;
        Report(mTitle, "", quarter * 25);
    }
    return position;
}

bool ProgressDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (message != kInitDialog)
        return false;
    SetWindowText(window, mTitle.c_str());
    mhProgressBar = GetDlgItem(window, kProgressBarID);
    result = 1;
    return true;
}
