#pragma once
// A disk file opened through the Win32 file calls. A file opened for writing is written beside
// its target and replaces it only when it is closed after every write succeeded, so a failed or
// interrupted write never loses what was there.
#include <string>

#include "Shared/WindowsCompat/WinTypes.h"
#include "meta/FileInterface.h"

class FileWin32 : public FileInterface {
public:
    // mode 1 or 4 writes (creating or replacing the file), 2 reads an existing file; any other
    // mode fails. Null on failure.
    static FileWin32 *Open(const String &path, int32_t mode);
    ~FileWin32() override;

    void Close() override;
    bool Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override;
    int32_t Read(void *buffer, int32_t count) override;
    int32_t Write(const void *data, int32_t count) override;
    String GetName() override;
    int64_t GetSize() override;

    Windows::HANDLE mHandle = nullptr; // null: no file
    String mName;

private:
    FileWin32() = default;
    bool OpenForWriting(const String &path);
    // Ends a write: the written file takes the target's place, or is removed after a failure.
    void Finish();

    std::string mTarget;    // the file on disk that the written bytes replace
    std::string mTemporary; // where they are written until then
    unsigned mTargetMode = 0;
    bool mWriteFailed = false;
};
