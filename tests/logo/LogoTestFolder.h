/*
 * Gives file-based tests a directory of their own and a way to make it the current one. Both
 * classes undo their work in the destructor, and the order matters: a WorkingFolder declared after
 * its LogoTestFolder is destroyed first, so the process steps out before the directory is removed.
 */
#pragma once
// A scratch folder for one test, made fresh and removed afterwards, with helpers to write files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class LogoTestFolder {
public:
    LogoTestFolder() {
        // A writable array, because mkdtemp puts the final name in place of the X's.
        char pattern[] = "/tmp/logo_test_XXXXXX";
        const char *made = mkdtemp(pattern);
        mPath = made ? made : "/tmp";
    }
    ~LogoTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string &Path() const { return mPath; }
    std::string operator/(const std::string &name) const { return mPath + "/" + name; }
    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = *this / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the bytes can be read as
        // soon as the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string mPath;
};

// Works in a folder for the test's time.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string &path) : mOld(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(mOld, ignored);
    }

private:
    std::filesystem::path mOld;
};
