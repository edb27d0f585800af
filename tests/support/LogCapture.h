#pragma once
// Collects the lines of the porting layer's log while it lives, instead of sending them to the system log.
#include "platform/Cocoa/SystemLog.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture() { SystemLog::SetSink(&LogCapture::Take, this); }
    ~LogCapture() { SystemLog::SetSink(nullptr, nullptr); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    static void Take(void *context, int, const char *line) {
        auto *self = static_cast<LogCapture *>(context);
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mLines.emplace_back(line);
    }

    std::mutex mMutex;
    std::vector<std::string> mLines;
};
