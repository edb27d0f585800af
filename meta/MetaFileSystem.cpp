#include "meta/MetaFileSystem.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "meta/MetaDiskFile.h"

namespace {

// An empty path stays empty, since adding a separator would turn it into the root.
String WithSeparator(String path) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '/';
    return path;
}

// The stand-in's paths are system paths: '/' separators, absolute.
String AbsolutePath(const String &path) {
    const std::filesystem::path given(FixPathSeparators(path.c_str()));
    if (given.is_absolute())
        return String(given.lexically_normal().string().c_str());
    // With an error_code, current_path does not throw; if it fails it yields an empty path and the
    // answer stays relative.
    std::error_code ignored;
    return String((std::filesystem::current_path(ignored) / given).lexically_normal().string().c_str());
}

bool IsFolder(const String &path) {
    struct stat info;
    return StatPath(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const String &path) {
    struct stat info;
    return StatPath(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class DiskFileSystem : public MetaFileSystem {
public:
    bool ResolveFileName(String &name) override {
        if (name.empty() || !IsFile(name))
            return false;
        name = AbsolutePath(name);
        return true;
    }

    bool ResetWorkingDirectory() override {
        mWorkingDirectory.clear();
        return true;
    }

    bool ChangeDirectory(const String &path) override {
        if (path.empty() || !IsFolder(path))
            return false;
        // Reached only for an existing folder, so a refused change keeps the one recorded before.
        mWorkingDirectory = WithSeparator(AbsolutePath(path));
        return true;
    }

    String GetWorkingDirectory() override {
        return mWorkingDirectory.empty() ? GetHomeDirectory() : mWorkingDirectory;
    }

    String GetHomeDirectory() override { return WithSeparator(AbsolutePath(".")); }

    FileInterface *Open(const String &name, const char *mode) override {
        if (!mode)
            return nullptr;
        // Reading needs only a leading 'r', but writing needs the full "wb": "w" or "ab" gets
        // null.
        if (mode[0] == 'r')
            return MetaDiskFile::Open(name, false);
        if (std::strncmp(mode, "wb", 2) == 0)
            return MetaDiskFile::Open(name, true);
        return nullptr;
    }

    void DeleteFile(const String &name) override { MetaDiskFile::Delete(name); }

    int32_t SetFileAccess(const String &name, int32_t bits) override {
        struct stat info;
        if (StatPath(name.c_str(), &info) != 0)
            return 0;
        // Bit 1 wins when both bits are set, and it gives back only the owner's right: 0664 made
        // read-only is 0444, and made writable again is 0644. With neither bit the mode is set
        // unchanged.
        mode_t mode = info.st_mode & 07777;
        if (bits & 1)
            mode |= S_IWUSR;
        else if (bits & 2)
            mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
        return chmod(SystemPath(name.c_str()).c_str(), mode) == 0 ? 1 : 0;
    }

private:
    String mWorkingDirectory;
};

MetaFileSystem *gpInstalled = nullptr;

} // namespace

MetaFileSystem &MetaFileSystem::Get() {
    // The choice is made anew at each call, so a reference kept across an Install still names the
    // earlier file system.
    static DiskFileSystem disk;
    return gpInstalled ? *gpInstalled : disk;
}

void MetaFileSystem::Install(MetaFileSystem *fileSystem) {
    gpInstalled = fileSystem;
}

MetaFileSystem *MetaFileSystem::Installed() {
    return gpInstalled;
}
