/*
 * Gives streams a base whose operations throw notSupported, with line and delimiter reading built
 * on top of them. ReadLine and ReadUntil each hand ReadAhead a test that finds where the text
 * ends, and ReadAhead drives the overridden Tell, Read and Seek. The text lies in one buffer that
 * later calls reuse and the destructor frees.
 */
#include "Shared/Elements/SStream.h"

#include "Shared/Elements/TovikExceptions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Tovik {

SStream::~SStream() {
    std::free(mLineBuffer);
}

int32_t SStream::Read(void *, int32_t, int32_t *) {
    throw notSupported();
}
int32_t SStream::Write(const void *, int32_t, int32_t *) {
    throw notSupported();
}
int32_t SStream::GetLength() {
    throw notSupported();
}
int32_t SStream::Tell() {
    throw notSupported();
}
int32_t SStream::Seek(int32_t, bool) {
    throw notSupported();
}

template <class End> const char *SStream::ReadAhead(End end) {
    constexpr int32_t kStep = 20;
    const int32_t start = Tell();
    int32_t filled = 0;
    for (;;) {
        // Room is needed for a full step and the closing zero, 21 bytes: an empty buffer grows to
        // 20, which is still too small, then to 40 before the first read.
        if (mLineBufferSize - filled < kStep + 1) {
            char *grown =
                static_cast<char *>(std::realloc(mLineBuffer, static_cast<size_t>(mLineBufferSize) + kStep));
            // After a failed realloc the old block stays valid and mLineBuffer still owns it.
            if (!grown)
                throw outOfMemory();
            mLineBuffer = grown;
            mLineBufferSize += kStep;
            continue;
        }
        int32_t got = 0;
        Read(mLineBuffer + filled, kStep, &got);
        filled += got > 0 ? got : 0;
        // The test sees the text from its beginning each time, so a delimiter split between two
        // steps is still found.
        int32_t length = end(mLineBuffer, filled);
        if (length == 0 && got < kStep)
            length = filled; // end of the stream: the rest is the text
        if (length > 0 || filled == 0) {
            if (filled == 0)
                return nullptr;
            mLineBuffer[length] = '\0';
            // Reading ahead overshoots: with start 100, 20 bytes read and a length of 7, the
            // stream goes back to 107.
            Seek(start + length, true);
            return mLineBuffer;
        }
    }
}

const char *SStream::ReadLine(bool tokenMode) {
    return ReadAhead([tokenMode](const char *text, int32_t filled) -> int32_t {
        bool inToken = false;
        for (int32_t i = 0; i < filled; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!tokenMode) {
                if (c == '\n')
                    return i + 1;
            } else if (!std::isspace(c)) {
                inToken = true;
            } else if (inToken) {
                // Leading spaces stay in the text and the space that ends the token is left
                // unread: "  ab c" gives "  ab".
                return i;
            }
        }
        return 0;
    });
}

const char *SStream::ReadUntil(const char *delimiter) {
    const size_t size = delimiter ? std::strlen(delimiter) : 0;
    return ReadAhead([delimiter, size](const char *text, int32_t filled) -> int32_t {
        // A null or empty delimiter matches nowhere, so the rest of the stream is returned.
        if (size == 0)
            return 0;
        for (int32_t i = 0; i + static_cast<int32_t>(size) <= filled; ++i)
            if (std::memcmp(text + i, delimiter, size) == 0)
                return i + static_cast<int32_t>(size);
        return 0;
    });
}

} // namespace Tovik
