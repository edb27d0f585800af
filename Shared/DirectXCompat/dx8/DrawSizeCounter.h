#pragma once
// A diagnostic tally of draw sizes by decimal order of magnitude (1, 10, ... 100000; values of a
// million and more count in the total only), printed to standard output at most every 4 seconds.
#include <cstdint>

namespace Tovik {

class DrawSizeCounter {
public:
    static constexpr int32_t kBuckets = 6;

    // Counts the value; prints the tally when more than 4 seconds passed since the last print.
    void Count(double value);
    // The same at the given time (seconds on a monotonic clock).
    void Count(double value, double now);

    int32_t Total() const { return mTotal; }
    int32_t Bucket(int32_t order) const { return order >= 0 && order < kBuckets ? mBuckets[order] : 0; }

private:
    int32_t mBuckets[kBuckets] = {};
    int32_t mTotal = 0;
    double mLastPrint = 0.0;
};

} // namespace Tovik
