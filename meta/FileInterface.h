#pragma once
// An open file of the file system: a disk file or a resource inside an archive. It lives in the meta
// layer, below the file system, because meta streams read and write through it. Positions and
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
    // The whole size in bytes, which may pass what 32-bit positions reach (a disk file over 2 GB);
    // -1 when it cannot be told. By default: the end position, the position kept.
    virtual int64_t GetSize() {
        const int32_t at = Tell();
        if (!Seek(0, kSeekEnd))
            return -1;
        const int32_t end = Tell();
        Seek(at, kSeekBegin);
        return end;
    }

protected:
    FileInterface() = default;
    FileInterface(const FileInterface &) = delete;
    FileInterface &operator=(const FileInterface &) = delete;
};
