#pragma once
// Copies a file's bytes between two descriptors as the source holds them: only its data regions
// are read and written (SEEK_DATA and SEEK_HOLE; a file system that cannot tell gives the whole
// file as data), a chunk of zeros is not written, and the target is given the source's size
// first, so the source's holes stay holes and a vast sparse file costs what its data costs. The
// work goes in chunks of bounded size, and between two chunks the caller may stop it.
#include <cstddef>
#include <cstdint>

class SparseCopy {
public:
    enum class Result { kCopied, kFailed, kStopped };
    // Asked before each chunk; false stops the copy.
    using GoOn = bool (*)(void *context);
    static constexpr size_t kChunkSize = size_t{1} << 20;

    // Copies size bytes of from (read at their offsets) into to, an empty file opened for writing.
    // Failed when a read, a write or the sizing fails, or the source holds less than size;
    // Stopped when goOn (may be null) said so. After either, what the target holds is undefined.
    static Result Copy(int from, int to, int64_t size, GoOn goOn = nullptr, void *context = nullptr);
};
