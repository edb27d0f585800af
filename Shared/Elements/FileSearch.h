#pragma once
// One folder search behind a Win32 find handle: a pattern with one '*' lists the matching entries of
// its folder in sorted order; a pattern without '*' names a single file or folder. The folder is
// opened once and read, and its entries looked up, through its descriptor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Elements/PathCaseResolver.h"

class FileSearch {
public:
    // A search lists at most this many entries of its folder; the rest are not seen.
    static constexpr size_t kMaxEntries = 100000;

    struct Result {
        char name[260]; // at most 259 characters, terminated
        uint8_t isDirectory;
        int32_t modifyTime; // seconds since 1970, when asked for
        int32_t changeTime;
    };

    FileSearch(bool wantModifyTime, bool wantChangeTime);
    ~FileSearch();
    FileSearch(const FileSearch &) = delete;
    FileSearch &operator=(const FileSearch &) = delete;

    // False when the pattern's folder cannot be read, or a pattern without '*' names nothing. The
    // pattern's folder is a system path, trusted as it is written.
    bool Open(const char *pattern);
    // The same for a pattern relative to the folder open as root: its folder is opened confined
    // beneath root (a link that leads out of it lists nothing).
    bool OpenBeneath(int root, const char *pattern);
    // The next matching entry; false at the end.
    bool Next(Result &result);
    // Whether the folder held more entries than a search lists.
    bool Truncated() const { return truncated; }

private:
    bool OpenIn(int root, bool confined, std::string text);
    void Report(const std::string &name, bool isDirectory, Result &result);

    uint8_t wantModifyTime;
    uint8_t wantChangeTime;
    bool truncated = false;
    std::vector<FolderEntry> dir; // the folder's sorted listing, read when the search opens
    size_t dirNext = 0;
    bool dirOpen = false;
    int folder = -1; // the pattern's folder, while the search lasts
    std::string prefix;
    std::optional<std::string> suffix;
    std::optional<FolderEntry> single;
    std::string singleOnDisk; // the single entry's name as found in the folder
};
