#include "Shared/Elements/ConfinedOpen.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/Elements/WriteWhole.h"

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define CONFINED_OPEN_HAS_OPENAT2 1
#else
#define CONFINED_OPEN_HAS_OPENAT2 0
#endif

namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

// Whether openat2 is still to be tried: cleared when the kernel (or the emulator) lacks it.
std::atomic<bool> gKernelOffers{CONFINED_OPEN_HAS_OPENAT2 != 0};
std::atomic<bool> gForceWalk{false};
// Tests of the kernel's write boundary alone: every path opens wherever it leads.
std::atomic<bool> gUnconfinedForTests{false};

bool ConfinementOff() { return gUnconfinedForTests.load(std::memory_order_relaxed); }

using ConfinedOutcome = ConfinedOpen::Outcome;
using ConfinedResult = ConfinedOpen::Result;

ConfinedResult NotOpened(int error, ConfinedOutcome outcome = ConfinedOutcome::kFailed) {
    ConfinedResult result;
    result.error = error;
    result.outcome = outcome;
    return result;
}

int OpenAtRetrying(int folder, const char *name, int flags, mode_t mode) {
    int descriptor;
    do
        descriptor = openat(folder, name, flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// A descriptor other than 0, which callers that keep descriptors in handles read as "no file".
int AwayFromZero(int descriptor) {
    if (descriptor != 0)
        return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    close(descriptor);
    return moved;
}

// What the open found: a regular file (or a folder when one was asked) is kept, blocking as asked.
ConfinedResult KeepIfFile(int descriptor, int flags) {
    if (descriptor < 0)
        return NotOpened(errno);
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        const int error = errno;
        close(descriptor);
        return NotOpened(error);
    }
    const bool folderWanted = flags & O_DIRECTORY;
    if (folderWanted ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        close(descriptor);
        if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode) || S_ISREG(info.st_mode))
            return NotOpened(S_ISDIR(info.st_mode) ? EISDIR : ENOTDIR);
        return NotOpened(EACCES, ConfinedOutcome::kNotAFile);
    }
    if (!(flags & (O_NONBLOCK | O_PATH))) {
        // F_SETFL sets only these of the status flags: the others stay as opened.
        if (fcntl(descriptor, F_SETFL, flags & (O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME)) != 0) {
            const int error = errno;
            close(descriptor);
            return NotOpened(error);
        }
    }
    ConfinedResult result;
    result.descriptor = AwayFromZero(descriptor);
    if (result.descriptor < 0)
        return NotOpened(errno);
    result.outcome = ConfinedOutcome::kOpened;
    return result;
}

// The flags of the last step: never blocking on a FIFO (O_PATH opens nothing, so needs none).
int LastStepFlags(int flags) {
    flags |= O_CLOEXEC | O_NOFOLLOW;
    if (!(flags & O_PATH))
        flags |= O_NONBLOCK;
    return flags;
}

// The kernel's answers that mean the path was refused for where it leads or what it is.
ConfinedResult FromSystemError(int error) {
    switch (error) {
    case EXDEV: // beneath the folder it is not
    case ELOOP: // a magic link, or links without end
        return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
    case ENXIO: // a FIFO without a reader, a socket, a device without its driver
        return NotOpened(EACCES, ConfinedOutcome::kNotAFile);
    default:
        return NotOpened(error);
    }
}

#if CONFINED_OPEN_HAS_OPENAT2
// False (errno ENOSYS) when the kernel has no openat2; otherwise the open's result.
bool KernelOpen(int folder, const char *relative, int flags, mode_t mode, ConfinedResult &result) {
    open_how how;
    std::memset(&how, 0, sizeof(how));
    how.flags =
        static_cast<uint64_t>(static_cast<unsigned>(flags | O_CLOEXEC | (flags & O_PATH ? 0 : O_NONBLOCK)));
    how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0; // else EINVAL
    how.resolve = ConfinementOff() ? 0 : RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long descriptor;
    do
        descriptor = syscall(SYS_openat2, folder, relative, &how, sizeof(how));
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && (errno == ENOSYS || errno == EPERM)) {
        // EPERM: a seccomp filter that refuses calls it does not know.
        gKernelOffers.store(false, std::memory_order_relaxed);
        return false;
    }
    if (descriptor < 0) {
        result = FromSystemError(errno);
        return true;
    }
    result = KeepIfFile(static_cast<int>(descriptor), flags);
    return true;
}
#endif

// The walk: one component at a time from the folder, each opened without following a link; a link
// is read and its text put in its place, so long as it is relative and its ".." stay beneath.
class ComponentWalk {
public:
    explicit ComponentWalk(int root) : mRoot(root) {}
    ~ComponentWalk() {
        for (int folder : mFolders)
            close(folder);
    }

    ConfinedResult Open(const char *relative, int flags, mode_t mode) {
        std::string rest(relative);
        int links = 0;
        if (rest[0] == '/' && !PushUnconfined("/"))
            return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
        for (;;) {
            size_t begin = rest.find_first_not_of('/');
            if (begin == std::string::npos) // the path ends in a folder
                return OpenHere(".", flags, mode);
            size_t end = rest.find('/', begin);
            const std::string component =
                rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            rest.erase(0, end == std::string::npos ? rest.size() : end);
            const bool last = rest.find_first_not_of('/') == std::string::npos;
            if (component == ".")
                continue;
            if (component == "..") {
                if (ConfinementOff()) {
                    if (!PushUnconfined(".."))
                        return NotOpened(errno);
                    continue;
                }
                if (mFolders.empty())
                    return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
                close(mFolders.back());
                mFolders.pop_back();
                continue;
            }
            int descriptor;
            if (last && rest.empty())
                descriptor = OpenAtRetrying(Here(), component.c_str(), LastStepFlags(flags), mode);
            else
                descriptor = OpenAtRetrying(Here(), component.c_str(),
                                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
            if (descriptor >= 0 && last && rest.empty() && (flags & O_PATH)) {
                // O_PATH with O_NOFOLLOW opens a link itself: it is followed as below.
                struct stat info;
                if (fstat(descriptor, &info) == 0 && S_ISLNK(info.st_mode)) {
                    close(descriptor);
                    descriptor = -1;
                    errno = ELOOP;
                }
            }
            if (descriptor >= 0) {
                if (last && rest.empty())
                    return KeepIfFile(descriptor, flags);
                mFolders.push_back(descriptor);
                continue;
            }
            const int error = errno;
            if (error != ELOOP && error != ENOTDIR && error != EMLINK)
                return FromSystemError(error);
            // Perhaps a link: its text takes its place.
            std::string target;
            if (!ReadLink(component, target))
                return FromSystemError(error);
            if (++links > kMaxLinks)
                return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
            if (target.empty())
                return NotOpened(ENOENT);
            if (target[0] == '/' && ConfinementOff()) {
                if (!PushUnconfined("/"))
                    return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
            } else if (target[0] == '/') {
                // An absolute link is followed when its text names a place beneath the folder's
                // real path: the walk starts again from the folder with the part below it, so its
                // "..", and links on it, are checked as any other.
                std::string below;
                if (!RootRealPath() || !ConfinedOpen::Beneath(target, mRootReal, below))
                    return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
                for (int folder : mFolders)
                    close(folder);
                mFolders.clear();
                target = below.empty() ? std::string(".") : below;
            }
            rest.insert(0, target + (rest.empty() ? "" : "/"));
        }
    }

private:
    int Here() const { return mFolders.empty() ? mRoot : mFolders.back(); }

    // Unconfined (tests only): goes on from the root ("/") or the folder above ("..") as the
    // kernel would. False when confined, or when it cannot.
    bool PushUnconfined(const char *where) {
        if (!ConfinementOff())
            return false;
        const int folder = OpenAtRetrying(where[0] == '/' ? AT_FDCWD : Here(), where,
                                          O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (folder >= 0)
            mFolders.push_back(folder);
        return folder >= 0;
    }

    ConfinedResult OpenHere(const char *name, int flags, mode_t mode) {
        return KeepIfFile(
            OpenAtRetrying(Here(), name, LastStepFlags(flags & ~(O_CREAT | O_EXCL | O_TRUNC)), mode), flags);
    }

    bool ReadLink(const std::string &name, std::string &target) const {
        char text[4096];
        const ssize_t length = readlinkat(Here(), name.c_str(), text, sizeof(text));
        if (length < 0 || static_cast<size_t>(length) >= sizeof(text))
            return false;
        target.assign(text, static_cast<size_t>(length));
        return true;
    }

    // The folder's real path, read once a walk meets an absolute link; false when it cannot be known.
    bool RootRealPath() {
        if (!mRootReal.empty())
            return true;
        char text[4096];
        ssize_t length;
        if (mRoot == AT_FDCWD) {
            if (!getcwd(text, sizeof(text)))
                return false;
            length = static_cast<ssize_t>(std::strlen(text));
        } else {
            char link[32];
            std::snprintf(link, sizeof(link), "/proc/self/fd/%d", mRoot);
            length = readlink(link, text, sizeof(text));
            if (length <= 0 || static_cast<size_t>(length) >= sizeof(text) || text[0] != '/')
                return false;
        }
        mRootReal.assign(text, static_cast<size_t>(length));
        return true;
    }

    int mRoot;
    std::vector<int> mFolders; // the folders below the root the walk is in, innermost last
    std::string mRootReal;
};

} // namespace

ConfinedOpen::Result ConfinedOpen::Open(int folder, const char *relative, int flags, mode_t mode) {
    if (!relative)
        return NotOpened(EINVAL);
    if (!*relative)
        return NotOpened(ENOENT);
    if (relative[0] == '/' && !ConfinementOff())
        return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
#if CONFINED_OPEN_HAS_OPENAT2
    if (KernelConfines()) {
        // The kernel refuses every absolute link, and those inside are followed: a refusal for
        // where the path leads is decided again by the walk, which follows them.
        ConfinedResult result;
        if (KernelOpen(folder, relative, flags, mode, result) && result.outcome != ConfinedOutcome::kLeadsOut)
            return result;
    }
#endif
    return ComponentWalk(folder).Open(relative, flags, mode);
}

ConfinedOpen::Result ConfinedOpen::Open(const char *folder, const char *relative, int flags, mode_t mode) {
    if (!folder || !*folder)
        return NotOpened(ENOENT);
    const int root = OpenAtRetrying(AT_FDCWD, folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (root < 0)
        return NotOpened(errno);
    ConfinedResult result = Open(root, relative, flags, mode);
    close(root);
    return result;
}

ConfinedOpen::Result ConfinedOpen::OpenResolvingCase(const std::string &folder, const std::string &relative,
                                                     int flags, mode_t mode) {
    if (folder.empty())
        return NotOpened(ENOENT);
    // The folder is trusted as it is written (its case resolved when it differs on disk); every
    // name beneath it is looked up and opened through its descriptor.
    int root = OpenAtRetrying(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (root < 0 && errno == ENOENT)
        root = OpenAtRetrying(AT_FDCWD, PathCaseResolver::Instance().Resolve(folder).c_str(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (root < 0)
        return NotOpened(errno);
    // The names are looked up without regard to case only when they are not found as written; an
    // open that may create looks first, so that it replaces the file of another case.
    ConfinedResult result;
    if (!(flags & O_CREAT)) {
        result = Open(root, relative.c_str(), flags, mode);
        if (result.outcome != ConfinedOutcome::kFailed || result.error != ENOENT || relative.empty() ||
            relative[0] == '/') {
            close(root);
            return result;
        }
    }
    const std::string resolved = PathCaseResolver::Instance().ResolveBeneath(root, relative);
    if (flags & O_CREAT || resolved != relative)
        result = Open(root, resolved.c_str(), flags, mode);
    close(root);
    return result;
}

ConfinedOpen::Result ConfinedOpen::OpenParent(int folder, const char *relative, std::string &leaf) {
    if (!relative)
        return NotOpened(EINVAL);
    std::string path(relative);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
    if (slash == 0 && !ConfinementOff())
        return NotOpened(EACCES, ConfinedOutcome::kLeadsOut);
    const std::string parent =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    return Open(folder, parent.c_str(), O_PATH | O_DIRECTORY);
}

int ConfinedOpen::CreateTemporary(int folder, const std::string &leaf, std::string &temporary, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = leaf + ".tmp" + (attempt ? std::to_string(attempt) : std::string());
        const int descriptor = OpenAtRetrying(folder, temporary.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor >= 0)
            return AwayFromZero(descriptor);
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

FILE *ConfinedOpen::Stream(const Result &result, const char *mode) {
    if (!result.Opened())
        return nullptr;
    FILE *file = fdopen(result.descriptor, mode);
    if (!file) {
        const int error = errno;
        close(result.descriptor);
        errno = error;
    }
    return file;
}

bool ConfinedOpen::ReplaceFile(const char *path, const void *bytes, size_t size) {
    if (!path || !*path)
        return false;
    std::string leaf;
    ConfinedResult parent;
    if (path[0] == '/') {
        const std::string text(path);
        const size_t slash = text.rfind('/');
        leaf = text.substr(slash + 1);
        const std::string folder = slash == 0 ? std::string("/") : text.substr(0, slash);
        parent.descriptor = OpenAtRetrying(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (leaf.empty() || leaf == "." || leaf == ".." || parent.descriptor < 0) {
            if (parent.descriptor >= 0)
                close(parent.descriptor);
            return false;
        }
    } else {
        parent = OpenParent(AT_FDCWD, path, leaf);
        if (!parent.Opened())
            return false;
    }
    std::string temporary;
    const int file = CreateTemporary(parent.descriptor, leaf, temporary);
    bool written = file >= 0 && WriteWhole(file, bytes, size);
    if (file >= 0)
        written = close(file) == 0 && written;
    if (file >= 0 &&
        (!written || renameat(parent.descriptor, temporary.c_str(), parent.descriptor, leaf.c_str()) != 0)) {
        unlinkat(parent.descriptor, temporary.c_str(), 0);
        written = false;
    }
    close(parent.descriptor);
    if (written)
        PathCaseResolver::Instance().NoteNamesChanged();
    return written;
}

bool ConfinedOpen::Beneath(const std::string &path, const std::string &folder, std::string &relative) {
    size_t length = folder.size();
    while (length > 1 && folder[length - 1] == '/')
        --length;
    if (length == 0 || path.compare(0, length, folder, 0, length) != 0)
        return false;
    if (path.size() > length && path[length] != '/' && folder[length - 1] != '/')
        return false;
    const size_t begin = path.find_first_not_of('/', length);
    relative = begin == std::string::npos ? std::string() : path.substr(begin);
    return true;
}

bool ConfinedOpen::KernelConfines() {
    return gKernelOffers.load(std::memory_order_relaxed) && !gForceWalk.load(std::memory_order_relaxed);
}

void ConfinedOpen::ForceWalk(bool walk) {
    gForceWalk.store(walk, std::memory_order_relaxed);
}

void ConfinedOpen::SetUnconfinedForTests(bool unconfined) {
    gUnconfinedForTests.store(unconfined, std::memory_order_relaxed);
}

bool ConfinedOpen::UnconfinedForTests() {
    return ConfinementOff();
}
