/*
 * Presents a slice of a shared data file as a file of its own. The position is kept here rather
 * than in that file, so a Read seeks to start plus position first. With no data file, Seek fails
 * and Read returns 0.
 */
#include "resource/QVArchive_File.h"

#include <algorithm>

QVArchive_File::QVArchive_File(const String &name, FileInterface *dataFile, int32_t start, int32_t size)
    : mStart(start), mSize(size), mName(name), mpDataFile(dataFile) {}

void QVArchive_File::Close() { delete this; }

bool QVArchive_File::Seek(int32_t offset, int32_t mode) {
    if (!mpDataFile)
        return false;
    int64_t position;
    switch (mode) {
    case kSeekBegin:
        position = offset;
        break;
    case kSeekCurrent:
        position = static_cast<int64_t>(mPosition) + offset;
        break;
    case kSeekEnd:
        position = static_cast<int64_t>(mSize) + offset;
        break;
    default:
        return false;
    }
    // The sum is made in 64 bits so it cannot overflow before clamping: in a 100-byte entry,
    // offset -150 from the end gives 0.
    mPosition = static_cast<int32_t>(std::clamp<int64_t>(position, 0, mSize));
    return true;
}

int32_t QVArchive_File::Tell() { return mPosition; }

int32_t QVArchive_File::Read(void *buffer, int32_t count) {
    if (!mpDataFile || count <= 0 || mPosition >= mSize)
        return 0;
    const int32_t wanted = std::min(count, mSize - mPosition);
    if (!mpDataFile->Seek(mStart + mPosition, kSeekBegin))
        return 0;
    const int32_t got = std::max(mpDataFile->Read(buffer, wanted), 0);
    // A short read advances only by the bytes received.
    mPosition += got;
    return got;
}

int32_t QVArchive_File::Write(const void *, int32_t) { return 0; }

String QVArchive_File::GetName() { return mName; }
