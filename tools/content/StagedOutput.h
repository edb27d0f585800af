#pragma once
// A converter's output, written first under a name of its own beside its target (made by mkstemp,
// so two conversions to one target never share it), read back, and only then put in the target's
// place by a rename: a refused or failed output leaves the target as it was, and nothing behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class StagedOutput {
public:
    explicit StagedOutput(const std::filesystem::path &target) : mGiven(target) {
        std::error_code error;
        mTarget = std::filesystem::absolute(target, error);
        if (error)
            return;
        std::string name = ".";
        name += mTarget.filename().string();
        name += ".XXXXXX";
        std::string pattern = (mTarget.parent_path() / name).string();
        const int file = mkstemp(pattern.data());
        if (file < 0)
            return;
        close(file);
        mPath = pattern;
    }
    ~StagedOutput() {
        if (!mPath.empty())
            std::remove(mPath.c_str());
    }
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Whether the temporary file was made; the folder may refuse it.
    bool Made() const { return !mPath.empty(); }
    // Where the output is written and read back; empty when it was not made.
    const std::string &Path() const { return mPath; }
    // The target as it was named, for messages.
    const std::filesystem::path &Target() const { return mGiven; }

    // Puts the written file in the target's place, with the target's permissions when there was one
    // (else those a new file gets); false when it cannot, the temporary file then removed.
    bool Place() {
        if (mPath.empty())
            return false;
        struct stat existing;
        mode_t mode;
        if (stat(mTarget.c_str(), &existing) == 0) {
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        const bool placed = chmod(mPath.c_str(), mode) == 0 && std::rename(mPath.c_str(), mTarget.c_str()) == 0;
        if (!placed)
            std::remove(mPath.c_str());
        mPath.clear();
        return placed;
    }

private:
    std::filesystem::path mGiven;
    std::filesystem::path mTarget;
    std::string mPath;
};
