#include "platform/Cocoa/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace SystemLog {
namespace {

std::mutex gSystemLogMutex;
Sink gSink = nullptr;
void *gSinkContext = nullptr;

int Priority(int level) {
    switch (level) {
    case kDebug:
        return LOG_DEBUG;
    case kInfo:
        return LOG_INFO;
    case kWarning:
        return LOG_WARNING;
    default:
        return LOG_ERR;
    }
}

bool StderrIsTerminal() {
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

} // namespace

void Write(int level, const char *line) {
    if (!line)
        return;
    std::lock_guard<std::mutex> lock(gSystemLogMutex);
    if (gSink) {
        gSink(gSinkContext, level, line);
        return;
    }
    syslog(LOG_USER | Priority(level), "%s", line);
    if (StderrIsTerminal())
        std::fprintf(stderr, "%s\n", line);
}

void SetSink(Sink sink, void *context) {
    std::lock_guard<std::mutex> lock(gSystemLogMutex);
    gSink = sink;
    gSinkContext = context;
}

} // namespace SystemLog
