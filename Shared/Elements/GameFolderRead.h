#pragma once
// Reads a file that game data names by a path of its own (a mesh's texture source, a text to
// import), confined beneath the game's folder it lies in: the data folder, the user directory
// (QUORVANE_USER_DIRECTORY) or the working folder (which the file system keeps inside them; a
// tool's own folder where there is no game). The path is taken from the working folder when it is
// relative; an absolute one must lie beneath one of those folders, as its text or real path is
// written. The file is opened beneath the broadest such folder through its descriptor
// (ConfinedOpen, case resolved as on a case-insensitive disk): a link that leads or dangles out,
// a ".." above it, a FIFO, a device or a socket is refused, with one WARNING a file a run.
#include "Shared/Elements/ConfinedOpen.h"

class GameFolderRead {
public:
    // Opens the file read-only; path has '\' or '/' separators. A path in none of the folders is
    // refused as leading out.
    static ConfinedOpen::Result Open(const char *path);
};
