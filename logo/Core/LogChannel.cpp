/*
 * Formats a message into a fixed buffer and writes it as one line, provided the channel's level is
 * not above the call's own rank: 2 for Info, 4 for Error.
 */
#include "logo/Core/LogChannel.h"

#include <cstdarg>
#include <cstdio>

namespace {

void WriteLine(const char *level, const char *channel, const char *format, va_list arguments) {
    char text[1024];
    // Text beyond 1023 characters is cut; vsnprintf still ends it with a null.
    std::vsnprintf(text, sizeof text, format, arguments);
    std::fprintf(stderr, "%s [%s] %s\n", level, channel, text);
}

} // namespace

void LogChannel::Info(const char *format, ...) const {
    if (mLevel > 2)
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteLine("INFO", mName, format, arguments);
    va_end(arguments);
}

void LogChannel::Error(const char *format, ...) const {
    if (mLevel > 4)
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteLine("ERROR", mName, format, arguments);
    va_end(arguments);
}
