#pragma once
// The kernel's keeping of where this process may write (Landlock): once restricted, every write of
// every thread (a file written or truncated, anything made, removed, linked or renamed) succeeds only
// beneath the folders allowed, whatever path, link or race led there; reads stay as they were. The
// restriction is for the life of the process and passes to every program it starts. Best effort by
// the kernel's version: the rights an older kernel cannot handle stay unrestricted, and a kernel
// without Landlock (ENOSYS, EOPNOTSUPP, as under a user-mode emulator) leaves the process as it is.
#include <cstdint>
#include <string>
#include <vector>

class WriteBoundary {
public:
    // What may be written beneath an allowed place.
    enum class Rights {
        kEverything, // every write: files, folders, links, devices, sockets, renames between folders
        kFiles,      // regular files only: written, truncated, made and removed (renamed within it)
    };
    struct Allowed {
        std::string path; // an absolute folder, or a file (which may then only be written)
        Rights rights = Rights::kEverything;
    };

    enum class Outcome {
        kRestricted,  // the kernel keeps the boundary
        kUnsupported, // the kernel offers no Landlock: nothing changed
        kFailed,      // the kernel refused the restriction: nothing changed
    };
    struct Result {
        Outcome outcome = Outcome::kFailed;
        int abi = 0;              // the kernel's Landlock version (0: none)
        int error = 0;            // errno of the step that failed or found no Landlock
        bool everyThread = false; // every thread bound at once (else only the calling one)
        std::vector<std::string> skipped; // allowed places that could not be opened (missing)
    };

    // The kernel's Landlock version: 0 when it offers none (error then says why).
    static int AbiVersion(int *error = nullptr);

    // Restricts every write of this process to beneath the allowed places. Where the kernel can
    // bind every thread at once it does; else only the calling thread (and the threads it starts
    // later) is bound, so the caller must restrict before it starts any other thread.
    static Result Restrict(const std::vector<Allowed> &allowed);

    // Whether a restriction is in force in this process (programs started now inherit it).
    static bool InForce();
};
