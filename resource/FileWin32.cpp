#include "resource/FileWin32.h"

#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/WindowsCompat/FileHandles.h"
#include "core/ConsoleBase.h"
#include "resource/FileSysBase.h"

namespace {

constexpr Windows::DWORD kShareRead = 1;
constexpr Windows::DWORD kAttributesNormalSequential = 0x80 | 0x08000000;

unsigned gTemporaryCount = 0;

} // namespace

FileWin32 *FileWin32::Open(const String &path, int32_t mode) {
    FileWin32 *file = new (std::nothrow) FileWin32;
    if (!file)
        return nullptr;
    bool opened;
    if (mode == 1 || mode == 4) {
        opened = file->OpenForWriting(path);
    } else {
        // Any mode but reading asks for no access, which the file calls refuse.
        const Windows::DWORD access = mode == kModeRead ? Windows::GENERIC_READ : 0;
        Windows::HANDLE handle = Windows::CreateFile(path.c_str(), access, kShareRead, nullptr, Windows::OPEN_EXISTING,
                                                     kAttributesNormalSequential, nullptr);
        opened = handle != Windows::INVALID_HANDLE_VALUE;
        if (opened)
            file->mHandle = handle;
    }
    if (!opened) {
        delete file;
        return nullptr;
    }
    file->mName = path;
    return file;
}

bool FileWin32::OpenForWriting(const String &path) {
    mTarget = SystemPath(path.c_str());
    struct stat info;
    if (stat(mTarget.c_str(), &info) == 0) {
        // The target is replaced as a whole, which its own write permission would not stop: ask it.
        if (S_ISDIR(info.st_mode) || access(mTarget.c_str(), W_OK) != 0)
            return false;
        mTargetMode = info.st_mode & 07777;
    }
    const size_t slash = mTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : mTarget.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100 && !mHandle; ++attempt) {
        mTemporary = folder + ".qvwrite" + std::to_string(getpid()) + "_" + std::to_string(gTemporaryCount++);
        Windows::HANDLE handle = Windows::CreateFile(mTemporary.c_str(), Windows::GENERIC_WRITE, kShareRead, nullptr,
                                                     Windows::CREATE_NEW, kAttributesNormalSequential, nullptr);
        if (handle != Windows::INVALID_HANDLE_VALUE)
            mHandle = handle;
        else if (access(mTemporary.c_str(), F_OK) != 0) // not a name clash: the folder refuses
            return false;
    }
    return mHandle != nullptr;
}

FileWin32::~FileWin32() {
    if (mHandle)
        Windows::CloseHandle(mHandle);
    mHandle = nullptr;
    if (!mTemporary.empty())
        Finish();
}

void FileWin32::Finish() {
    bool replaced = false;
    if (!mWriteFailed) {
        if (mTargetMode)
            chmod(mTemporary.c_str(), mTargetMode);
        replaced = std::rename(mTemporary.c_str(), mTarget.c_str()) == 0;
        if (replaced)
            Windows::NoteFilesChanged();
    }
    if (!replaced) {
        unlink(mTemporary.c_str());
        if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
            *console << "Close" << ": Unable to write \"" << mName << "\"\n";
    }
    mTemporary.clear();
}

void FileWin32::Close() { delete this; }

bool FileWin32::Seek(int32_t offset, int32_t mode) {
    if (!mHandle)
        return false;
    const Windows::DWORD method = mode == kSeekCurrent ? Windows::FILE_CURRENT
                                  : mode == kSeekEnd   ? Windows::FILE_END
                                                       : Windows::FILE_BEGIN;
    return Windows::SetFilePointer(mHandle, offset, nullptr, method) != Windows::INVALID_SET_FILE_POINTER;
}

int32_t FileWin32::Tell() {
    if (!mHandle)
        return 0;
    return static_cast<int32_t>(Windows::SetFilePointer(mHandle, 0, nullptr, Windows::FILE_CURRENT));
}

int64_t FileWin32::GetSize() {
    if (!mHandle)
        return -1;
    Windows::DWORD high = 0;
    const Windows::DWORD low = Windows::GetFileSize(mHandle, &high);
    if (low == Windows::INVALID_FILE_SIZE && high == 0)
        return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int32_t FileWin32::Read(void *buffer, int32_t count) {
    if (!mHandle || count <= 0)
        return 0;
    Windows::DWORD got = 0;
    if (!Windows::ReadFile(mHandle, buffer, static_cast<Windows::DWORD>(count), &got, nullptr))
        return 0;
    return static_cast<int32_t>(got);
}

int32_t FileWin32::Write(const void *data, int32_t count) {
    if (!mHandle || count <= 0)
        return 0;
    Windows::DWORD written = 0;
    if (!Windows::WriteFile(mHandle, data, static_cast<Windows::DWORD>(count), &written, nullptr) ||
        written != static_cast<Windows::DWORD>(count))
        mWriteFailed = true;
    return static_cast<int32_t>(written);
}

String FileWin32::GetName() { return mName; }
