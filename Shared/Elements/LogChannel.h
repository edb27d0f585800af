#pragma once
// A log channel of the porting layer. Each source file owns one static channel; its level comes from
// the preference section "logging" (key "default", then the channel's own name) on first use, and again
// after the settings changed (PlistPrefs::Generation). Lines go
// to the system log as "%s [%s] %s" (level, channel name, message).
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string_view>

class LogChannel {
public:
    enum Level { kDebug = 1, kInfo = 2, kWarning = 3, kError = 4, kAboveErrors = 5 };

    constexpr LogChannel(const char *source, const char *subName, int32_t defaultLevel)
        : mSource(source), mSubName(subName), mDefaultLevel(defaultLevel) {}
    LogChannel(const LogChannel &) = delete;
    LogChannel &operator=(const LogChannel &) = delete;

    // Derives the names and reads the level; the level calls run it on first use.
    void Init();

    void Debug(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // Writes one line; the message is cut at 3999 characters.
    void Write(const char *level, const char *format, va_list args);
    // Writes "%s [%s] %s:%s": level, channel name, the exception's type name as the source spells
    // it ("Tovik::osExcept") and its text.
    void WriteException(const char *level, const std::exception &error);

    // A warning kept to one line a place (platform/Cocoa/WarningTally): CountWarning counts it at the
    // place with its value and answers true for the first at the place this run, when the channel
    // writes warnings; the caller then writes that line with FirstWarning. Its repeats are counted
    // and the run's end names them.
    bool CountWarning(std::string_view place, std::string_view value);
    void FirstWarning(std::string_view place, const char *format, ...) __attribute__((format(printf, 3, 4)));

    // Initialises the channel when needed and tells whether lines of the level are written.
    bool IsOn(int level);
    // The channel name, cut at 255 characters.
    std::string_view Name();

private:
    void EnsureInit();
    void WriteLevel(int level, const char *format, va_list args);

    // The settings generation the level was read under (0: not yet), and the one being read.
    std::atomic<uint32_t> mReadyFor{0};
    uint32_t mInitialisedFor = 0;
    // A fixed array, not a string: channels are constant-initialised, so that one used by another
    // file's static initialiser is already whole.
    char mName[256] = {};
    bool mLevels[5] = {};
    const char *mSource;
    const char *mSubName;
    int32_t mDefaultLevel;
};
