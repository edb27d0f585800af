#pragma once
#include <cstdint>
// The Win32 file calls on POSIX descriptors. A file HANDLE holds the descriptor; -1 is invalid.
// Paths are engine paths: '\' separators, relative to the working directory, any case.
#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// On failure errno says why: EEXIST when CREATE_NEW finds the name taken.
HANDLE CreateFile(LPCSTR path, DWORD access, DWORD shareMode, LPVOID security, DWORD creationDisposition,
                  DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD *countRead, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, DWORD *countWritten, LPVOID overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD *sizeHigh);
BOOL CloseHandle(HANDLE handle);
BOOL DeleteFile(LPCSTR path);
BOOL CreateDirectory(LPCSTR path, LPVOID security);
// The source is opened and measured before the target is touched; the target is replaced only once
// the whole copy has been written (into a temporary file beside it).
BOOL CopyFile(LPCSTR source, LPCSTR target, BOOL failIfExists);

// A count that changes whenever the program may have made, replaced or removed a file or folder (a
// file opened for writing, a copy, a deletion, a rename by the file layers): what was looked for in
// vain before may be there now. Cheap enough to ask every frame.
uint32_t GetFilesChangedCount();
void NoteFilesChanged();

// Test seam: called with the size of every chunk CopyFile writes.
void SetCopyFileChunkObserver(void (*observer)(DWORD chunkSize));

} // namespace Windows
