#include "platform/Posix/OpenFileBeneath.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace Posix {
namespace {

// Without blocking: a FIFO opens at once and is then refused.
constexpr int kLeafFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The leaf through the kernel's openat2, which keeps every step beneath the folder, or where the
// kernel has none (as under an emulator) without following a link, after which a link whose text
// names a file beside it (no separator) is followed, a few hops at most. -1 with errno.
int OpenLeaf(int folder, const char *leaf) {
#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
    static std::atomic<bool> kernelOffers{true};
    if (kernelOffers.load(std::memory_order_relaxed)) {
        open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = static_cast<uint64_t>(static_cast<unsigned>(kLeafFlags));
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd;
        do
            fd = ::syscall(SYS_openat2, folder, leaf, &how, sizeof how);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno != ENOSYS && errno != EPERM) // EPERM: a seccomp filter that refuses calls it does not know
            return -1;
        kernelOffers.store(false, std::memory_order_relaxed);
    }
#endif
    std::string component = leaf;
    for (int hops = 0; hops < 8; ++hops) {
        int fd;
        do
            fd = ::openat(folder, component.c_str(), kLeafFlags | O_NOFOLLOW);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ELOOP)
            return fd;
        char text[256];
        const ssize_t length = ::readlinkat(folder, component.c_str(), text, sizeof text);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof text) {
            errno = EXDEV;
            return -1;
        }
        component.assign(text, static_cast<size_t>(length));
        if (component.find('/') != std::string::npos || component == "." || component == "..") {
            errno = EXDEV;
            return -1;
        }
    }
    errno = ELOOP;
    return -1;
}

} // namespace

int OpenFileBeneath(int folder, const char *leaf) {
    const int fd = OpenLeaf(folder, leaf);
    if (fd < 0)
        return -1;
    struct stat status;
    const bool statted = ::fstat(fd, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        const int error = !statted ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Reads of a regular file never block; the descriptor reads as one opened to block would.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace Posix
