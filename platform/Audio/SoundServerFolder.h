#pragma once
// The sound server's client library keeps a folder of its own in the user's config home
// ("<config home>/pulse"), which it makes at its first connection when it is missing. A program
// that keeps its writes to its own folders before it opens the sound device makes it first, as the
// library would (mode 0700), so the library finds it and has nothing to say.
#include <string>

namespace SoundServerFolder {

// Makes the folder (and the config home) when missing; says nothing when it cannot.
void MakeMissing(const std::string &configHome);

} // namespace SoundServerFolder
