#include "Shared/Elements/LogChannel.h"

#include "Shared/Elements/PlistPrefs.h"
#include "platform/Cocoa/SystemLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>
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
    mFullName = mSource ? mSource : "";
    if (mSubName) {
        mFullName += '.';
        mFullName += mSubName;
    }
    // The last dotted part names the channel; a part of three characters or fewer (an extension)
    // keeps the part before it.
    const size_t last = mFullName.rfind('.');
    if (last == std::string::npos) {
        mName = mFullName;
    } else if (mFullName.size() - last - 1 >= 4) {
        mName = mFullName.substr(last + 1);
    } else {
        const size_t earlier = last == 0 ? std::string::npos : mFullName.rfind('.', last - 1);
        mName = earlier == std::string::npos ? mFullName : mFullName.substr(earlier + 1);
    }

    for (bool &flag : mLevels)
        flag = false;
    PlistPrefs &prefs = PlistPrefs::Get();
    int32_t level = mDefaultLevel;
    prefs.GetInt("logging", "default", &level, mDefaultLevel, true);
    const int32_t fallback = level;
    prefs.GetInt("logging", mName.c_str(), &level, fallback, true);
    if (level >= 1 && level <= 5)
        for (int i = level; i <= 5; ++i)
            mLevels[i - 1] = true;
}

void LogChannel::EnsureInit() {
    if (mReady.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> lock(gInitMutex);
    if (mInitialised)
        return;
    mInitialised = true;
    Init();
    mReady.store(true, std::memory_order_release);
}

bool LogChannel::IsOn(int level) {
    EnsureInit();
    return level >= 1 && level <= 5 && mLevels[level - 1];
}

const std::string &LogChannel::Name() {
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
    char line[sizeof(message) + 256];
    std::snprintf(line, sizeof(line), "%s [%s] %s", level ? level : "", mName.c_str(), message);
    SystemLog::Write(LevelOfText(level), line);
}

void LogChannel::WriteException(const char *level, const std::exception &error) {
    const int index = LevelOfText(level);
    if (index != 0 && !IsOn(index))
        return;
    EnsureInit();
    char line[4400];
    std::snprintf(line, sizeof(line), "%s [%s] %s:%s", level ? level : "", mName.c_str(),
                  typeid(error).name(), error.what());
    SystemLog::Write(index, line);
}
