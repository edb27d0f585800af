#include "platform/Audio/AudioLibraryLog.h"

#include "platform/Cocoa/SystemLog.h"

#include <cstdarg>
#ifdef AUDIO_HAS_ALSA
#include <alsa/error.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace AudioLibraryLog {
namespace {

#ifdef AUDIO_HAS_ALSA
void WriteAlsaLine(const char *file, int line, const char *function, int, const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    if (!format || std::vsnprintf(message, sizeof(message), format, args) < 0)
        message[0] = '\0';
    va_end(args);
    char text[1400];
    std::snprintf(text, sizeof(text), "DEBUG [ALSA] %s:%d:(%s) %s", file ? file : "", line, function ? function : "",
                  message);
    SystemLog::Write(SystemLog::kDebug, text);
}
#endif

// Reads OpenAL Soft's log from the pipe it writes to, a line at a time, for as long as the program
// runs (the library keeps its log open).
void ForwardOpenALLines(int readEnd) {
    std::string pending;
    char chunk[512];
    for (;;) {
        const ssize_t got = read(readEnd, chunk, sizeof(chunk));
        if (got <= 0)
            break;
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string text = "DEBUG [OpenAL] " + pending.substr(0, end);
            SystemLog::Write(SystemLog::kDebug, text.c_str());
        }
    }
    close(readEnd);
}

// Whether a log file set in the environment is the user's own. The pipe this program gives the
// library is named "/proc/self/fd/N"; a program it starts inherits that name, which there means
// whatever that program has open as N (the library would fail to open it, or empty a file). Only
// standard output and error are names a user gives that way.
bool IsUsersLogFile(const char *path) {
    static const char kOwnDescriptor[] = "/proc/self/fd/";
    if (std::strncmp(path, kOwnDescriptor, sizeof(kOwnDescriptor) - 1) != 0)
        return true;
    const char *number = path + sizeof(kOwnDescriptor) - 1;
    return std::strcmp(number, "1") == 0 || std::strcmp(number, "2") == 0;
}

void RouteOpenAL() {
    if (const char *set = std::getenv("ALSOFT_LOGFILE"); set && IsUsersLogFile(set))
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", ends[1]);
    setenv("ALSOFT_LOGFILE", path, 1);
    // In verbose mode OpenAL Soft says what it does, not only what failed.
    if (SystemLog::Verbose())
        setenv("ALSOFT_LOGLEVEL", "3", 0);
    std::thread(&ForwardOpenALLines, ends[0]).detach();
}

} // namespace

void Route() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef AUDIO_HAS_ALSA
        snd_lib_error_set_handler(&WriteAlsaLine);
#endif
        RouteOpenAL();
    });
}

} // namespace AudioLibraryLog
