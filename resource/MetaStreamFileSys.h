#pragma once
// The engine's file system as meta streams reach it: the file system it wraps answers their name
// lookups, directories and file openings. Each file system holds one and installs it when it is
// made, unless another is installed already (a tool's, a test's, an older file system's), and takes
// it away when it goes.
#include "meta/MetaFileSystem.h"

class FileSysBase;

class MetaStreamFileSys : public MetaFileSystem {
public:
    explicit MetaStreamFileSys(FileSysBase &fileSys) : mFileSys(fileSys) {}
    MetaStreamFileSys(const MetaStreamFileSys &) = delete;
    MetaStreamFileSys &operator=(const MetaStreamFileSys &) = delete;

    void Install();
    void Uninstall();

    bool ResolveFileName(String &name) override;
    bool ResolveWritableFileName(String &name) override;
    bool ResetWorkingDirectory() override;
    bool ChangeDirectory(const String &path) override;
    String GetWorkingDirectory() override;
    String GetHomeDirectory() override;
    FileInterface *Open(const String &name, const char *mode) override;
    void DeleteFile(const String &name) override;
    int32_t SetFileAccess(const String &name, int32_t bits) override;
    String GetFallbackWriteFolder(const String &folder) override;
    String GetConfiningFolder(const String &folder) override;
    void DescribeWriter(std::string &out) override;

private:
    FileSysBase &mFileSys;
};
