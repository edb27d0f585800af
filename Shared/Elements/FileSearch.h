#pragma once
// One folder search behind a Win32 find handle: a pattern with one '*' lists the matching entries of
// its folder in sorted order; a pattern without '*' names a single file or folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Elements/PathCaseResolver.h"

class FileSearch {
public:
    struct Result {
        char name[260]; // at most 259 characters, terminated
        uint8_t isDirectory;
        int32_t modifyTime; // seconds since 1970, when asked for
        int32_t changeTime;
    };

    FileSearch(bool wantModifyTime, bool wantChangeTime);

    // False when the pattern's folder cannot be read, or a pattern without '*' names nothing.
    bool Open(const char *pattern);
    // The next matching entry; false at the end.
    bool Next(Result &result);

private:
    void Report(const std::string &name, bool isDirectory, Result &result);

    uint8_t wantModifyTime;
    uint8_t wantChangeTime;
    std::vector<FolderEntry> dir; // the folder's sorted listing, read when the search opens
    size_t dirNext = 0;
    bool dirOpen = false;
    std::string path; // the pattern's folder, as found on disk
    std::string prefix;
    std::optional<std::string> suffix;
    std::string fullPath;
    std::optional<FolderEntry> single;
};
