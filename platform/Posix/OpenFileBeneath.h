#pragma once
// Opens for reading a file that a game's folder may hold, confined to the folder open as a
// descriptor: a link that leads or dangles out of it is refused, a link whose text names a file
// beside it is followed, and only a regular file opens (a FIFO, a device or a socket is refused
// without blocking on it).

namespace Posix {

// The regular file leaf (one path component) beneath the folder, read-only, close-on-exec and in
// blocking mode; -1 with errno when it cannot be opened: EXDEV when it is a link that leads out of
// the folder, ELOOP when its links go round (or, where the kernel has no openat2, run more than
// eight deep), EISDIR when it is a folder, EINVAL when it is another kind of file.
int OpenFileBeneath(int folder, const char *leaf);

} // namespace Posix
