/*
 * Turns a Windows-style pattern into a folder descriptor plus either a prefix and suffix to match
 * or one looked-up name, then hands out results one at a time. Both ways of opening change
 * backslashes to slashes and meet in OpenIn, which differs for them only in how the folder is
 * opened. A successful open must come before Next, which walks the listing read at that time. The
 * descriptor stays open until the destructor or another open, because the entries' times are read
 * through it.
 */
#include "Shared/Elements/FileSearch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"

FileSearch::FileSearch(bool wantModifyTime, bool wantChangeTime)
    : wantModifyTime(wantModifyTime), wantChangeTime(wantChangeTime) {}

FileSearch::~FileSearch() {
    if (folder >= 0)
        close(folder);
}

bool FileSearch::Open(const char *pattern) {
    if (!pattern)
        return false;
    std::string text(pattern);
    for (char &c : text)
        if (c == '\\')
            c = '/';
    if (!text.empty() && text[0] == '/')
        return OpenIn(-1, false, text);
    return OpenIn(AT_FDCWD, false, text);
}

bool FileSearch::OpenBeneath(int root, const char *pattern) {
    // AT_FDCWD is negative too, so the working folder cannot be passed as root here.
    if (!pattern || root < 0)
        return false;
    std::string text(pattern);
    for (char &c : text)
        if (c == '\\')
            c = '/';
    return OpenIn(root, true, text);
}

bool FileSearch::OpenIn(int root, bool confined, std::string text) {
    if (folder >= 0)
        close(folder);
    folder = -1;
    const size_t slash = text.rfind('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string path = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                   : text.substr(0, slash);
    // "*.*" lists names without a dot as well. With a second star the leading one is dropped, so
    // "*ab*" becomes "ab*".
    if (name == "*.*")
        name = "*";
    else if (!name.empty() && name[0] == '*' && name.find('*', 1) != std::string::npos)
        name.erase(0, 1);

    PathCaseResolver &resolver = PathCaseResolver::Instance();
    if (confined) {
        const ConfinedOpen::Result opened =
            ConfinedOpen::Open(root, resolver.ResolveBeneath(root, path).c_str(), O_RDONLY | O_DIRECTORY);
        folder = opened.descriptor;
    } else {
        // A trusted folder: resolved in case as a whole, then opened once.
        const std::string onDisk = resolver.Resolve(path);
        do
            folder = open(onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (folder < 0 && errno == EINTR);
    }
    if (folder < 0)
        return false;

    const size_t star = name.find('*');
    if (star != std::string::npos) {
        prefix = name.substr(0, star);
        suffix = name.substr(star + 1);
        dirOpen = PathCaseResolver::ReadFolderAt(folder, dir, kMaxEntries, &truncated);
        dirNext = 0;
        // True even when no entry matches; the first Next then returns false.
        return dirOpen;
    }
    if (name.empty())
        return false;
    const std::string onDisk = resolver.MatchIn(folder, name);
    struct stat info;
    // A link counts as found even when its target is missing.
    if (fstatat(folder, onDisk.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    single = FolderEntry{name, false};
    singleOnDisk = onDisk;
    return true;
}

bool FileSearch::Next(Result &result) {
    if (single) {
        // The on-disk name serves to look up the times; the name reported is then replaced by the
        // one the pattern spelled.
        Report(singleOnDisk, false, result);
        const size_t length = std::min(single->name.size(), sizeof(result.name) - 1);
        std::memset(result.name, 0, sizeof(result.name));
        std::memcpy(result.name, single->name.data(), length);
        single.reset();
        return true;
    }
    if (!dirOpen)
        return false;
    while (dirNext < dir.size()) {
        const FolderEntry &entry = dir[dirNext++];
        const std::string &name = entry.name;
        if (name.size() > 1 && name[0] == '.')
            continue;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // The prefix matched, so the subtraction cannot wrap. The length test keeps prefix and
        // suffix from sharing characters: "ab*b" does not match "ab".
        if (suffix && (name.size() - prefix.size() < suffix->size() ||
                       name.compare(name.size() - suffix->size(), suffix->size(), *suffix) != 0))
            continue;
        Report(name, entry.isDirectory, result);
        return true;
    }
    return false;
}

// name is the entry's name in the search's folder.
void FileSearch::Report(const std::string &name, bool isDirectory, Result &result) {
    // Zeroing first terminates the name and leaves a time at 0 when it was not asked for or the
    // lookup fails.
    std::memset(&result, 0, sizeof(result));
    const size_t length = std::min(name.size(), sizeof(result.name) - 1);
    std::memcpy(result.name, name.data(), length);
    result.isDirectory = isDirectory ? 1 : 0;
    if (!wantModifyTime && !wantChangeTime)
        return;
    // The entry's own times: a link's target may lie anywhere.
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (wantModifyTime)
        result.modifyTime = static_cast<int32_t>(info.st_mtime);
    if (wantChangeTime)
        result.changeTime = static_cast<int32_t>(info.st_ctime);
}
