#pragma once
// The engine's file system as meta streams reach it: the global file system answers their name
// lookups, directories and file openings while it exists. The file system installs it when it is
// made and takes it away when it goes; another one installed before (a tool's, a test's) stays.
#include "meta/MetaFileSystem.h"

class MetaStreamFileSys : public MetaFileSystem {
public:
    static void Install();
    static void Uninstall();

    bool ResolveFileName(String &name) override;
    bool ResolveWritableFileName(String &name) override;
    bool ResetWorkingDirectory() override;
    bool ChangeDirectory(const String &path) override;
    String GetWorkingDirectory() override;
    String GetHomeDirectory() override;
    FileInterface *Open(const String &name, const char *mode) override;
    void DeleteFile(const String &name) override;
    int32_t SetFileAccess(const String &name, int32_t bits) override;
};
