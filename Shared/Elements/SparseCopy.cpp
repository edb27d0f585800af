#include "Shared/Elements/SparseCopy.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool AllZero(const char *bytes, size_t size) {
    // Each byte equals the next, and the first is zero.
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

bool ReadAt(int descriptor, char *buffer, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t got = pread(descriptor, buffer, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) // a failed read, or the source shrank under us
            return false;
        buffer += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool WriteAt(int descriptor, const char *bytes, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = pwrite(descriptor, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// The next data region of the file at or after offset, cut at end: [start, stop); false past the
// last one. A file system without the seeks holds data everywhere.
bool NextDataRegion(int descriptor, off_t offset, off_t end, off_t &start, off_t &stop, bool &failed) {
    start = lseek(descriptor, offset, SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO) // no data after offset
            return false;
        if (errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
            failed = true;
            return false;
        }
        start = offset;
        stop = end;
        return true;
    }
    if (start >= end)
        return false;
    stop = lseek(descriptor, start, SEEK_HOLE);
    if (stop < 0 || stop > end)
        stop = end;
    return true;
}

} // namespace

SparseCopy::Result SparseCopy::Copy(int from, int to, int64_t size, GoOn goOn, void *context) {
    if (from < 0 || to < 0 || size < 0)
        return Result::kFailed;
    // The target is the source's size from the start: what is not written stays a hole.
    int sized;
    do
        sized = ftruncate(to, static_cast<off_t>(size));
    while (sized != 0 && errno == EINTR);
    if (sized != 0)
        return Result::kFailed;
    if (size == 0)
        return Result::kCopied;
    const std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    const off_t end = static_cast<off_t>(size);
    off_t offset = 0;
    off_t copied = 0; // the data bytes read, which the source must hold
    while (offset < end) {
        off_t start = 0, stop = 0;
        bool failed = false;
        if (!NextDataRegion(from, offset, end, start, stop, failed)) {
            if (failed)
                return Result::kFailed;
            break;
        }
        for (off_t at = start; at < stop;) {
            if (goOn && !goOn(context))
                return Result::kStopped;
            const size_t wanted = static_cast<size_t>(stop - at < static_cast<off_t>(kChunkSize) ? stop - at
                                                                                                 : kChunkSize);
            if (!ReadAt(from, buffer.get(), wanted, at))
                return Result::kFailed;
            if (!AllZero(buffer.get(), wanted) && !WriteAt(to, buffer.get(), wanted, at))
                return Result::kFailed;
            at += static_cast<off_t>(wanted);
            copied += static_cast<off_t>(wanted);
        }
        offset = stop;
    }
    // A source cut shorter than its measured size since has no data at its end: the holes read as
    // the file's end, which a seek past it tells.
    if (copied < end && lseek(from, 0, SEEK_END) < end)
        return Result::kFailed;
    return Result::kCopied;
}
