/*
 * Maps the heap calls onto calloc, malloc, realloc and free. The heap argument is ignored
 * throughout, so HeapFree and LocalFree can each release a block from HeapAlloc or HeapReAlloc.
 */
#include "Shared/WindowsCompat/WinHeap.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace Windows {

HANDLE GetProcessHeap() {
    return nullptr;
}

HANDLE HeapCreate(DWORD, size_t, size_t) {
    return nullptr;
}

BOOL HeapDestroy(HANDLE) {
    return TRUE;
}

LPVOID HeapAlloc(HANDLE, DWORD flags, size_t size) {
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
}

LPVOID HeapReAlloc(HANDLE, DWORD flags, LPVOID block, size_t size) {
    // Must be read before realloc, which may release the old block. A null block counts as 0
    // bytes, so the whole new block is cleared.
    const size_t oldSize = block && (flags & HEAP_ZERO_MEMORY) ? malloc_usable_size(block) : 0;
    void *grown = std::realloc(block, size);
    if (grown && size > oldSize && (flags & HEAP_ZERO_MEMORY))
        std::memset(static_cast<char *>(grown) + oldSize, 0, size - oldSize);
    return grown;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
    std::free(block);
    return TRUE;
}

HANDLE LocalFree(HANDLE block) {
    std::free(block);
    return nullptr;
}

} // namespace Windows
