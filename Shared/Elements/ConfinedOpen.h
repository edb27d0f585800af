#pragma once
// Opens a file or folder that game data or a script names, confined beneath the folder it must lie
// in, in one step with its check: the kernel's openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS
// where it offers it, else a walk one component at a time with O_NOFOLLOW that follows a link only
// while it stays beneath the folder. The kernel refuses every absolute link, so a path it refuses is
// walked, and the walk follows an absolute link whose text lies beneath the folder's real path. An
// absolute path, a ".." above the folder and a link that leads or dangles out of it are refused; only a regular file opens (a folder when O_DIRECTORY is asked),
// and a FIFO, a device or a socket is refused without blocking.
#include <cstdio>
#include <string>
#include <sys/types.h>

class ConfinedOpen {
public:
    enum class Outcome {
        kOpened,
        kFailed, // as the system answered (a missing file, no permission, a folder where a file was asked...)
        kLeadsOut, // the path or a link on it leads or dangles out of the folder
        kNotAFile, // a FIFO, a device, a socket
    };

    struct Result {
        int descriptor = -1; // the caller's to close; never 0, so a null handle stays "no file"
        int error = 0;       // errno when not opened
        Outcome outcome = Outcome::kFailed;
        bool Opened() const { return outcome == Outcome::kOpened; }
        bool Refused() const { return outcome == Outcome::kLeadsOut || outcome == Outcome::kNotAFile; }
    };

    // Opens relative (no leading '/') beneath the folder open as folder (or AT_FDCWD) with open(2)'s
    // flags and mode. The descriptor is close-on-exec and blocks as flags ask.
    static Result Open(int folder, const char *relative, int flags, mode_t mode = 0666);
    // The same beneath the folder named by its system path, which is trusted as it is written.
    static Result Open(const char *folder, const char *relative, int flags, mode_t mode = 0666);
    // The same after the relative path's case is resolved on disk (see PathCaseResolver), for names
    // from data made on a case-insensitive file system. The resolved name is only a name: the open
    // is what confines it.
    static Result OpenResolvingCase(const std::string &folder, const std::string &relative, int flags,
                                    mode_t mode = 0666);

    // An opened result's descriptor as a stdio stream in mode, which then owns it; null when nothing
    // opened, or when no stream can be made (then the descriptor is closed, errno as fdopen left it).
    static FILE *Stream(const Result &result, const char *mode);

    // The folder that holds the path's last component, opened beneath folder (an O_PATH descriptor,
    // usable with the *at calls), and that component in leaf. Refused (kLeadsOut) when the last
    // component is empty, "." or "..": there is nothing to make, remove or rename there.
    static Result OpenParent(int folder, const char *relative, std::string &leaf);

    // A new file in folder for a write that replaces leaf once it is whole: named leaf + ".tmp" (or
    // ".tmp1" and on while a name is taken), made with O_CREAT | O_EXCL | O_NOFOLLOW, so a link
    // planted under that name is never followed. Its descriptor (write-only, close-on-exec), and
    // its name in temporary; -1 with errno on failure.
    static int CreateTemporary(int folder, const std::string &leaf, std::string &temporary,
                               mode_t mode = 0664);
    // Writes the bytes to a temporary beside the path's last component and renames it into place.
    // A relative path lies confined beneath the working folder; an absolute one's folder is
    // trusted as it is written. False, with nothing left behind, when it cannot.
    static bool ReplaceFile(const char *path, const void *bytes, size_t size);

    // Where the path lies beneath folder, lexically (both absolute system paths): the rest of the
    // path, without leading '/', in relative. False when it does not begin with the folder.
    static bool Beneath(const std::string &path, const std::string &folder, std::string &relative);

    // Whether opens go through the kernel's openat2 (false once it answered ENOSYS, or when forced).
    static bool KernelConfines();
    // Test switch: true makes every open take the component walk, as on a kernel without openat2.
    static void ForceWalk(bool walk);
    // Test switch for the tests of the kernel's write boundary alone: true turns the confinement
    // off (paths and links open wherever they lead, through openat2 or the walk, and the lexical
    // checks of script names pass everything). Never for anything but such a test.
    static void SetUnconfinedForTests(bool unconfined);
    static bool UnconfinedForTests();
};
