/*
 * Routes a log line to the sink if one is set, else to syslog and, depending on level and mode, to
 * stderr. Write counts errors first, then settles the verbose mode, then holds one mutex while it
 * reads the sink and delivers, so SetSink waits for a delivery under way. The mode and the error
 * count are atomics outside that mutex.
 */
#include "platform/Cocoa/SystemLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace SystemLog {
namespace {

std::mutex gSystemLogMutex;
Sink gSink = nullptr;
void *gSinkContext = nullptr;

// -1 until set: the environment decides on first use.
std::atomic<int> gVerboseMode{-1};
std::atomic<unsigned> gErrorCount{0};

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

bool VerboseByEnvironment() {
    const char *value = std::getenv("ENGINE_VERBOSE");
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

bool ShowsOnStderr(int level, bool terminal, bool verbose) {
    if (level == kDebug)
        return verbose;
    if (level == kInfo)
        return terminal || verbose;
    // Warnings, errors and lines of no known level.
    return true;
}

unsigned ErrorCount() { return gErrorCount.load(); }

void SetVerbose(bool verbose) { gVerboseMode = verbose ? 1 : 0; }

bool Verbose() {
    int mode = gVerboseMode.load();
    if (mode < 0) {
        mode = VerboseByEnvironment() ? 1 : 0;
        int unset = -1;
        // Stores the environment's answer only while the mode is still -1, so a SetVerbose that
        // ran in between wins; the reload picks up its value.
        gVerboseMode.compare_exchange_strong(unset, mode);
        mode = gVerboseMode.load();
    }
    return mode == 1;
}

void Write(int level, const char *line) {
    if (!line)
        return;
    // Levels outside the enum count as errors too: 0 and 7 do, kWarning (3) does not.
    if (level >= kError || level <= 0)
        gErrorCount.fetch_add(1);
    const bool verbose = Verbose();
    std::lock_guard<std::mutex> lock(gSystemLogMutex);
    if (gSink) {
        // The mutex is held here, so a sink must not call Write or SetSink.
        gSink(gSinkContext, level, line);
        return;
    }
    // Debug lines stay out of the system log too unless asked for.
    if (level == kDebug && !verbose)
        return;
    syslog(LOG_USER | Priority(level), "%s", line);
    if (ShowsOnStderr(level, StderrIsTerminal(), verbose))
        std::fprintf(stderr, "%s\n", line);
}

void SetSink(Sink sink, void *context) {
    std::lock_guard<std::mutex> lock(gSystemLogMutex);
    gSink = sink;
    gSinkContext = context;
}

} // namespace SystemLog
