#pragma once
// A disk file opened through the Win32 file calls. A file of a data folder is opened confined
// beneath the folder (ConfinedOpen): a link that leads or dangles out of it, a FIFO, a device or a
// socket does not open. A file opened for writing is written beside its target (a temporary made
// with O_CREAT | O_EXCL | O_NOFOLLOW) and replaces it only when it is closed after every write
// succeeded, so a failed or interrupted write never loses what was there.
#include <string>

#include "Shared/WindowsCompat/WinTypes.h"
#include "meta/FileInterface.h"

class FileWin32 : public FileInterface {
public:
    // mode 1 or 4 writes (creating or replacing the file), 2 reads an existing file; any other
    // mode fails. Null on failure.
    // The path names its own folder, which is trusted; the file in it is opened confined.
    static FileWin32 *Open(const String &path, int32_t mode);
    // A file of a data folder: name (an engine path, any case) is opened confined beneath folder.
    static FileWin32 *Open(const String &folder, const String &name, int32_t mode);
    ~FileWin32() override;

    void Close() override;
    bool Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override;
    int32_t Read(void *buffer, int32_t count) override;
    int32_t Write(const void *data, int32_t count) override;
    String GetName() override;
    int64_t GetSize() override;

    // A write that is not to take the target's place: closing leaves the target as it was, and
    // says so unless its caller stopped it on purpose (quietly).
    void Abandon(bool quietly = false) {
        mWriteFailed = true;
        mAbandonedQuietly = quietly;
    }

    Windows::HANDLE mHandle = nullptr; // null: no file
    String mName;

private:
    FileWin32() = default;
    bool OpenForWriting(int folder, const std::string &folderPath, const std::string &name);
    // Ends a write: the written file takes the target's place, or is removed after a failure.
    void Finish();

    int mFolder = -1;       // the folder of the target, while a write goes on
    std::string mTarget;    // the name in it that the written bytes replace
    std::string mTemporary; // the name in it where they are written until then
    unsigned mTargetMode = 0;
    bool mWriteFailed = false;
    bool mAbandonedQuietly = false;
};
