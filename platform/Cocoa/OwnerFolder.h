#pragma once
// The folders the engine (and the libraries it starts) keep in the user's home: made with every
// missing folder above them, each for the owner alone, as a user's config and data folders are.
#include <string>

namespace OwnerFolder {

// Makes an absolute folder and the missing ones above it (mode 0700); existing ones stay as they are.
void MakeWithParents(const std::string &path);

} // namespace OwnerFolder
