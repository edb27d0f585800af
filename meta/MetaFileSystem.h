#pragma once
// What meta streams need of the engine's file system: finding a file by its name, the working and
// home directories, and opening, deleting and protecting files. The resource layer installs the
// engine's file system here when it starts. Until then (tools, tests) disk files stand in: a name
// is found where it is written, the current directory is the home directory, and changing
// directory only records the folder.
#include <cstdint>
#include <string>

#include "core/String.h"

class FileInterface;

class MetaFileSystem {
public:
    virtual ~MetaFileSystem() = default;

    // The name becomes the full path of the file found for it; false, leaving it, when none is.
    virtual bool ResolveFileName(String &name) = 0;
    // The same for a file about to be written: a place that cannot be written is not answered.
    virtual bool ResolveWritableFileName(String &name) { return ResolveFileName(name); }
    virtual bool ResetWorkingDirectory() = 0;
    virtual bool ChangeDirectory(const String &path) = 0;
    // Paths that end in their separator; empty when there is none.
    virtual String GetWorkingDirectory() = 0;
    virtual String GetHomeDirectory() = 0;
    // Mode "rb" reads the file found for the name; "wb" creates or replaces it. Null on failure.
    virtual FileInterface *Open(const String &name, const char *mode) = 0;
    virtual void DeleteFile(const String &name) = 0;
    // Bits 1 writable, 2 read-only; 0 when there is no such file.
    virtual int32_t SetFileAccess(const String &name, int32_t bits) = 0;
    // A folder to write into instead when the folder given cannot be written (a read-only
    // install): a disk folder the search tries before the one given, i.e. the user directory;
    // empty when there is none.
    virtual String GetFallbackWriteFolder(const String &) { return String(); }
    // The folder a file written into the folder given must lie beneath, which is trusted as it is
    // written (a directory of the search list); the temporary and the rename then go through
    // descriptors opened confined beneath it. Empty when no such folder holds it. The stand-in
    // trusts the folder given itself.
    virtual String GetConfiningFolder(const String &folder) { return folder; }
    // Appends who asks for the file being written (a script function and its line), for the line
    // that names a file that cannot be written; nothing when nobody is known.
    virtual void DescribeWriter(std::string &) {}

    // The installed file system, or the disk stand-in.
    static MetaFileSystem &Get();
    // The caller keeps ownership; null brings the stand-in back.
    static void Install(MetaFileSystem *fileSystem);
    // The installed file system; null while the stand-in answers.
    static MetaFileSystem *Installed();
};
