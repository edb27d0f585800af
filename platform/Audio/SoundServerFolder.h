#pragma once
// The sound server's client library keeps a folder of its own in the user's config home
// ("<config home>/pulse"), which it makes at its first connection when it is missing. A program
// that keeps its writes to its own folders before it opens the sound device makes it first, as the
// library would (mode 0700), so the library finds it and has nothing to say.
//
// Its runtime files (its locks, and the per-user server's socket it looks for) go where
// PULSE_RUNTIME_PATH names, else beneath XDG_RUNTIME_DIR. With neither (a machine with no login
// session) it uses the folder that "<config home>/pulse/<machine>-runtime" links to, and where
// there is none yet makes a folder in /tmp and that link, both outside such a program's folders.
#include <string>

namespace SoundServerFolder {

// Makes the folder (and the config home) when missing; says nothing when it cannot.
void MakeMissing(const std::string &configHome);

// Where the environment names no runtime folder and the config home's folder links to none the
// library would take, points PULSE_RUNTIME_PATH at runtimeFolder (an absolute path), made for
// the owner alone (mode 0700) when missing, so the library keeps its runtime files there. Leaves
// the environment as it is otherwise, and when the folder cannot be made. Changes the
// environment: call before other threads start.
void KeepRuntimeFilesIn(const std::string &configHome, const std::string &runtimeFolder);

} // namespace SoundServerFolder
