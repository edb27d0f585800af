#pragma once
// Polls a condition until it holds or the limit passes, for a test that waits on another process (a
// file it writes, a window it shows) and has nothing to block on. The limit only guards against a hang.
#include <chrono>
#include <thread>

template <class Condition> bool WaitUntil(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
