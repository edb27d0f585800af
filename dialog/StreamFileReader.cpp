/*
 * Reads a file through two alternating buffers: Read consumes the front one while the back one
 * holds the block read ahead. OpenFile fills the back buffer, and the first Read swaps it forward.
 * mPosition follows the bytes delivered to the caller, whereas mNextOffset is where the next block
 * will be read from.
 */
#include "dialog/StreamFileReader.h"

#include <algorithm>
#include <cstring>

#include "core/ConsoleBase.h"
#include "meta/MetaFileSystem.h"
#include "resource/FileInterface.h"

StreamFileReader::StreamFileReader() = default;

StreamFileReader::~StreamFileReader() {
    Close();
}

void StreamFileReader::Close() {
    if (mpFile)
        mpFile->Close();
    mpFile = nullptr;
}

void StreamFileReader::OpenFile(const String &path, int32_t startOffset) {
    Close();
    // A null front buffer makes the first Read swap; after a failed open the back count is 0, so
    // that Read gets nothing.
    mpFront = nullptr;
    mFrontOffset = mFrontCount = mFrontReadPoint = 0;
    mpBack = nullptr;
    mBackCount = mBackOffset = 0;
    mSize = 0;
    mNextOffset = mPosition = 0;
    mpFile = MetaFileSystem::Get().Open(path, "rb");
    if (!mpFile) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "OpenFile" << "\n";
        ReportWindowsError();
        return;
    }
    if (mpFile->Seek(0, FileInterface::kSeekEnd))
        mSize = std::max(mpFile->Tell(), 0);
    mpBack = mBufferA;
    mNextOffset = mPosition = std::clamp(startOffset, 0, mSize);
    FillFileBuffer();
}

void StreamFileReader::FillFileBuffer() {
    // The last block may be short: with 5000 bytes and mNextOffset 4096, count is 904. At the end
    // it is 0, and the empty block stops Read.
    const int32_t count = std::min(mSize - mNextOffset, kBufferSize);
    if (count <= 0 || !mpFile || !mpBack) {
        mBackCount = 0;
        return;
    }
    mBackOffset = mNextOffset;
    int32_t got = 0;
    if (mpFile->Seek(mBackOffset, FileInterface::kSeekBegin))
        got = std::max(mpFile->Read(mpBack, count), 0);
    // Only the bytes really read count; the next fill asks again for the ones that are missing.
    mBackCount = got;
    mNextOffset += got;
    if (got < count) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "FillFileBuffer" << "\n";
        ReportWindowsError();
    }
}

void StreamFileReader::SwapBuffers() {
    uint8_t *filled = mpBack ? mpBack : mBufferA;
    mpFront = filled;
    mFrontCount = mBackCount;
    mFrontOffset = mBackOffset;
    mFrontReadPoint = 0;
    mpBack = filled == mBufferA ? mBufferB : mBufferA;
    mBackCount = 0;
    // Must follow the change of roles, so that the read-ahead overwrites the used block and not
    // the one now in front.
    FillFileBuffer();
}

int32_t StreamFileReader::Read(int32_t count, void *destination) {
    if (!mpFront)
        SwapBuffers();
    if (mFrontCount <= 0 || count <= 0 || !destination)
        return 0;
    auto *out = static_cast<uint8_t *>(destination);
    int32_t total = 0;
    while (count > 0 && mFrontCount > 0) {
        const int32_t take = std::min(count, mFrontCount - mFrontReadPoint);
        std::memcpy(out, mpFront + mFrontReadPoint, static_cast<size_t>(take));
        mFrontReadPoint += take;
        out += take;
        total += take;
        count -= take;
        // Swapping as soon as a block is used up keeps unread bytes in front until the data ends:
        // in a large file, a first Read of 3000 takes 2048, swaps, then takes 952.
        if (mFrontReadPoint >= mFrontCount)
            SwapBuffers();
    }
    mPosition += total;
    return total;
}

int32_t StreamFileReader::Seek(int32_t offset, int32_t origin) {
    int32_t target = offset;
    if (origin == 1) {
        if (offset == 0)
            return 0;
        target = mPosition + offset;
    } else if (origin == 2) {
        target = mSize + offset;
    }
    target = std::clamp(target, 0, mSize);
    // Within the front block just the read point moves, and the read-ahead stays valid.
    if (mpFront && target >= mFrontOffset && target <= mFrontOffset + mFrontCount - 1) {
        mFrontReadPoint = target - mFrontOffset;
        mPosition = target;
        return 0;
    }
    mNextOffset = target;
    mPosition = target;
    if (!mpBack)
        mpBack = mBufferA;
    // The fill must precede the swap: it replaces the old read-ahead with the block at target,
    // which the swap then brings to the front.
    FillFileBuffer();
    SwapBuffers();
    return 0;
}
