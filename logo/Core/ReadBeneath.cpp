#include "logo/Core/ReadBeneath.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace {

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The leaf beneath the folder: through the kernel's openat2, or where it has none (as under an
// emulator) without following a link, after which a link whose text names a file beside it is
// followed, a few hops at most. -1 with errno (EXDEV for a link out).
int OpenLeafBeneath(int folder, const char *leaf) {
#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
    static std::atomic<bool> kernelOpens{true};
    if (kernelOpens.load(std::memory_order_relaxed)) {
        open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = static_cast<uint64_t>(static_cast<unsigned>(kReadFlags));
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd;
        do
            fd = ::syscall(SYS_openat2, folder, leaf, &how, sizeof how);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno != ENOSYS && errno != EPERM) { // EPERM: a seccomp filter that refuses calls it does not know
            if (errno == ELOOP)
                errno = EXDEV;
            return -1;
        }
        kernelOpens.store(false, std::memory_order_relaxed);
    }
#endif
    std::string component = leaf;
    for (int hops = 0; hops < 8; ++hops) {
        int fd;
        do
            fd = ::openat(folder, component.c_str(), kReadFlags | O_NOFOLLOW);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ELOOP)
            return fd;
        char text[256];
        const ssize_t length = ::readlinkat(folder, component.c_str(), text, sizeof text);
        component.assign(text, length > 0 ? static_cast<size_t>(length) : 0);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof text || component.find('/') != std::string::npos ||
            component == "." || component == "..") {
            errno = EXDEV;
            return -1;
        }
    }
    errno = ELOOP;
    return -1;
}

} // namespace

FILE *OpenBeneathItsFolder(const char *path, const char *mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = EISDIR;
        return nullptr;
    }
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return nullptr;
    const int fd = OpenLeafBeneath(folder, leaf.c_str());
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        errno = openError;
        return nullptr;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Reads of a regular file never block; the stream reads as one that blocks would.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
