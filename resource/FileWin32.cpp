/*
 * Gives disk files the FileInterface calls on top of a Windows-style handle, opening them beneath
 * a given folder. A read opens the file itself. A write goes to a new temporary file beside the
 * target, and the target keeps its old contents until Close. Close deletes the object; the
 * destructor closes the handle, then Finish renames the temporary over the target, or removes it
 * if a write failed. A non-empty mTemporary is what marks a replacement as still pending, so
 * failed opens must clear it.
 */
#include "resource/FileWin32.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/WindowsCompat/FileHandles.h"
#include "core/ConsoleBase.h"
#include "resource/FileSysBase.h"

namespace {

// Sets apart the temporary names made within one process; the process id in the name sets apart
// those of different processes.
unsigned gTemporaryCount = 0;

// The author's diagnostics, beside the console.
constinit LogChannel gConfinedFileLog("code", "FileSystem", LogChannel::kWarning);

// One line for each refused file a run: a link in the data that leads or dangles out of its folder,
// or a FIFO, device or socket, which is answered as a file that is not there.
void WarnRefusedFile(const std::string &folder, const std::string &name, ConfinedOpen::Outcome why) {
    static std::mutex mutex;
    static std::set<std::string> warned;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The newline keeps the pair distinct: "a" with "bc" and "ab" with "c" would otherwise
        // share a key. The lock covers only the set and is released before logging.
        if (!warned.insert(folder + '\n' + name).second)
            return;
    }
    gConfinedFileLog.Warning("\"%s\" in \"%s\" %s; refused", name.c_str(), folder.c_str(),
                             why == ConfinedOpen::Outcome::kNotAFile
                                 ? "is not a regular file (a FIFO, a device or a socket)"
                                 : "leads out of its folder by a link");
}

} // namespace

FileWin32 *FileWin32::Open(const String &path, int32_t mode) {
    // The separator stays with the folder part, so a file directly under the root keeps "/" as its
    // folder.
    const size_t separator = path.find_last_of("\\/");
    FileWin32 *file = separator == String::npos ? Open(String("."), path, mode)
                                                : Open(String(path.substr(0, separator + 1)),
                                                       String(path.substr(separator + 1)), mode);
    // The other overload names the file folder plus name, which for a bare "a.txt" would be
    // ".a.txt"; the caller's own path is put back.
    if (file)
        file->mName = path;
    return file;
}

FileWin32 *FileWin32::Open(const String &folder, const String &name, int32_t mode) {
    // Any mode but reading and writing asks for no access, which the file calls refuse.
    const bool writing = mode == 1 || mode == 4;
    if (!writing && mode != kModeRead)
        return nullptr;
    std::string root(folder.begin(), folder.end());
    FixPathSeparatorsIn(root);
    // Stops at one character so that the root folder "/" survives.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string relative(name.begin(), name.end());
    FixPathSeparatorsIn(relative);
    FileWin32 *file = new (std::nothrow) FileWin32;
    if (!file)
        return nullptr;
    bool opened = false;
    if (writing) {
        root = SystemPath(root.c_str());
        // O_PATH gives a descriptor that serves only as a starting point for lookups, which needs
        // no read permission on the folder. It is closed once OpenForWriting returns; the file
        // holds its own descriptor of the target's parent.
        const int rootFolder = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (rootFolder >= 0) {
            // The name's case is matched beneath the folder's descriptor, never through a path.
            opened = file->OpenForWriting(rootFolder, root,
                                          PathCaseResolver::Instance().ResolveBeneath(rootFolder, relative));
            close(rootFolder);
        }
    } else {
        const ConfinedOpen::Result result = ConfinedOpen::OpenResolvingCase(root, relative, O_RDONLY);
        if (result.Refused())
            WarnRefusedFile(root, relative, result.outcome);
        opened = result.Opened();
        // Set after the warning, since logging may change errno itself.
        if (!opened)
            errno = result.error; // EACCES for a refused file
        if (opened)
            file->mHandle = reinterpret_cast<Windows::HANDLE>(static_cast<intptr_t>(result.descriptor));
    }
    if (!opened) {
        delete file;
        return nullptr;
    }
    file->mName = folder + name;
    return file;
}

bool FileWin32::OpenForWriting(int root, const std::string &rootPath, const std::string &name) {
    const ConfinedOpen::Result parent = ConfinedOpen::OpenParent(root, name.c_str(), mTarget);
    if (parent.Refused())
        WarnRefusedFile(rootPath, name, parent.outcome);
    if (!parent.Opened())
        return false;
    mFolder = parent.descriptor;
    struct stat info;
    if (fstatat(mFolder, mTarget.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode)) {
        // Only a regular file is replaced, and only one its own write permission would let us
        // write (replacing it as a whole would not ask).
        if (!S_ISREG(info.st_mode))
            return false;
        // Opened without O_TRUNC, so the probe leaves the contents alone. O_NONBLOCK keeps it from
        // hanging if a FIFO has taken the file's place since the check above.
        const int probe = openat(mFolder, mTarget.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return false;
        close(probe);
        // Keeps only the permission bits, for example 0100644 becomes 0644, for Finish to put on
        // the new file.
        mTargetMode = info.st_mode & 07777;
    }
    // A link in the target's place is replaced itself, never followed: the temporary is new.
    for (int attempt = 0; attempt < 100 && !mHandle; ++attempt) {
        // Made in the target's own folder because a rename cannot cross file systems. O_EXCL makes
        // an existing name fail with EEXIST, and the next attempt then takes the next number.
        mTemporary = ".qvwrite" + std::to_string(getpid()) + "_" + std::to_string(gTemporaryCount++);
        int descriptor;
        do
            descriptor = openat(mFolder, mTemporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor == 0) { // a null handle means "no file"
            // Duplicates the descriptor to 3 or higher, clear of the standard streams, so the
            // handle made from it is not null.
            const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
            close(descriptor);
            descriptor = moved;
        }
        if (descriptor >= 0) {
            mHandle = reinterpret_cast<Windows::HANDLE>(static_cast<intptr_t>(descriptor));
            Windows::NoteFilesChanged();
        } else if (errno != EEXIST) { // not a name clash: the folder refuses
            // With the name cleared, the destructor does not call Finish for a file that was never
            // created.
            mTemporary.clear();
            return false;
        }
    }
    // After 100 clashes the last name belongs to someone else's file; left set, it would make the
    // destructor rename or remove that file.
    if (!mHandle)
        mTemporary.clear();
    return mHandle != nullptr;
}

FileWin32::~FileWin32() {
    // The order matters: the handle is closed before the rename, and mFolder stays open until
    // Finish is done, because its calls work relative to that descriptor.
    if (mHandle)
        Windows::CloseHandle(mHandle);
    mHandle = nullptr;
    if (!mTemporary.empty())
        Finish();
    if (mFolder >= 0)
        close(mFolder);
}

void FileWin32::Finish() {
    bool replaced = false;
    if (!mWriteFailed) {
        // The temporary was created with 0664 less the umask, so under umask 022 a private 0600
        // target would come back as 0644 without this.
        if (mTargetMode)
            fchmodat(mFolder, mTemporary.c_str(), mTargetMode, 0);
        // The rename swaps the file in one step, so another reader sees either the whole old
        // contents or the whole new ones.
        replaced = renameat(mFolder, mTemporary.c_str(), mFolder, mTarget.c_str()) == 0;
        if (replaced)
            Windows::NoteFilesChanged();
    }
    if (!replaced) {
        // The target has not been touched at this point, so dropping the temporary leaves the
        // earlier file in place.
        unlinkat(mFolder, mTemporary.c_str(), 0);
        if (ConsoleBase *console = mAbandonedQuietly ? nullptr : FileSysBase::Console(ConsoleBase::kError))
            *console << "Close" << ": Unable to write \"" << mName << "\"\n";
    }
    mTemporary.clear();
}

void FileWin32::Close() { delete this; }

bool FileWin32::Seek(int32_t offset, int32_t mode) {
    if (!mHandle)
        return false;
    // An unknown mode counts from the beginning. Offsets are signed, so a negative one moves back
    // from the current position or the end.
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
    // The low half alone may hold the error value in a large file, so it means failure only
    // together with a zero high half. High 1 and low 5 combine to 4294967301.
    if (low == Windows::INVALID_FILE_SIZE && high == 0)
        return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int32_t FileWin32::Read(void *buffer, int32_t count) {
    if (!mHandle || count <= 0)
        return 0;
    Windows::DWORD got = 0;
    // A failed read and the end of the file both return 0.
    if (!Windows::ReadFile(mHandle, buffer, static_cast<Windows::DWORD>(count), &got, nullptr))
        return 0;
    return static_cast<int32_t>(got);
}

int32_t FileWin32::Write(const void *data, int32_t count) {
    if (!mHandle || count <= 0)
        return 0;
    Windows::DWORD written = 0;
    // A short write counts as a failure too. The flag is never reset here, so one failure makes
    // Finish discard the whole file even if later writes succeed.
    if (!Windows::WriteFile(mHandle, data, static_cast<Windows::DWORD>(count), &written, nullptr) ||
        written != static_cast<Windows::DWORD>(count))
        mWriteFailed = true;
    return static_cast<int32_t>(written);
}

String FileWin32::GetName() { return mName; }
