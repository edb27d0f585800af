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
