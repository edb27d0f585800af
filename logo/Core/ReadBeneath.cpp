/*
 * Splits the path at its last slash, opens the folder part as a descriptor and opens the last
 * component relative to it. The returned FILE owns the file's descriptor; the folder's is closed
 * here.
 */
#include "logo/Core/ReadBeneath.h"

#include "platform/Posix/OpenFileBeneath.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

FILE *OpenBeneathItsFolder(const char *path, const char *mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    // "a.png" gives ".", "/a.png" gives "/", "data/a.png" gives "data".
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = EISDIR;
        return nullptr;
    }
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return nullptr;
    const int fd = Posix::OpenFileBeneath(folder, leaf.c_str());
    // Saved first, because close may overwrite errno.
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        errno = openError;
        return nullptr;
    }
    FILE *file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
