#pragma once
// The string calls of the Win32 and C runtime that the engine uses.
#include "Shared/WindowsCompat/WinTypes.h"

#include <cstddef>

namespace Windows {

LPSTR lstrcpy(LPSTR target, LPCSTR source);
LPSTR lstrcat(LPSTR target, LPCSTR source);
INT lstrcmp(LPCSTR a, LPCSTR b);
INT lstrlen(LPCSTR text);
// Copies at most n - 1 characters and always terminates (nothing for n <= 0).
LPSTR lstrcpyn(LPSTR target, LPCSTR source, INT n);
// Formats like sprintf into a buffer of at most 1024 bytes (the call's published limit); answers the
// length written.
INT wsprintf(LPSTR buffer, LPCSTR format, ...) __attribute__((format(printf, 2, 3)));

// a * b / c in single precision, truncated toward zero; -1 when c is 0 or the result does not fit.
INT MulDiv(INT a, INT b, INT c);

// Case-insensitive comparisons: -1, 0 or 1; a text that is a prefix of the other is the smaller.
INT stricmp(const char *a, const char *b);
INT strnicmp(const char *a, const char *b, size_t n);
// In place: letters get bit 0x20 cleared (upper) or set (lower). Answer the text.
char *strupr(char *text);
char *strlwr(char *text);
// Base 10 writes "%d", base 16 "%x" of the 32-bit pattern; any other base raises std::logic_error
// "Unknown base value.". Answers the buffer.
char *itoa(INT value, char *buffer, INT base);

} // namespace Windows
