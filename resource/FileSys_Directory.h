#pragma once
// One searchable directory of the file system: a disk folder with its subfolder tree, or a
// resource archive. Paths are engine paths with '\' separators; a directory's path ends in '\'.
// A directory carries the links of the file system's search list.
#include <cstdint>

#include "Shared/Elements/SparseCopy.h"
#include "core/ListNode.h"
#include "core/Set.h"
#include "core/String.h"

class FileInterface;

class FileSys_Directory : public ListNode<FileSys_Directory> {
public:
    // Access bits of GetFileAccess and SetFileAccess.
    static constexpr int32_t kAccessWrite = 1;
    static constexpr int32_t kAccessRead = 2;

    virtual ~FileSys_Directory() = default;

    virtual String GetPath() = 0;
    // This directory or a descendant whose path is the given one.
    virtual FileSys_Directory *FindDirectory(const String &path) = 0;
    // This directory or a descendant that holds a file of the name's file-name part.
    virtual FileSys_Directory *FindFileDirectory(const String &name) = 0;
    // Puts the holding directory's path in front of the name.
    virtual bool CompleteName(String &name) = 0;
    // Makes this directory the process's current one.
    virtual bool ChangeTo() = 0;
    // mode: FileInterface::kModeWrite or kModeRead. Null when nothing here holds the name.
    virtual FileInterface *OpenFile(const String &name, int32_t mode) = 0;
    // Copies the file in chunks; goOn (may be null) is asked between two and may stop the copy,
    // which then leaves the target as it was.
    virtual void Copy(const String &source, const String &target, SparseCopy::GoOn goOn = nullptr,
                      void *context = nullptr) = 0;
    virtual void Delete(const String &name) = 0;
    // Folder and file searches: the first or next match, empty when there is none.
    virtual String FindFirstDirectory(const String &mask) = 0;
    virtual String FindNextDirectory(const String &mask) = 0;
    virtual String FindFirstFile(const String &mask) = 0;
    virtual String FindNextFile(const String &mask) = 0;
    virtual int32_t GetFileAccess(const String &name) = 0;
    // Non-zero on success.
    virtual int32_t SetFileAccess(const String &name, int32_t bits) = 0;
    // Makes a name that begins with "." a full path in this directory.
    virtual void MakeFullPath(String &name) = 0;
    // Adds the full paths of the loose files of the tree.
    virtual void GetFileNames(Set<String> &names) = 0;
    // Adds the archives found in the folder tree.
    virtual void Refresh() = 0;
    // Whether files found here can be rewritten in place (an archive's cannot).
    virtual bool IsWritable() { return true; }

protected:
    FileSys_Directory() = default;
    FileSys_Directory(const FileSys_Directory &) = delete;
    FileSys_Directory &operator=(const FileSys_Directory &) = delete;
};
