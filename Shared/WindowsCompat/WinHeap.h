#pragma once
// Heaps: every heap is the C heap. HeapCreate makes no private heap (it answers 0), so callers fall back
// to the process heap, which is 0 as well.
#include "Shared/WindowsCompat/WinTypes.h"

#include <cstddef>

namespace Windows {

constexpr DWORD HEAP_ZERO_MEMORY = 0x8;

HANDLE GetProcessHeap();
HANDLE HeapCreate(DWORD options, size_t initialSize, size_t maximumSize);
BOOL HeapDestroy(HANDLE heap);
// Null when the C heap has no memory. With HEAP_ZERO_MEMORY the block (or, on growth, its new part)
// is zero-filled.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, size_t size);
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, size_t size);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Frees a block of the C heap (such as FormatMessage's); answers 0.
HANDLE LocalFree(HANDLE block);

} // namespace Windows
