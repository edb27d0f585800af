#pragma once
// The game program's write boundary, kept by the kernel: before anything of the game runs, the
// program restricts its own writes (every thread's, and every program's it starts later) to the
// game's folders: its data folder, the user directory (QUORVANE_USER_DIRECTORY), its own two folders
// under the engine's data and cache folders, and the engine's config folder. The web address
// opener's program is started first, outside it. The engine's own confined opens stay the first
// line; without Landlock in the kernel they are the only one, and an INFO line says so.

// Starts the opener's program and draws the boundary; call on the main thread before any other
// thread starts (a kernel that cannot bind every thread at once binds only the calling one and the
// threads started after), once the data folder is set.
void KeepWritesToGameFolders();
