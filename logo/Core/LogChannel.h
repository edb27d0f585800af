#pragma once
// A log channel of the logo library: lines "LEVEL [CHANNEL] TEXT" on standard error for the levels
// the channel lets through (1 debug, 2 info, 3 warning, 4 error). The library reads no preferences,
// so a channel keeps the level it was made with; the library's channels let errors through only.
#include <cstdint>

class LogChannel {
public:
    explicit LogChannel(const char *name, int32_t level = 4) : mName(name), mLevel(level) {}
    void Info(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void Error(const char *format, ...) const __attribute__((format(printf, 2, 3)));

private:
    const char *mName;
    int32_t mLevel;
};
