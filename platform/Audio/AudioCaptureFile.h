#pragma once
// The file OpenAL Soft's wave writer writes what it mixes to, as the configuration file named by
// ALSOFT_CONF gives it (its "[wave]" section's "file"): what a program that keeps its writes to its
// own folders must still let it write, as the sound tests read it.
#include <string>

namespace AudioCaptureFile {

// The wave writer's absolute file; empty when none is configured there.
std::string Path();

} // namespace AudioCaptureFile
