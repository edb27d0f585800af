/*
 * Shows message boxes as modal alert panels and hands web addresses to the workspace. The wide
 * message box converts its texts to UTF-8 and calls the narrow one, which leaves the work to
 * RunMessageBox. That routine changes the game window, the cursor and the other windows before the
 * panel runs, and takes the changes back afterwards. Running out of memory is caught in the public
 * calls and becomes a failure value.
 */
#include "Shared/WindowsCompat/WinDialogs.h"

#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/Workspace.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <cstring>
#include <new>
#include <string>

namespace Windows {
namespace {

std::string ButtonTitle(const char *key) {
    return Bundle::LocalizedString("GameWrapper", key);
}

// Wide texts hold code points; they are shown as UTF-8. What is no character becomes U+FFFD.
std::string Utf8(LPCWSTR text) {
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        uint32_t c = static_cast<uint32_t>(*text);
        // Each unit is taken as a whole code point, so a surrogate is never joined with its
        // neighbour and counts as no character. A negative unit becomes a huge unsigned value and
        // is caught by the first test.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

INT RunMessageBox(const std::string &text, const std::string &caption, UINT uType) {
    BasicHWNDImpOBJC *window = GetGameWindowObject();
    GameOpenGLView *view = window ? window->renderView() : nullptr;
    if (window)
        window->startTemporaryWindowedMode();
    // Read before the cursor is forced on, so that a game that had hidden it gets it hidden again.
    const bool cursorWasVisible = view && view->cursorVisible();
    if (view)
        view->setCursorVisible(true);
    HideOtherWindows();

    INT result = 0;
    // The icon and modality flags lie above these bits and change nothing here: MB_TASKMODAL,
    // MB_ICONEXCLAMATION and MB_YESNO together are 0x2034, which leaves 4.
    const UINT kind = uType & 0xF;
    if (kind == MB_OK) {
        Cocoa::AlertPanel panel(caption, text, ButtonTitle("ok"));
        panel.RunModal(GetGameNSWindow());
        result = IDOK;
    } else if (kind == MB_YESNOCANCEL || kind == MB_YESNO) {
        Cocoa::AlertPanel panel(caption, text, ButtonTitle("yes"), ButtonTitle("no"),
                                kind == MB_YESNOCANCEL ? ButtonTitle("cancel") : std::string());
        switch (panel.RunModal(GetGameNSWindow())) {
        case Cocoa::AlertPanel::kDefault:
            result = IDYES;
            break;
        case Cocoa::AlertPanel::kAlternate:
            result = IDNO;
            break;
        case Cocoa::AlertPanel::kOther:
            result = IDCANCEL;
            break;
        case Cocoa::AlertPanel::kDismissed:
            // Closed as the program ends: the answer of closing it without a button, its last one.
            result = kind == MB_YESNOCANCEL ? IDCANCEL : IDNO;
            break;
        }
    } else {
        Cocoa::AlertPanel panel(caption, text, "unsupported");
        panel.RunModal(GetGameNSWindow());
    }

    // The window object may have gone while the panel was up; only the current one is restored.
    if (window && window == GetGameWindowObject()) {
        window->doneTemporaryWindowedMode();
        // The same window may have another view by now, so the saved pointer is only compared
        // until it is known to be the current one.
        if (view && view == window->renderView())
            view->setCursorVisible(cursorWasVisible);
    }
    // Runs even when the game window has gone, because HideOtherWindows was called without regard
    // to it.
    RestoreOtherWindows();
    return result;
}

} // namespace

INT MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    try {
        return RunMessageBox(lpText ? lpText : "", lpCaption ? lpCaption : "", uType);
    } catch (const std::bad_alloc &) {
        // 0 is none of the button codes, so it cannot be mistaken for a pressed button.
        return 0;
    }
}

INT MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    // The conversions allocate before MessageBoxA is entered, so its own handler would not cover
    // them.
    try {
        const std::string text = Utf8(lpText);
        const std::string caption = Utf8(lpCaption);
        return MessageBoxA(hWnd, text.c_str(), caption.c_str(), uType);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

HINSTANCE ShellExecute(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR, LPCSTR, INT) {
    if (lpOperation && std::strcmp(lpOperation, "open") != 0)
        return nullptr;
    // Any value above 32 reports success.
    return OpenWebURL(lpFile) ? reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42)) : nullptr;
}

bool OpenWebURL(LPCSTR address) {
    if (!address)
        return false;
    try {
        std::string url = address;
        // A search with rfind from position 0 can match only at the very start, which makes this a
        // prefix test that does not scan the rest of the address.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
            url.insert(0, "http://");
        return Cocoa::Workspace::OpenURL(url);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace Windows
