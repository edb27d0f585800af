#pragma once
// Ends the test program with a message when a scope that might deadlock has not ended in time: threads
// stuck on each other's locks cannot be unwound, and without the guard the whole run would wait for
// ctest's limit before saying which test hung.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class HangGuard {
public:
    HangGuard(std::string what, std::chrono::seconds limit)
        : mWhat(std::move(what)), mThread([this, limit] {
              std::unique_lock<std::mutex> lock(mMutex);
              if (mEnded.wait_for(lock, limit, [this] { return mDone; }))
                  return;
              std::fprintf(stderr, "HANG: %s: still not done after %lld s; the test program ends here.\n",
                           mWhat.c_str(), static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mEnded.notify_all();
        mThread.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::string mWhat;
    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mDone = false;
    std::thread mThread;
};
