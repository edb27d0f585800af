#pragma once
// Opening file streams, with recognition of scrambled files, and reading a whole stream into memory.
#include "Shared/Elements/SStream.h"

#include <cstdint>
#include <memory>

namespace Tovik {

// Opens the file with mode 'r', 'w' or 'a'. With 'r' and detect set, a file that starts with the
// scrambling tag comes back wrapped in a SimpleStreamCrypt, positioned after the tag. Raises a plain
// std::exception when the file cannot be opened (or the mode is not one of the three).
std::unique_ptr<SStream> OpenFileStream(const char *path, char mode, bool detectScrambling);

// Reads the rest of the stream's length into a new buffer of that size plus extra bytes (not cleared),
// which the caller releases with free(). The size is the number of bytes actually read, which is also
// the result. Raises outOfMemory when the buffer cannot be had, notSupported when the stream has no length.
int32_t ReadStreamContents(SStream &stream, void **buffer, int32_t *size, int32_t extra);

} // namespace Tovik
