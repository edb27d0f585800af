#include "Shared/WindowsCompat/MessageQueue.h"

#include <new>

namespace Tovik {
namespace {

constexpr uint32_t kInitialSlots = 4;
constexpr uint32_t kGrowthSlots = 8;

// The signed step in the high 16 bits of a wheel message's wParam.
int32_t WheelStep(Windows::WPARAM wParam) {
    return static_cast<int32_t>(static_cast<uint32_t>(wParam)) >> 16;
}

// A step back in the high 16 bits, sign-extended as an int32 wParam is.
Windows::WPARAM WheelParam(int64_t step) {
    const int32_t packed = static_cast<int32_t>(static_cast<uint32_t>(step) << 16);
    return static_cast<Windows::WPARAM>(static_cast<Windows::LPARAM>(packed));
}

} // namespace

MessageQueue::MessageQueue() : mBuffer(kInitialSlots) {}

MessageQueue &MessageQueue::Process() {
    static MessageQueue queue;
    return queue;
}

bool MessageQueue::Post(Windows::HWND hWnd, Windows::UINT msg, Windows::WPARAM wParam,
                        Windows::LPARAM lParam) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (msg == Windows::WM_MOUSEWHEEL) {
        const bool waiting = mWheelCount != 0;
        mWheelSum += WheelStep(wParam);
        ++mWheelCount;
        if (waiting)
            return true;
    }
    // The ring always keeps one slot free, so that head == tail means empty: grow before the last
    // free slot is used.
    const uint32_t capacity = static_cast<uint32_t>(mBuffer.size());
    if ((mTail + 1) % capacity == mHead) {
        try {
            Grow();
        } catch (const std::bad_alloc &) {
            if (msg == Windows::WM_MOUSEWHEEL) {
                mWheelSum = 0;
                mWheelCount = 0;
            }
            return false;
        }
    }
    mBuffer[mTail] = Windows::MSG{hWnd, msg, wParam, lParam, 0, {0, 0}};
    mTail = (mTail + 1) % static_cast<uint32_t>(mBuffer.size());
    return true;
}

void MessageQueue::Grow() {
    const uint32_t capacity = static_cast<uint32_t>(mBuffer.size());
    std::vector<Windows::MSG> grown(capacity + kGrowthSlots);
    uint32_t count = 0;
    for (uint32_t slot = mHead; slot != mTail; slot = (slot + 1) % capacity)
        grown[count++] = mBuffer[slot];
    mBuffer.swap(grown);
    mHead = 0;
    mTail = count;
}

bool MessageQueue::Take(Windows::MSG *record, bool remove) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mHead == mTail)
        return false;
    const Windows::MSG &oldest = mBuffer[mHead];
    if (record)
        *record = oldest;
    if (remove) {
        // The waiting wheel message leaves with the average step, and the merging starts again.
        if (oldest.message == Windows::WM_MOUSEWHEEL && mWheelCount > 0) {
            if (record)
                record->wParam = WheelParam(mWheelSum / mWheelCount);
            mWheelSum = 0;
            mWheelCount = 0;
        }
        mHead = (mHead + 1) % static_cast<uint32_t>(mBuffer.size());
    }
    return true;
}

uint32_t MessageQueue::Capacity() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<uint32_t>(mBuffer.size());
}

uint32_t MessageQueue::Count() const {
    std::lock_guard<std::mutex> lock(mMutex);
    const uint32_t capacity = static_cast<uint32_t>(mBuffer.size());
    return (mTail + capacity - mHead) % capacity;
}

} // namespace Tovik
