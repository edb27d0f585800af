#include "Shared/Elements/LogChannel.h"

#include "Shared/Elements/PlistPrefs.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/Cocoa/WarningTally.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <string>
#include <typeinfo>

namespace {

// Serialises first-use initialisation. Recursive: reading the level may log a warning on a channel
// whose own initialisation is under way on this thread; that channel is then still silent.
std::recursive_mutex gInitMutex;

const char *const kLevelTexts[] = {"DEBUG", "INFO", "WARNING", "ERROR"};

int LevelOfText(const char *level) {
    for (int i = 0; i < 4; ++i)
        if (level && std::strcmp(level, kLevelTexts[i]) == 0)
            return i + 1;
    return 0;
}

} // namespace

void LogChannel::Init() {
    std::string fullName = mSource ? mSource : "";
    if (mSubName) {
        fullName += '.';
        fullName += mSubName;
    }
    // The last dotted part names the channel; a part of three characters or fewer (an extension)
    // keeps the part before it.
    std::string name;
    const size_t last = fullName.rfind('.');
    if (last == std::string::npos) {
        name = fullName;
    } else if (fullName.size() - last - 1 >= 4) {
        name = fullName.substr(last + 1);
    } else {
        const size_t earlier = last == 0 ? std::string::npos : fullName.rfind('.', last - 1);
        name = earlier == std::string::npos ? fullName : fullName.substr(earlier + 1);
    }
    std::snprintf(mName, sizeof mName, "%s", name.c_str());

    for (bool &flag : mLevels)
        flag = false;
    PlistPrefs &prefs = PlistPrefs::Get();
    int32_t level = mDefaultLevel;
    prefs.GetInt("logging", "default", &level, mDefaultLevel, true);
    const int32_t fallback = level;
    prefs.GetInt("logging", mName, &level, fallback, true);
    // Verbose mode shows every channel's lines down to debug.
    if (SystemLog::Verbose())
        level = kDebug;
    if (level >= 1 && level <= 5)
        for (int i = level; i <= 5; ++i)
            mLevels[i - 1] = true;
}

void LogChannel::EnsureInit() {
    // Generations start at 0 and only grow; 1 added keeps 0 for "not read yet".
    const uint32_t generation = PlistPrefs::Generation() + 1;
    if (mReadyFor.load(std::memory_order_acquire) == generation)
        return;
    std::lock_guard<std::recursive_mutex> lock(gInitMutex);
    if (mInitialisedFor == generation)
        return;
    mInitialisedFor = generation;
    Init();
    // Reading the level may have loaded the settings (a new generation): the level is of those.
    const uint32_t readUnder = PlistPrefs::Generation() + 1;
    mInitialisedFor = readUnder;
    mReadyFor.store(readUnder, std::memory_order_release);
}

bool LogChannel::IsOn(int level) {
    EnsureInit();
    return level >= 1 && level <= 5 && mLevels[level - 1];
}

std::string_view LogChannel::Name() {
    EnsureInit();
    return mName;
}

void LogChannel::WriteLevel(int level, const char *format, va_list args) {
    if (IsOn(level))
        Write(kLevelTexts[level - 1], format, args);
}

#define LOG_CHANNEL_LEVEL(method, level)                                                                     \
    void LogChannel::method(const char *format, ...) {                                                       \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        WriteLevel(level, format, args);                                                                     \
        va_end(args);                                                                                        \
    }
LOG_CHANNEL_LEVEL(Debug, kDebug)
LOG_CHANNEL_LEVEL(Info, kInfo)
LOG_CHANNEL_LEVEL(Warning, kWarning)
LOG_CHANNEL_LEVEL(Error, kError)
#undef LOG_CHANNEL_LEVEL

void LogChannel::Write(const char *level, const char *format, va_list args) {
    EnsureInit();
    char message[4000];
    if (!format || std::vsnprintf(message, sizeof(message), format, args) < 0)
        message[0] = '\0';
    char line[sizeof(message) + sizeof(mName) + 64];
    std::snprintf(line, sizeof(line), "%s [%s] %s", level ? level : "", mName, message);
    SystemLog::Write(LevelOfText(level), line);
}

bool LogChannel::CountWarning(std::string_view place, std::string_view value) {
    return IsOn(kWarning) && WarningTally::Count(place, value);
}

void LogChannel::FirstWarning(std::string_view place, const char *format, ...) {
    EnsureInit();
    char message[4000];
    va_list args;
    va_start(args, format);
    if (!format || std::vsnprintf(message, sizeof(message), format, args) < 0)
        message[0] = '\0';
    va_end(args);
    char line[sizeof(message) + sizeof(mName) + 64];
    std::snprintf(line, sizeof(line), "%s [%s] %s", kLevelTexts[kWarning - 1], mName, message);
    WarningTally::WriteFirst(place, line);
}

void LogChannel::WriteException(const char *level, const std::exception &error) {
    const int index = LevelOfText(level);
    if (index != 0 && !IsOn(index))
        return;
    EnsureInit();
    // The type as the source spells it ("Tovik::osExcept"), not as the compiler encodes it.
    int status = -1;
    char *readable = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    char line[4400];
    std::snprintf(line, sizeof(line), "%s [%s] %s:%s", level ? level : "", mName,
                  status == 0 && readable ? readable : typeid(error).name(), error.what());
    std::free(readable);
    SystemLog::Write(index, line);
}
