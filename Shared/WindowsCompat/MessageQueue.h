#pragma once
// The ring of waiting window messages behind PostMessage and PeekMessage. Wheel messages merge while
// one is waiting; the waiting one leaves with the average of the merged steps.
#include "Shared/WindowsCompat/WinMessages.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Tovik {

class MessageQueue {
public:
    MessageQueue();

    // The one queue of the process.
    static MessageQueue &Process();

    // Appends a message (a wheel message only while none waits). False when the ring had to grow and
    // could not; the new message is then dropped and the waiting ones are kept.
    bool Post(Windows::HWND hWnd, Windows::UINT msg, Windows::WPARAM wParam, Windows::LPARAM lParam);

    // Copies the oldest message into the record (when given) and removes it when asked. False when
    // nothing waits.
    bool Take(Windows::MSG *record, bool remove);

    uint32_t Capacity() const;
    uint32_t Count() const;

private:
    void Grow();

    mutable std::mutex mMutex;
    std::vector<Windows::MSG> mBuffer;
    uint32_t mHead = 0;
    uint32_t mTail = 0;
    // Wheel messages posted since the waiting one was taken, and the sum of their steps.
    int64_t mWheelCount = 0;
    int64_t mWheelSum = 0;
};

} // namespace Tovik
