/*
 * Turns a folder search into the Win32 find calls: a heap-allocated FileSearch serves as the
 * handle, and each step copies its next match into the caller's record. Both ways of starting go
 * through StartFind, which also fetches the first match, so a handle is given out only when there
 * is something to report. Each handle given out needs one FindClose, which frees the search.
 */
#include "Shared/WindowsCompat/FindFile.h"

#include <cstring>
#include <new>

#include "Shared/Elements/FileSearch.h"

namespace Windows {

namespace {

// root < 0: the pattern's folder is a path trusted as written.
HANDLE StartFind(int root, LPCSTR pattern, WIN32_FIND_DATA *findData) {
    if (findData)
        std::memset(findData, 0, sizeof(*findData));
    FileSearch *search = new (std::nothrow) FileSearch(true, true);
    if (!search)
        return INVALID_HANDLE_VALUE;
    const bool opened = root < 0 ? search->Open(pattern) : search->OpenBeneath(root, pattern);
    // An empty result gives the invalid handle just as a failed open does. So does a null
    // findData, because FindNextFile refuses it.
    if (!opened || !FindNextFile(search, findData)) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

} // namespace

HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA *findData) { return StartFind(-1, pattern, findData); }

HANDLE FindFirstFileBeneath(int root, LPCSTR pattern, WIN32_FIND_DATA *findData) {
    // StartFind takes a negative root to mean an unconfined search, so one is refused here first.
    return root < 0 ? INVALID_HANDLE_VALUE : StartFind(root, pattern, findData);
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA *findData) {
    if (!find || find == INVALID_HANDLE_VALUE || !findData)
        return FALSE;
    std::memset(findData, 0, sizeof(*findData));
    FileSearch::Result entry;
    if (!static_cast<FileSearch *>(find)->Next(entry))
        return FALSE;
    findData->dwFileAttributes = entry.isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0;
    findData->ftCreationTime.dwLowDateTime = static_cast<DWORD>(entry.changeTime);
    findData->ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(entry.modifyTime);
    std::memcpy(findData->cFileName, entry.name, sizeof(entry.name));
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (!find || find == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<FileSearch *>(find);
    return TRUE;
}

} // namespace Windows
