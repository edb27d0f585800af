#pragma once
// The sound libraries' own complaints (OpenAL Soft's log, ALSA's error messages: no card, no default
// device) are expected on a machine without sound. They go through the system log as debug lines,
// shown in verbose mode, instead of straight to stderr.

namespace AudioLibraryLog {

// Routes both libraries' messages; call before the first OpenAL call. Runs once; a log file or level
// the user gave OpenAL Soft in its environment is left as it is.
void Route();

} // namespace AudioLibraryLog
