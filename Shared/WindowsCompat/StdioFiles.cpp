/*
 * Opens engine paths through the C library and moves values between memory and file with their
 * bytes put in file order. Writing converts a copy in the scratch buffer, while reading converts
 * in place once the bytes have arrived. The buffer is shared by the whole process, so its contents
 * last only until the next write.
 */
#include "Shared/WindowsCompat/StdioFiles.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Shared/Elements/ByteOrder.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/WindowsCompat/FileHandles.h"

namespace Windows {
namespace {

void *gSwapBuffer = nullptr;
size_t gSwapBufferSize = 0;

} // namespace

FILE *fopen(const char *path, const char *mode) {
    if (!path || !mode)
        return nullptr;
    const char *converted = FixPathSeparators(path);
    if (mode[0] == 'r' && !std::strchr(mode, 'w'))
        converted = LocalizedPath(converted);
    const std::string onDisk = PathCaseResolver::Instance().Resolve(converted);
    FILE *file = std::fopen(onDisk.c_str(), mode);
    // Modes that can create or change a file count, "r+" included.
    if (file && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')))
        NoteFilesChanged();
    return file;
}

int32_t GetFileLength(FILE *file) {
    if (!file)
        return -1;
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return static_cast<int32_t>(length);
}

void *GetByteSwapBuffer(size_t size) {
    if (size > gSwapBufferSize) {
        // The result is checked before it replaces gSwapBuffer, because a failed realloc leaves
        // the old block allocated and still in use.
        void *grown = std::realloc(gSwapBuffer, size);
        if (!grown)
            return nullptr;
        gSwapBuffer = grown;
        gSwapBufferSize = size;
    }
    return gSwapBuffer;
}

size_t WriteInFileOrder(const void *data, size_t valueSize, size_t size, size_t count, FILE *file) {
    if (!file || size == 0 || count == 0)
        return 0;
    // A wrapped product would make the copy smaller than what fwrite is told to read from it.
    if (count > SIZE_MAX / size)
        return 0;
    const size_t bytes = size * count;
    void *copy = GetByteSwapBuffer(bytes);
    if (!copy)
        return 0;
    std::memcpy(copy, data, bytes);
    // The element width is separate from size and count: 4-byte values passed as size 1 and count
    // 12 are converted as 12 / 4 = 3 elements.
    ByteOrder::SwapElements(copy, valueSize, bytes / valueSize);
    return std::fwrite(copy, size, count, file);
}

size_t ReadInFileOrder(void *buffer, size_t valueSize, size_t size, size_t count, FILE *file) {
    if (!file)
        return 0;
    const size_t read = std::fread(buffer, size, count, file);
    // Only the items fread reports as complete are converted; the bytes of a partly read last item
    // stay in file order.
    ByteOrder::SwapElements(buffer, valueSize, read * size / valueSize);
    return read;
}

} // namespace Windows
