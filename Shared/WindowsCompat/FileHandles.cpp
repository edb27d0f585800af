/*
 * Carries the Win32 file calls out on POSIX descriptors, with the descriptor number itself stored
 * in the HANDLE, so there is no handle table to keep in step. Paths pass through SystemPath before
 * they reach the system. Opens for writing, deletions, new directories and finished copies report
 * to NoteFilesChanged, which advances a counter and tells the path resolver that names it knows
 * may be stale. CopyFile works on descriptors directly and builds on the helpers at the top for
 * opening, chunked copying and temporary names.
 */
#include "Shared/WindowsCompat/FileHandles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/Elements/WriteWhole.h"

namespace Windows {
namespace {

// Upper limit of one read, and so of the size the observer is told. With full reads, a 20000-byte
// file goes in chunks of 8196, 8196 and 3608.
constexpr size_t kCopyChunk = 8196;

void (*gCopyChunkObserver)(DWORD) = nullptr;
// Atomic, so that threads copying at the same time draw different numbers for their temporary
// names.
std::atomic<unsigned> gTemporaryCount{0};
std::atomic<uint32_t> gFilesChanged{0};

// Gives -1 for null, for INVALID_HANDLE_VALUE and for values above INT_MAX, such as a pointer to a
// record on the heap; callers test for a negative result before using it.
int Descriptor(HANDLE handle) {
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    return value > 0 && value <= INT_MAX ? static_cast<int>(value) : -1;
}

HANDLE ToHandle(int descriptor) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor)); }

int OpenRetrying(const char *path, int flags, mode_t mode) {
    int descriptor;
    do
        descriptor = open(path, flags | O_CLOEXEC, mode);
    while (descriptor < 0 && errno == EINTR);
    // A null handle means "no file" to callers, so descriptor 0 (free when stdin is closed) is moved.
    if (descriptor == 0) {
        // Asks for the lowest free number from 3 up, which keeps the file clear of the three
        // standard streams. If that fails, -1 is returned like any failed open.
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        close(descriptor);
        descriptor = moved;
    }
    return descriptor;
}

// Copies exactly size bytes from the current position of one descriptor to that of the other.
// False can leave part of the data written, so the caller has to remove the output.
bool CopyChunks(int from, int to, off_t size) {
    char chunk[kCopyChunk];
    off_t remaining = size;
    while (remaining > 0) {
        const size_t wanted = static_cast<size_t>(std::min<off_t>(remaining, kCopyChunk));
        ssize_t got;
        do
            got = read(from, chunk, wanted);
        while (got < 0 && errno == EINTR);
        if (got <= 0) // a failed read, or the source shrank under us
            return false;
        if (!WriteWhole(to, chunk, static_cast<size_t>(got)))
            return false;
        if (gCopyChunkObserver)
            gCopyChunkObserver(static_cast<DWORD>(got));
        // Subtracts what was read, not what was asked for, so a short read only leads to another
        // pass.
        remaining -= got;
    }
    return true;
}

// A new file beside target to copy into before it replaces the target.
int CreateTemporaryBeside(const std::string &target, std::string &temporary) {
    // The folder keeps its slash: "Data/a.txt" gives "Data/", and a bare name gives an empty
    // folder, meaning the current directory. Staying in the target's folder keeps both names on
    // one file system, which rename needs.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + ".copy" + std::to_string(getpid()) + "_" + std::to_string(gTemporaryCount++);
        const int descriptor =
            OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0664);
        // Only a name that is already taken is worth another try; other errors would come back
        // each time.
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

} // namespace

HANDLE CreateFile(LPCSTR path, DWORD access, DWORD, LPVOID, DWORD creationDisposition, DWORD, HANDLE templateFile) {
    if (templateFile || !path)
        return INVALID_HANDLE_VALUE;
    const bool reading = access & GENERIC_READ;
    const bool writing = access & GENERIC_WRITE;
    int flags;
    if (reading && writing)
        flags = O_RDWR;
    else if (reading)
        flags = O_RDONLY;
    else if (writing)
        flags = O_WRONLY;
    else
        return INVALID_HANDLE_VALUE;
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = OpenRetrying(SystemPath(path).c_str(), flags, 0664);
    // An open for writing counts even when the file was already there, since the call may have
    // created or emptied it.
    if (descriptor >= 0 && writing)
        NoteFilesChanged();
    return descriptor < 0 ? INVALID_HANDLE_VALUE : ToHandle(descriptor);
}

uint32_t GetFilesChangedCount() { return gFilesChanged.load(std::memory_order_relaxed); }

void NoteFilesChanged() {
    // Relaxed order is enough for a bare count, but a reader must not take a new value as proof
    // that other data is visible.
    gFilesChanged.fetch_add(1, std::memory_order_relaxed);
    PathCaseResolver::Instance().NoteNamesChanged(); // a name a load resolved may now be another's
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD *countRead, LPVOID overlapped) {
    const int descriptor = Descriptor(file);
    if (overlapped || descriptor < 0)
        return FALSE;
    ssize_t got;
    do
        got = read(descriptor, buffer, count);
    while (got < 0 && errno == EINTR);
    // At the end of the file read gives 0, which is still TRUE with a count of 0; callers detect
    // the end by the count.
    if (got < 0)
        return FALSE;
    if (countRead)
        *countRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, DWORD *countWritten, LPVOID overlapped) {
    const int descriptor = Descriptor(file);
    if (overlapped || descriptor < 0)
        return FALSE;
    ssize_t written;
    do
        written = write(descriptor, data, count);
    while (written < 0 && errno == EINTR);
    if (written < 0)
        return FALSE;
    if (countWritten)
        *countWritten = static_cast<DWORD>(written);
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD method) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const int descriptor = Descriptor(file);
    // The method indexes kWhence, so it must be checked before the seek. Only a null or zero high
    // half is accepted. With FILE_END, a distance of -4 in a 100-byte file gives position 96.
    if ((distanceHigh && *distanceHigh != 0) || method > FILE_END || descriptor < 0)
        return INVALID_SET_FILE_POINTER;
    const off_t position = lseek(descriptor, distance, kWhence[method]);
    return position < 0 ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE file, DWORD *sizeHigh) {
    const int64_t size = GetDescriptorSize(Descriptor(file));
    if (size < 0)
        return INVALID_FILE_SIZE;
    // A size of 5368709120 bytes gives 1 here and 1073741824 as the returned low half.
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
    return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    if (value == 0 || value == -1)
        return FALSE;
    const int descriptor = Descriptor(handle);
    if (descriptor < 0) // not a descriptor (a thread record): nothing to close
        return TRUE;
    // An interrupted close counts as done. Repeating it could close a number that another thread
    // has just been given.
    return close(descriptor) == 0 || errno == EINTR ? TRUE : FALSE;
}

BOOL DeleteFile(LPCSTR path) {
    if (!path)
        return FALSE;
    const bool removed = unlink(SystemPath(path).c_str()) == 0;
    if (removed)
        NoteFilesChanged();
    return removed ? TRUE : FALSE;
}

BOOL CreateDirectory(LPCSTR path, LPVOID) {
    if (!path)
        return FALSE;
    const bool made = mkdir(SystemPath(path).c_str(), 0744) == 0;
    if (made)
        NoteFilesChanged();
    return made ? TRUE : FALSE;
}

BOOL CopyFile(LPCSTR source, LPCSTR target, BOOL failIfExists) {
    if (!source || !target)
        return FALSE;
    const int from = OpenRetrying(SystemPath(source).c_str(), O_RDONLY, 0);
    if (from < 0)
        return FALSE;
    // Seeking to the end measures the source, and the second seek rewinds it for copying. Bytes
    // appended after this point are not copied.
    const off_t size = lseek(from, 0, SEEK_END);
    if (size < 0 || lseek(from, 0, SEEK_SET) != 0) {
        close(from);
        return FALSE;
    }

    const std::string destination = SystemPath(target);
    std::string temporary;
    // With failIfExists the target is created directly, and O_EXCL makes the existence test and
    // the creation one step. Otherwise the data goes to a temporary file first, so the old target
    // stays whole until the copy is complete.
    const int to = failIfExists
                       ? OpenRetrying(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0664)
                       : CreateTemporaryBeside(destination, temporary);
    if (to < 0) {
        close(from);
        return FALSE;
    }
    bool copied = CopyChunks(from, to, size);
    // close stands first so that it runs even after a failed copy; its own failure counts too,
    // because a write error may show up only there.
    copied = close(to) == 0 && copied;
    close(from);

    if (failIfExists) {
        // Reached only when this call created the file, so a target that existed before is not
        // removed.
        if (!copied)
            unlink(destination.c_str());
    } else {
        // The rename replaces the old target in one step; if copying or renaming fails, only the
        // temporary file goes.
        copied = copied && std::rename(temporary.c_str(), destination.c_str()) == 0;
        if (!copied)
            unlink(temporary.c_str());
    }
    if (copied)
        NoteFilesChanged();
    return copied ? TRUE : FALSE;
}

void SetCopyFileChunkObserver(void (*observer)(DWORD chunkSize)) { gCopyChunkObserver = observer; }

} // namespace Windows
