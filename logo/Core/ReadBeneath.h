#pragma once
// Opens a file the library reads (its model and textures, which a game's folder may hold) only
// beneath the folder that holds it: the folder part of the path is taken as written, and the last
// component must be a regular file there, not a link that leads out of the folder (a link to a
// file beside it is followed), nor a FIFO, a device or a socket, which is refused without blocking.
#include <cstdio>

// The file for reading in mode ("r" or "rb"); null with errno when it cannot be opened, EXDEV when
// it is a link that leads out of its folder, EINVAL when it is not a regular file.
FILE *OpenBeneathItsFolder(const char *path, const char *mode);
