#pragma once
// INI files, kept in the preference store: no file is opened. The values of section S of an INI file
// live in the preference section "<file name without folders>#S".
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

// The value (or the default, "" when none is given) cut to fit the buffer with its terminator. Answers
// the full length of that text, which may exceed the buffer.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName);
// The value's leading decimal digits (0 when there are none), or the default.
INT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Stores the value in the user's preferences and writes them to disk.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

} // namespace Windows
