#pragma once
// A named piece of measured work and the time spent in each counter called from inside it; the
// timings print as a tree on the console. Every counter is on one global list, in construction order.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Map.h"
#include "core/String.h"

class PerfCounter : public ListNode<PerfCounter> {
public:
    struct ChildCallInfo {
        ChildCallInfo(); // stamps the start with the performance clock
        int64_t mStartTime;
        int32_t mCallCount = 0;
        float mTotalTime = 0.0f;
    };

    explicit PerfCounter(const char *name);
    PerfCounter(const PerfCounter &) = delete;
    PerfCounter &operator=(const PerfCounter &) = delete;

    // The per-frame hook.
    static void Tick() {}
    // Writes the timing tree below this counter to the console.
    void Print(float totalTime);

    static LinkedList<PerfCounter> &Counters();

    bool mFlag = false;
    String mName;
    uint32_t mValue1 = 0;
    uint32_t mValue2 = 0;
    Map<PerfCounter *, ChildCallInfo> mChildCalls;
};
