#pragma once
// The Win32 scalar and handle types the engine is written against. Everything that carries a
// pointer at run time (WPARAM, LPARAM, LRESULT, window longs, handles) is pointer-sized; the
// fixed-width types stay 32 bits as on the original platform.
#include <cstdint>

namespace Windows {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using ATOM = uint16_t;
using HRESULT = int32_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LPCSTR = const char *;
using LPSTR = char *;
using LPCWSTR = const wchar_t *;
using LPVOID = void *;
using LPCVOID = const void *;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// The one generic failure code of the emulated interfaces (0xFFFFF81C).
constexpr int32_t kGenericFailure = -2020;

// The window handle is the game window object (see the shell's BasicHWNDImpOBJC, which derives from it).
struct HWND__ {};
using HWND = HWND__ *;

// A file handle is a POSIX descriptor, a find handle a search object, a thread handle a thread record.
using HANDLE = void *;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Handle kinds that are never created on this platform and are always 0.
using HINSTANCE = void *;
using HMODULE = void *;
using HICON = void *;
using HCURSOR = void *;
using HBRUSH = void *;
using HMENU = void *;
using HDC = void *;
using HFONT = void *;
using HBITMAP = void *;
using HGDIOBJ = void *;

// Registry keys: the predefined values 0x80000000 to 0x80000006, or the address of a key record.
struct HKEY__;
using HKEY = HKEY__ *;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

} // namespace Windows
