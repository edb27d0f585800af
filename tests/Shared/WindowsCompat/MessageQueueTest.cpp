#include "Shared/WindowsCompat/MessageQueue.h"
#include "Shared/WindowsCompat/WinMessages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Windows;

namespace {

WPARAM Wheel(int32_t step) {
    return static_cast<WPARAM>(static_cast<LPARAM>(step * 65536));
}

int32_t StepOf(WPARAM wParam) {
    return static_cast<int16_t>(static_cast<uint32_t>(wParam) >> 16);
}

// The process's message queue is empty while a test runs and after it: what earlier tests of the
// program left in it is taken out first.
class QueueEmptied {
public:
    QueueEmptied() { Drain(); }
    ~QueueEmptied() { Drain(); }
    QueueEmptied(const QueueEmptied &) = delete;
    QueueEmptied &operator=(const QueueEmptied &) = delete;

private:
    static void Drain() {
        MSG msg{};
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

} // namespace

TEST(MessageQueue, WheelMessagesPostedBeforeATakeMergeIntoTheirAverage) {
    const QueueEmptied emptied;
    struct Case {
        std::vector<int32_t> steps;
        int32_t average;
    };
    const Case cases[] = {{{120, 120, -120}, 40}, {{-130}, -130}, {{-130, 0}, -65}};
    for (const Case &c : cases) {
        for (int32_t step : c.steps)
            EXPECT_TRUE(PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(step) | 0x8, 7));
        EXPECT_EQ(Tovik::MessageQueue::Process().Count(), 1u);
        MSG msg{};
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_MOUSEWHEEL);
        EXPECT_EQ(msg.wParam, Wheel(c.average)) << "low bits cleared, average in the high 16";
        EXPECT_EQ(StepOf(msg.wParam), c.average);
        EXPECT_EQ(msg.lParam, 7);
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    }
}

TEST(MessageQueue, PeekingWithoutRemovalLeavesTheWheelMessageAndItsSum) {
    const QueueEmptied emptied;
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(120) | 0x4, 0);
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(-240), 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, Wheel(120) | 0x4);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, 2)) << "any flag but PM_REMOVE peeks";
    EXPECT_EQ(msg.wParam, Wheel(120) | 0x4);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(StepOf(msg.wParam), -60);
}

TEST(MessageQueue, AWheelMessageRemovedWithoutARecordStillEndsTheMerge) {
    const QueueEmptied emptied;
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(120), 0);
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(360), 0);
    EXPECT_TRUE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));

    // Later wheel input is not swallowed by the discarded one.
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(-120), 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(StepOf(msg.wParam), -120);

    // A non-wheel message discarded without a record leaves a waiting wheel merge alone.
    PostMessage(nullptr, 0x200, 1, 2);
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(100), 0);
    EXPECT_TRUE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));
    PostMessage(nullptr, WM_MOUSEWHEEL, Wheel(200), 0);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(StepOf(msg.wParam), 150);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, TheRingGrowsByEightSlotsAndKeepsTheOrder) {
    const QueueEmptied emptied;
    Tovik::MessageQueue fresh;
    EXPECT_EQ(fresh.Capacity(), 4u);
    for (UINT i = 0; i < 3; ++i)
        fresh.Post(nullptr, 0x100 + i, i, -static_cast<LPARAM>(i));
    EXPECT_EQ(fresh.Capacity(), 4u);
    fresh.Post(nullptr, 0x103, 3, -3);
    fresh.Post(nullptr, 0x104, 4, -4);
    EXPECT_EQ(fresh.Capacity(), 12u);
    MSG msg{};
    for (UINT i = 0; i < 5; ++i) {
        ASSERT_TRUE(fresh.Take(&msg, true));
        EXPECT_EQ(msg.message, 0x100 + i);
        EXPECT_EQ(msg.wParam, i);
        EXPECT_EQ(msg.lParam, -static_cast<LPARAM>(i));
        EXPECT_EQ(msg.time, 0u);
        EXPECT_EQ(msg.pt.x, 0);
        EXPECT_EQ(msg.pt.y, 0);
    }
    EXPECT_FALSE(fresh.Take(&msg, true));

    // Head in the middle: the tail wraps and meets it.
    Tovik::MessageQueue wrapped;
    UINT next = 0, expected = 0;
    for (; next < 3; ++next)
        wrapped.Post(nullptr, next, 0, 0);
    for (; expected < 2; ++expected) {
        ASSERT_TRUE(wrapped.Take(&msg, true));
        EXPECT_EQ(msg.message, expected);
    }
    for (; next < 6; ++next)
        wrapped.Post(nullptr, next, 0, 0);
    EXPECT_EQ(wrapped.Capacity(), 12u);
    for (; next < 14; ++next)
        wrapped.Post(nullptr, next, 0, 0);
    EXPECT_EQ(wrapped.Capacity(), 20u);
    for (; expected < next; ++expected) {
        ASSERT_TRUE(wrapped.Take(&msg, true));
        EXPECT_EQ(msg.message, expected);
    }
    EXPECT_FALSE(wrapped.Take(&msg, true));
}

TEST(MessageQueue, GetMessageAnswersFalseOnceAfterPostQuitMessage) {
    const QueueEmptied emptied;
    PostMessage(nullptr, 0x100, 65, 0);
    PostQuitMessage(3);
    MSG msg{};
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, 0x100u);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0)) << "an empty queue answers at once";
}

TEST(MessageQueue, PostsFromTwoThreadsArriveWholeAndInOrderPerThread) {
    const QueueEmptied emptied;
    constexpr UINT kEach = 2000;
    auto poster = [](UINT code) {
        for (UINT i = 0; i < kEach; ++i)
            PostMessage(nullptr, code, i, 0);
    };
    std::thread main(poster, 0x100u), game(poster, 0x101u);
    main.join();
    game.join();
    UINT seen[2] = {0, 0};
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        UINT &count = seen[msg.message - 0x100];
        EXPECT_EQ(msg.wParam, count);
        ++count;
    }
    EXPECT_EQ(seen[0], kEach);
    EXPECT_EQ(seen[1], kEach);
}
