#pragma once
// The system log: lines go to syslog(3), and to stderr when it is a terminal. A sink, when set, takes
// the lines instead (tests observe the porting layer's log through it).

namespace SystemLog {

// Severities of the porting layer's log lines.
enum Level { kDebug = 1, kInfo = 2, kWarning = 3, kError = 4 };

void Write(int level, const char *line);

using Sink = void (*)(void *context, int level, const char *line);
// Pass a null sink to restore the system log.
void SetSink(Sink sink, void *context);

} // namespace SystemLog
