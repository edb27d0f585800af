#pragma once
// Message boxes as alert panels with localized button titles, and web addresses handed to the browser.
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

constexpr UINT MB_OK = 0;
constexpr UINT MB_YESNOCANCEL = 3;
constexpr UINT MB_YESNO = 4;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr INT IDOK = 1;
constexpr INT IDCANCEL = 2;
constexpr INT IDYES = 6;
constexpr INT IDNO = 7;

// Shows the text and caption as they are, with the buttons of the low four bits of the type (MB_OK,
// MB_YESNOCANCEL, MB_YESNO; any other: one "unsupported" button and the result 0), and returns the
// pressed button's code. A full-screen game gives way to a window meanwhile; the cursor shows.
INT MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
INT MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Verb "open" (or none): the file is a web address for OpenWebURL; the rest is not used. A value above
// 32 when the address was handed to the browser, else 0.
HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                       INT nShowCmd);

// Opens the address in the default browser; "http://" is put in front of an address that begins with
// neither "http://" nor "https://". False when it is no URL or could not be handed over.
bool OpenWebURL(LPCSTR address);

} // namespace Windows
