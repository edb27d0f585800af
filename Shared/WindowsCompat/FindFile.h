#pragma once
// Win32 folder search over FileSearch. A find handle is the address of the search; -1 is invalid.
#include <cstddef>

#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Times are seconds since 1970 in the low words; sizes, access time and the short name stay 0.
struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime; // the status-change time
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime; // the modification time
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATA) == 320);
static_assert(offsetof(WIN32_FIND_DATA, ftCreationTime) == 4);
static_assert(offsetof(WIN32_FIND_DATA, ftLastWriteTime) == 20);
static_assert(offsetof(WIN32_FIND_DATA, cFileName) == 44);

HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA *findData);
// The same for a pattern relative to the folder open as root, searched confined beneath it.
HANDLE FindFirstFileBeneath(int root, LPCSTR pattern, WIN32_FIND_DATA *findData);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA *findData);
BOOL FindClose(HANDLE find);

} // namespace Windows
