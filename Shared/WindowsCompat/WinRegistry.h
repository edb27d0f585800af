#pragma once
// The registry, kept in the application's preferences: each predefined root key is one preference
// entry ("RegRoot", "RegUser", ...) holding a dictionary tree of subkeys and values. Every call returns 0
// on success and -2020 on any failure.
#include "Shared/WindowsCompat/WinTypes.h"

#include <cstdint>

namespace Windows {

using REGSAM = DWORD;
using PHKEY = HKEY *;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000004});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(uintptr_t{0x80000005});
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000006});

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the named subkey (the name is one level; '\' does not descend), creating it when missing. The
// disposition tells whether this call created it. Class, options, access and security are not used.
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    LPVOID security, PHKEY result, DWORD *disposition);
LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result);
// Opens an existing subkey.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result);

// Stores a REG_SZ (the text within the size), REG_BINARY (size bytes) or REG_DWORD (4 bytes) value.
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
// Reads a value and its type. For text the size becomes its length without terminator and the buffer
// must be larger than that; for bytes the size becomes their count; a number needs 4 bytes.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);

// Writes the preferences to disk and closes an opened key; keys opened beneath it stay usable.
LONG RegCloseKey(HKEY key);
// Not supported: does nothing.
LONG RegDeleteKey(HKEY key, LPCSTR subKey);

} // namespace Windows
