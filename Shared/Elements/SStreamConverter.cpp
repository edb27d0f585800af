/*
 * Holds the inner stream and the scratch buffer of a transforming stream, and releases both.
 * Attach has to come first: it copies the inner stream's direction and then calls the virtual
 * WriteHeader or ReadHeader, so a derived class decides what is written.
 */
#include "Shared/Elements/SStreamConverter.h"

#include "Shared/Elements/TovikExceptions.h"

#include <cstdlib>

namespace Tovik {

SStreamConverter::~SStreamConverter() {
    delete mInner;
    std::free(mScratch);
}

int32_t SStreamConverter::GetLength() {
    if (!mInner)
        throw noStream();
    const int32_t length = mInner->GetLength() - 4;
    // An inner stream shorter than its header, say 3 bytes, would give -1 and is reported as
    // empty.
    return length > 0 ? length : 0;
}

void SStreamConverter::Attach(SStream *inner) {
    // Attaching the same stream again must not delete it.
    if (inner != mInner)
        delete mInner;
    mInner = inner;
    if (!mInner)
        throw noStream();
    mWritable = mInner->IsWritable();
    if (mWritable)
        WriteHeader();
    else
        ReadHeader();
}

void SStreamConverter::ReadHeader() {
    if (!mInner)
        throw noStream();
    uint8_t header[4];
    mInner->Read(header, sizeof(header), nullptr);
}

void SStreamConverter::WriteHeader() {
    if (!mInner)
        throw noStream();
}

void SStreamConverter::GrowScratch(int32_t count) {
    if (count <= mScratchSize)
        return;
    auto *grown = static_cast<uint8_t *>(std::realloc(mScratch, static_cast<size_t>(count)));
    if (!grown)
        throw outOfMemory();
    mScratch = grown;
    mScratchSize = count;
}

} // namespace Tovik
