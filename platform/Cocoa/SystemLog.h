#pragma once
// The system log: lines go to syslog(3) and to stderr. Errors and warnings always reach stderr, so
// an author running the game from a pipe, a file or an editor sees them; informative lines reach it
// when it is a terminal, and debug lines (expected, harmless conditions) only in verbose mode, which
// `--verbose` or the environment variable ENGINE_VERBOSE (set and not "0") switches on. A sink, when
// set, takes every line instead (tests observe the porting layer's log through it).

namespace SystemLog {

// Severities of the log lines.
enum Level { kDebug = 1, kInfo = 2, kWarning = 3, kError = 4 };

void Write(int level, const char *line);

using Sink = void (*)(void *context, int level, const char *line);
// Pass a null sink to restore the system log.
void SetSink(Sink sink, void *context);

// Verbose mode; until set, ENGINE_VERBOSE decides.
void SetVerbose(bool verbose);
bool Verbose();

// The error lines written since the program started (a sink's too).
unsigned ErrorCount();

// Whether a line of the level reaches stderr, given whether stderr is a terminal and the mode.
bool ShowsOnStderr(int level, bool terminal, bool verbose);

} // namespace SystemLog
