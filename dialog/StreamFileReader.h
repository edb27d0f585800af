#pragma once
// A read-only file reader with two 2048-byte buffers, one being consumed and one read ahead, over
// the engine's file system, so that sounds inside resource archives read like loose files.
// vorbisfile reads audio data through it, and voice sounds read their packets through it.
#include <cstdint>

#include "core/String.h"

class FileInterface;

class StreamFileReader {
public:
    static constexpr int32_t kBufferSize = 2048;

    StreamFileReader();
    ~StreamFileReader();
    StreamFileReader(const StreamFileReader &) = delete;
    StreamFileReader &operator=(const StreamFileReader &) = delete;

    // Opens the file for reading with the read position at the start offset and reads the first
    // block. A file that cannot be opened is reported on the console and delivers no bytes.
    void OpenFile(const String &path, int32_t startOffset);
    // Reads the next block of the file into the back buffer.
    void FillFileBuffer();
    // The back buffer becomes the one being consumed; the other one reads the block after it.
    void SwapBuffers();
    // Copies up to count bytes from the position on; answers the bytes copied, fewer at the end.
    int32_t Read(int32_t count, void *destination);
    // origin 0 from the start, 1 from the position, 2 from the end. Always 0.
    int32_t Seek(int32_t offset, int32_t origin);
    int32_t Tell() const { return mPosition; }
    void Close();

    bool IsOpen() const { return mpFile != nullptr; }
    int32_t GetSize() const { return mSize; }

private:
    FileInterface *mpFile = nullptr;
    int32_t mSize = 0;

    uint8_t *mpFront = nullptr;
    int32_t mFrontOffset = 0;
    int32_t mFrontCount = 0;
    int32_t mFrontReadPoint = 0;

    uint8_t *mpBack = nullptr;
    int32_t mBackCount = 0;
    int32_t mBackOffset = 0;

    int32_t mNextOffset = 0;
    int32_t mPosition = 0;

    uint8_t mBufferA[kBufferSize];
    uint8_t mBufferB[kBufferSize];
};
