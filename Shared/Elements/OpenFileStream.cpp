/*
 * Opens files as streams, looking at the first four bytes to choose between the plain file and an
 * unscrambling wrapper, and copies a stream into a malloc'ed block. Whatever either function hands
 * back belongs to the caller.
 */
#include "Shared/Elements/OpenFileStream.h"

#include "Shared/Elements/SFile.h"
#include "Shared/Elements/SimpleStreamCrypt.h"
#include "Shared/Elements/TovikExceptions.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace Tovik {

std::unique_ptr<SStream> OpenFileStream(const char *path, char mode, bool detectScrambling) {
    auto file = std::make_unique<SFile>();
    try {
        file->Open(path, mode);
    } catch (...) {
        throw std::exception();
    }
    if (mode == 'r' && detectScrambling) {
        uint8_t head[4] = {};
        const int32_t got = file->Read(head, sizeof(head), nullptr);
        file->Seek(0, true);
        // Assembled lowest byte first whatever the machine's byte order: bytes 01 02 03 04 give
        // 0x04030201. The count is tested as well, because a shorter file leaves zeros in head.
        const uint32_t tag = static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                             static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24;
        if (got == 4 && tag == SimpleStreamCrypt::kTag) {
            auto crypt = std::make_unique<SimpleStreamCrypt>();
            crypt->Attach(file.release());
            return crypt;
        }
    }
    return file;
}

int32_t ReadStreamContents(SStream &stream, void **buffer, int32_t *size, int32_t extra) {
    const int32_t length = stream.GetLength();
    if (length < 0)
        throw notSupported();
    if (extra < 0)
        extra = 0;
    const size_t bytes = static_cast<size_t>(length) + static_cast<size_t>(extra);
    // malloc(0) may answer null, which would pass for running out of memory, so an empty stream
    // still asks for one byte.
    void *block = std::malloc(bytes ? bytes : 1);
    if (!block)
        throw outOfMemory();
    int32_t got = 0;
    try {
        got = stream.Read(block, length, nullptr);
    } catch (...) {
        std::free(block);
        throw;
    }
    if (got < 0)
        got = 0;
    if (buffer)
        *buffer = block;
    else
        std::free(block);
    if (size)
        *size = got;
    return got;
}

} // namespace Tovik
