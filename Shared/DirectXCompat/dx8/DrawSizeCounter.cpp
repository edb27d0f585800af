/*
 * Tallies values by raising a limit tenfold until the value falls below it, then prints each
 * bucket's share of the total; the one-argument overload only supplies the monotonic time.
 */
#include "Shared/DirectXCompat/dx8/DrawSizeCounter.h"

#include <cstdio>
#include <ctime>

namespace Tovik {

void DrawSizeCounter::Count(double value) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    Count(value, static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

void DrawSizeCounter::Count(double value, double now) {
    ++mTotal;
    double limit = 10.0;
    // 250 is below neither 10 nor 100 but below 1000, so it lands in bucket 2.
    for (int32_t order = 0; order < kBuckets; ++order, limit *= 10.0)
        if (value < limit) {
            ++mBuckets[order];
            break;
        }
    if (now - mLastPrint <= 4.0)
        return;
    mLastPrint = now;
    std::printf("Total:%d ", mTotal);
    for (int32_t order = 0; order < kBuckets; ++order)
        std::printf("10^%d:%.1f%%  ", order, 100.0 * mBuckets[order] / mTotal);
    std::printf("\n");
}

} // namespace Tovik
