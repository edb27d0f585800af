#pragma once
// The one place through which the engine finds, opens, copies, deletes and lists its files. It
// searches an ordered list of directories (the user directory, then the program directory); each
// is a tree of folders and the archives in them. A file is found by its file-name part alone, and
// the first directory in list order whose tree holds it wins. Game thread only.
#include <cstdint>

#include "core/ConsoleBase.h"
#include "core/LinkedList.h"
#include "core/Set.h"
#include "core/String.h"
#include "resource/FileSys_Directory.h"
#include "resource/MetaStreamFileSys.h"

class ConsoleBase;
class FileInterface;

class FileSysBase {
public:
    FileSysBase();
    ~FileSysBase();
    FileSysBase(const FileSysBase &) = delete;
    FileSysBase &operator=(const FileSysBase &) = delete;

    // Appends a directory to the search list; the file system does not own it.
    void AddDirectory(FileSys_Directory *directory);
    bool SetHomeDirectory(FileSys_Directory *directory);
    String GetHomeDirectory();
    bool SetWorkingDirectory(FileSys_Directory *directory);
    bool ResetWorkingDirectory();
    String GetWorkingDirectory();
    bool ChangeDirectory(const String &path);

    FileSys_Directory *FindDirectory(const String &path);
    FileSys_Directory *FindFileDirectory(const String &name);
    bool FileExists(const String &name);
    // The name becomes the holding directory's path followed by its file-name part.
    bool ResolveFileName(String &name);
    // The full path a file of the name is written to: where the search finds it, except that a file
    // found in an archive is written as a loose file of the home directory. False when neither applies.
    bool ResolveWritableFileName(String &name);
    bool CompleteName(String &name);
    bool MakeRelativeToHome(String &name);

    // mode: FileInterface::kModeWrite or kModeRead.
    FileInterface *OpenFile(const String &name, int32_t mode);
    // Mode "r..." reads the file found by the search; "wb" writes it where it was found, else in
    // the home directory (".\" names) or the current directory. Writes stay inside the listed
    // directories. Any other mode gives null.
    FileInterface *Open(const String &name, const char *mode);

    void GetFileNames(Set<String> &names);
    // Searches of the working directory; empty when there is none.
    String FindFirstFile(const String &mask);
    String FindNextFile(const String &mask);
    String FindFirstDirectory(const String &mask);
    String FindNextDirectory(const String &mask);

    // 0 when no directory holds the file.
    int32_t GetFileAccess(const String &name);
    int32_t SetFileAccess(const String &name, int32_t bits);
    // The copy of the directory that holds the source; goOn as FileSys_Directory::Copy's.
    void CopyFile(const String &source, const String &target, SparseCopy::GoOn goOn = nullptr,
                  void *context = nullptr);
    void DeleteFile(const String &name);

    // The absolute form of an engine path: '\' separators, "." and ".." folded away, a trailing
    // '\' kept. Empty when ".." climbs above the root.
    static String AbsolutePath(const String &path);
    // True when the path names the folder itself or something below it (without regard to case).
    static bool IsInside(const String &path, const String &folder);
    // The global console set to level 0 on the "FileSystem" channel; null when there is none.
    static ConsoleBase *Console(int32_t severity = ConsoleBase::kUnrated);

    FileSys_Directory *mpHomeDirectory = nullptr;
    FileSys_Directory *mpWorkingDirectory = nullptr;
    // The search list in the order the directories were added; mCount is the directory count.
    LinkedList<FileSys_Directory> mDirectories;

private:
    // How meta streams reach this file system; installed while it lives.
    MetaStreamFileSys mMetaStreamAccess;
};

// The one file system, set by its constructor and cleared by its destructor.
extern FileSysBase *gpFileSys;

// Thin calls on the global file system.
FileInterface *FileSysOpen(const String &name, const char *mode);
void FileSysClose(FileInterface *file);
int32_t FileSysTell(FileInterface *file);
int32_t FileSysWrite(const void *data, int32_t size, int32_t count, FileInterface *file);
int32_t FileSysSeek(FileInterface *file, int32_t offset, int32_t mode);
