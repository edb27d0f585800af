#pragma once
// An open file of the file system: a disk file or a resource inside an archive. Positions and
// sizes are 32-bit. A file is ended with Close, which also frees it; the caller then drops its
// pointer and never deletes it.
#include <cstdint>

#include "core/String.h"

class FileInterface {
public:
    // Open modes of FileSys_Directory::OpenFile.
    static constexpr int32_t kModeWrite = 1;
    static constexpr int32_t kModeRead = 2;
    // Seek origins.
    static constexpr int32_t kSeekBegin = 0;
    static constexpr int32_t kSeekCurrent = 1;
    static constexpr int32_t kSeekEnd = 2;

    virtual ~FileInterface() = default;
    virtual void Close() = 0;
    virtual bool Seek(int32_t offset, int32_t mode) = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t Read(void *buffer, int32_t count) = 0;
    virtual int32_t Write(const void *data, int32_t count) = 0;
    // The name the file was opened with.
    virtual String GetName() = 0;

protected:
    FileInterface() = default;
    FileInterface(const FileInterface &) = delete;
    FileInterface &operator=(const FileInterface &) = delete;
};
