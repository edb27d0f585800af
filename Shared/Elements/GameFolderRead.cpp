#include "Shared/Elements/GameFolderRead.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"

namespace {

constinit LogChannel gGameFolderReadLog("code", "FileSystem", LogChannel::kWarning);

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folders a named file may be read beneath, as their texts give them and as the system has
// them (links in their own paths resolved).
void ReadableFolders(std::vector<std::string> &folders) {
    std::string given[3] = {GetResourcePath(), std::string(), std::string()};
    if (const char *user = std::getenv("QUORVANE_USER_DIRECTORY"))
        given[1] = FixPathSeparators(user);
    if (char *working = getcwd(nullptr, 0)) {
        given[2] = working;
        std::free(working);
    }
    for (std::string &text : given) {
        std::string folder = WithoutTrailingSlashes(std::move(text));
        // A relative folder is no folder of the game's, and the root would allow everything.
        if (folder.size() < 2 || folder[0] != '/')
            continue;
        if (char *real = realpath(folder.c_str(), nullptr)) {
            if (folder != real)
                folders.emplace_back(real);
            std::free(real);
        }
        folders.push_back(std::move(folder));
    }
}

void WarnRefused(const std::string &path, ConfinedOpen::Outcome why) {
    const bool notAFile = why == ConfinedOpen::Outcome::kNotAFile;
    const std::string place = std::string(notAFile ? "game folder read\nnot a file\n" : "game folder read\nout\n") + path;
    if (!gGameFolderReadLog.CountWarning(place, {}))
        return;
    gGameFolderReadLog.FirstWarning(place, "\"%s\" %s; refused", path.c_str(),
                                    notAFile ? "is not a regular file (a FIFO, a device or a socket)"
                                             : "is outside the game's data folder, the user directory and the "
                                               "working folder, or leads out of them by a link");
}

} // namespace

ConfinedOpen::Result GameFolderRead::Open(const char *path) {
    ConfinedOpen::Result result;
    result.error = ENOENT;
    if (!path || !*path)
        return result;
    const std::string text = FixPathSeparators(path);
    std::string absolute = text;
    if (text[0] != '/') {
        char *working = getcwd(nullptr, 0);
        if (!working) {
            result.error = errno;
            return result;
        }
        absolute = std::string(working) + "/" + text;
        std::free(working);
    }
    std::vector<std::string> folders;
    ReadableFolders(folders);
    // The broadest folder that holds the path: a ".." or a link that stays inside the game's
    // folder is followed even where it leaves a narrower one (the working folder below the data
    // folder).
    const std::string *root = nullptr;
    std::string relative;
    for (const std::string &folder : folders) {
        std::string rest;
        if ((!root || folder.size() < root->size()) && ConfinedOpen::Beneath(absolute, folder, rest)) {
            root = &folder;
            relative = rest.empty() ? std::string(".") : rest;
        }
    }
    if (root)
        result = ConfinedOpen::OpenResolvingCase(*root, relative, O_RDONLY);
    else if (ConfinedOpen::UnconfinedForTests())
        result = ConfinedOpen::Open(AT_FDCWD, absolute.c_str(), O_RDONLY);
    else {
        result.outcome = ConfinedOpen::Outcome::kLeadsOut;
        result.error = EACCES;
    }
    if (result.Refused())
        WarnRefused(text, result.outcome);
    return result;
}
