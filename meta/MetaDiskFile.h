#pragma once
// A disk file behind the file interface, over the porting layer's file calls. Meta streams write
// their temporary files with it, and it stands in for the file system's files where no file
// system is installed. Like every FileInterface it is ended with Close, which frees it.
#include <cstdint>

#include "core/String.h"
#include "meta/FileInterface.h"

class MetaDiskFile : public FileInterface {
public:
    // Opens an existing file for reading, or creates (or empties) one for writing; null on failure.
    static MetaDiskFile *Open(const String &path, bool write);
    // Creates a new, empty file for writing, and never opens one that exists: then it answers null
    // and sets nameTaken, so that the caller can try another name.
    static MetaDiskFile *CreateNew(const String &path, bool &nameTaken);
    // Moves source over target in one step, so target is either the old file or the whole new one.
    static bool Replace(const String &source, const String &target);
    static bool Delete(const String &path);

    // Writes by descriptor, so that a folder swapped for a link after it was opened leads nowhere.
    // The folder (an engine path) opened confined beneath root, which is trusted as it is written:
    // an O_PATH descriptor, the caller's to close; -1 with errno (EACCES when a link on the way
    // leads out of root, and then leadsOut is set too; or the folder lies outside root).
    static int OpenFolder(const String &root, const String &folder, bool &leadsOut);
    // As CreateNew, the file name made in the folder open as folder; path names it for messages.
    static MetaDiskFile *CreateNewIn(int folder, const String &name, const String &path, bool &nameTaken);
    // As Replace within the folder: target is the file-name part of the file replaced, matched
    // without regard to case to a file of another case there, as the data expect.
    static bool ReplaceIn(int folder, const String &source, const String &target);
    static bool DeleteIn(int folder, const String &name);

    void Close() override;
    bool Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override;
    int32_t Read(void *buffer, int32_t count) override;
    int32_t Write(const void *data, int32_t count) override;
    String GetName() override { return mName; }

private:
    MetaDiskFile(void *handle, const String &name) : mHandle(handle), mName(name) {}
    static MetaDiskFile *OpenWith(const String &path, uint32_t access, uint32_t disposition);
    ~MetaDiskFile() override;

    void *mHandle;
    String mName;
};
