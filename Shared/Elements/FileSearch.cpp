#include "Shared/Elements/FileSearch.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

FileSearch::FileSearch(bool wantModifyTime, bool wantChangeTime)
    : wantModifyTime(wantModifyTime), wantChangeTime(wantChangeTime) {}

bool FileSearch::Open(const char *pattern) {
    if (!pattern)
        return false;
    std::string text(pattern);
    for (char &c : text)
        if (c == '\\')
            c = '/';
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        text.insert(0, "./");
        slash = 1;
    }
    std::string name = text.substr(slash + 1);
    path = slash == 0 ? "/" : text.substr(0, slash);

    if (name == "*.*")
        name = "*";
    else if (!name.empty() && name[0] == '*' && name.find('*', 1) != std::string::npos)
        name.erase(0, 1);

    PathCaseResolver &resolver = PathCaseResolver::Instance();
    const size_t star = name.find('*');
    if (star != std::string::npos) {
        prefix = name.substr(0, star);
        suffix = name.substr(star + 1);
        path = resolver.Resolve(path);
        dirOpen = PathCaseResolver::ReadFolder(path, dir);
        dirNext = 0;
        return dirOpen;
    }

    fullPath = resolver.Resolve(text);
    struct stat info;
    if (stat(fullPath.c_str(), &info) != 0)
        return false;
    single = FolderEntry{name, false};
    return true;
}

bool FileSearch::Next(Result &result) {
    if (single) {
        Report(single->name, false, result);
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
        if (suffix && (name.size() - prefix.size() < suffix->size() ||
                       name.compare(name.size() - suffix->size(), suffix->size(), *suffix) != 0))
            continue;
        fullPath.assign(path).append("/").append(name);
        Report(name, entry.isDirectory, result);
        return true;
    }
    return false;
}

// fullPath names the entry on disk when this runs.
void FileSearch::Report(const std::string &name, bool isDirectory, Result &result) {
    std::memset(&result, 0, sizeof(result));
    const size_t length = std::min(name.size(), sizeof(result.name) - 1);
    std::memcpy(result.name, name.data(), length);
    result.isDirectory = isDirectory ? 1 : 0;
    if (!wantModifyTime && !wantChangeTime)
        return;
    struct stat info;
    if (stat(fullPath.c_str(), &info) != 0)
        return;
    if (wantModifyTime)
        result.modifyTime = static_cast<int32_t>(info.st_mtime);
    if (wantChangeTime)
        result.changeTime = static_cast<int32_t>(info.st_ctime);
}
