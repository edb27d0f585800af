/*
 * Reads and writes files through Windows-style handles, and creates, renames and deletes them
 * either by full path or by name inside an open folder. For the second way OpenFolder yields a
 * descriptor, which CreateNewIn, ReplaceIn and DeleteIn take in place of a path. Renames, removals
 * and creations made here by direct system calls are reported through NoteFilesChanged once they
 * succeed. Several failures leave their reason in errno, so callers should read it before making
 * another call.
 */
#include "meta/MetaDiskFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/WindowsCompat/FileHandles.h"

MetaDiskFile *MetaDiskFile::OpenWith(const String &path, uint32_t access, uint32_t disposition) {
    const Windows::HANDLE handle =
        Windows::CreateFile(path.c_str(), access, 0, nullptr, disposition, 0, nullptr);
    // Null counts as failure too, since the destructor treats a null handle as nothing to close.
    if (handle == Windows::INVALID_HANDLE_VALUE || !handle)
        return nullptr;
    return new MetaDiskFile(handle, path);
}

// Writing empties an existing file or creates it; reading needs the file to exist.
MetaDiskFile *MetaDiskFile::Open(const String &path, bool write) {
    return write ? OpenWith(path, Windows::GENERIC_WRITE, Windows::CREATE_ALWAYS)
                 : OpenWith(path, Windows::GENERIC_READ, Windows::OPEN_EXISTING);
}

MetaDiskFile *MetaDiskFile::CreateNew(const String &path, bool &nameTaken) {
    // Cleared first so that an EEXIST left by some earlier call is not taken for this one's
    // result.
    errno = 0;
    MetaDiskFile *file = OpenWith(path, Windows::GENERIC_WRITE, Windows::CREATE_NEW);
    nameTaken = !file && errno == EEXIST;
    return file;
}

bool MetaDiskFile::Replace(const String &source, const String &target) {
    const std::string from = SystemPath(source.c_str());
    const std::string to = SystemPath(target.c_str());
    const bool replaced = std::rename(from.c_str(), to.c_str()) == 0;
    if (replaced)
        Windows::NoteFilesChanged();
    return replaced;
}

bool MetaDiskFile::Delete(const String &path) {
    return Windows::DeleteFile(path.c_str()) != 0;
}

// Returns a descriptor the caller must close, or -1 with the reason in errno. leadsOut reports
// only a refusal by the opening step; a folder that fails the textual check gives EACCES with
// leadsOut false.
int MetaDiskFile::OpenFolder(const String &root, const String &folder, bool &leadsOut) {
    leadsOut = false;
    std::string top = FixPathSeparators(root.c_str());
    // A lone "/" is kept, so "/data//" becomes "/data" but the file system's root does not become
    // empty.
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    std::string relative;
    if (top.empty() || !ConfinedOpen::Beneath(FixPathSeparators(folder.c_str()), top, relative)) {
        errno = EACCES;
        return -1;
    }
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    // An empty remainder means the root folder itself, opened as ".". O_PATH gives a descriptor
    // that serves as a base for the calls below but cannot be read from.
    const ConfinedOpen::Result opened = ConfinedOpen::OpenResolvingCase(
        top, relative.empty() ? std::string(".") : relative, O_PATH | O_DIRECTORY);
    leadsOut = opened.Refused();
    if (!opened.Opened()) {
        errno = opened.error;
        return -1;
    }
    return opened.descriptor;
}

MetaDiskFile *MetaDiskFile::CreateNewIn(int folder, const String &name, const String &path, bool &nameTaken) {
    int descriptor;
    // O_EXCL makes an existing name fail, even when it is a link, so nothing already there is
    // opened or emptied. A call interrupted by a signal is repeated.
    do
        descriptor = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
    while (descriptor < 0 && errno == EINTR);
    // Read before fcntl and close, which may change errno.
    nameTaken = descriptor < 0 && errno == EEXIST;
    if (descriptor == 0) { // a null handle means "no file"
        // The copy gets the lowest free number from 3 up, clear of the standard streams. If
        // copying fails, the result is negative and the check below returns null.
        descriptor = fcntl(0, F_DUPFD_CLOEXEC, 3);
        close(0);
    }
    if (descriptor < 0)
        return nullptr;
    Windows::NoteFilesChanged();
    return new MetaDiskFile(reinterpret_cast<Windows::HANDLE>(static_cast<intptr_t>(descriptor)), path);
}

bool MetaDiskFile::ReplaceIn(int folder, const String &source, const String &target) {
    if (target.find_first_of("\\/") != String::npos) { // a name within the folder, never a path
        errno = EACCES;
        return false;
    }
    // Where file names are case-sensitive, renaming to "Save.dat" would leave an existing
    // "save.dat" beside it, so the rename uses the spelling the resolver returns.
    const std::string onDisk = PathCaseResolver::Instance().MatchIn(folder, target.c_str());
    // A link in the target's place is replaced itself, never what it names.
    const bool replaced = renameat(folder, source.c_str(), folder, onDisk.c_str()) == 0;
    if (replaced)
        Windows::NoteFilesChanged();
    return replaced;
}

bool MetaDiskFile::DeleteIn(int folder, const String &name) {
    const int error = errno; // a removal after a failure keeps that failure's number
    // With flags 0 this removes files and links, not folders. As errno is restored either way,
    // only the return value tells whether it worked.
    const bool removed = unlinkat(folder, name.c_str(), 0) == 0;
    errno = error;
    if (removed)
        Windows::NoteFilesChanged();
    return removed;
}

MetaDiskFile::~MetaDiskFile() {
    if (mHandle)
        Windows::CloseHandle(mHandle);
}

// The object must come from new, as the open functions make it, and the pointer is dead
// afterwards.
void MetaDiskFile::Close() {
    delete this;
}

bool MetaDiskFile::Seek(int32_t offset, int32_t mode) {
    // The mode goes on unchanged as the system's move method, so values outside the three are
    // stopped here.
    if (mode < kSeekBegin || mode > kSeekEnd)
        return false;
    return Windows::SetFilePointer(mHandle, offset, nullptr, static_cast<Windows::DWORD>(mode)) !=
           Windows::INVALID_SET_FILE_POINTER;
}

int32_t MetaDiskFile::Tell() {
    // Moving by 0 from the current position changes nothing and returns where the file stands.
    const Windows::DWORD position = Windows::SetFilePointer(mHandle, 0, nullptr, Windows::FILE_CURRENT);
    return position == Windows::INVALID_SET_FILE_POINTER ? -1 : static_cast<int32_t>(position);
}

int32_t MetaDiskFile::Read(void *buffer, int32_t count) {
    if (count <= 0)
        return 0;
    auto *bytes = static_cast<char *>(buffer);
    int32_t total = 0;
    // The system may hand out less than asked before the end; only a read of 0 is the end.
    while (total < count) {
        Windows::DWORD got = 0;
        // An error ends the loop like the end of the file, so the caller sees just a short count:
        // asking for 10 bytes with 6 left returns 6.
        if (!Windows::ReadFile(mHandle, bytes + total, static_cast<Windows::DWORD>(count - total), &got,
                               nullptr) ||
            got == 0)
            break;
        total += static_cast<int32_t>(got);
    }
    return total;
}

int32_t MetaDiskFile::Write(const void *data, int32_t count) {
    if (count <= 0)
        return 0;
    const auto *bytes = static_cast<const char *>(data);
    int32_t total = 0;
    while (total < count) {
        Windows::DWORD written = 0;
        // A write that accepts nothing stops the loop, which could otherwise run forever. Success
        // means the result equals count.
        if (!Windows::WriteFile(mHandle, bytes + total, static_cast<Windows::DWORD>(count - total), &written,
                                nullptr) ||
            written == 0)
            break;
        total += static_cast<int32_t>(written);
    }
    return total;
}
