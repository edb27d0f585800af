/*
 * Creates and enters a temporary folder, then on destruction returns to the previous directory and
 * deletes the folder with its contents. The working directory belongs to the whole process, so the
 * static Write and Read resolve relative paths against whichever folder is current.
 */
#pragma once
// A fresh folder for a file test, made the working directory while the test runs.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> count{0};
        mPrevious = std::filesystem::current_path();
        // The process id separates programs running at once, and the counter separates folders
        // within one program.
        mPath = std::filesystem::temp_directory_path() /
                ("scratch_" + std::to_string(getpid()) + "_" + std::to_string(count++));
        std::filesystem::create_directories(mPath);
        std::filesystem::current_path(mPath);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // Leaves the folder before deleting it; the error code keeps filesystem failures from
        // throwing out of the destructor.
        std::filesystem::current_path(mPrevious, ignored);
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::filesystem::path &Path() const { return mPath; }

    // Writes a file relative to the folder, making its parent folders.
    static void Write(const std::string &relative, const std::string &contents) {
        std::filesystem::path file(relative);
        if (file.has_parent_path())
            std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    static std::string Read(const std::string &relative) {
        std::ifstream in(relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mPrevious;
    std::filesystem::path mPath;
};
