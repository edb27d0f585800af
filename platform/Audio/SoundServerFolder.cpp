#include "platform/Audio/SoundServerFolder.h"

#include "platform/Cocoa/OwnerFolder.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A runtime folder the library would take as its own: a folder of this user's, for them alone.
bool IsOwnRuntimeFolder(const struct stat &status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 0777) == 0700;
}

// True when the client's folder holds a "<machine>-runtime" link to an absolute path that is such
// a folder (a server started without a login session made it, and its socket lies there).
bool LinksToARuntimeFolder(const std::string &clientFolder) {
    DIR *listing = ::opendir(clientFolder.c_str());
    if (!listing)
        return false;
    constexpr std::string_view kSuffix = "-runtime";
    bool found = false;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
            continue;
        char target[4096];
        const ssize_t length = ::readlinkat(::dirfd(listing), entry->d_name, target, sizeof target - 1);
        if (length <= 0 || target[0] != '/')
            continue;
        target[length] = 0;
        struct stat status;
        if (::lstat(target, &status) == 0 && IsOwnRuntimeFolder(status)) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

} // namespace

void SoundServerFolder::MakeMissing(const std::string &configHome) {
    if (!configHome.empty())
        OwnerFolder::MakeWithParents(configHome + "/pulse");
}

void SoundServerFolder::KeepRuntimeFilesIn(const std::string &configHome, const std::string &runtimeFolder) {
    if (std::getenv("PULSE_RUNTIME_PATH") || std::getenv("XDG_RUNTIME_DIR"))
        return;
    if (runtimeFolder.empty() || runtimeFolder[0] != '/')
        return;
    if (!configHome.empty() && LinksToARuntimeFolder(configHome + "/pulse"))
        return;
    OwnerFolder::MakeWithParents(runtimeFolder);
    struct stat status;
    if (::lstat(runtimeFolder.c_str(), &status) == 0 && IsOwnRuntimeFolder(status))
        ::setenv("PULSE_RUNTIME_PATH", runtimeFolder.c_str(), 1);
}
