#pragma once
// The C library's stdio on engine paths, with multi-byte values kept little-endian in the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Windows {

// Opens an engine path; read-only modes go through LocalizedPath first.
FILE *fopen(const char *path, const char *mode);
// The file's length, found by seeking to the end and back; -1 on failure.
int32_t GetFileLength(FILE *file);
// A process-wide scratch buffer of at least size bytes, grown with realloc and never shrunk.
void *GetByteSwapBuffer(size_t size);

size_t WriteInFileOrder(const void *data, size_t valueSize, size_t size, size_t count, FILE *file);
size_t ReadInFileOrder(void *buffer, size_t valueSize, size_t size, size_t count, FILE *file);

// Elements of T are written and read in file byte order; the caller's data are never changed.
template <class T> size_t fwrite(const T *data, size_t size, size_t count, FILE *file) {
    return WriteInFileOrder(data, sizeof(T), size, count, file);
}
template <class T> size_t fread(T *buffer, size_t size, size_t count, FILE *file) {
    return ReadInFileOrder(buffer, sizeof(T), size, count, file);
}

} // namespace Windows
