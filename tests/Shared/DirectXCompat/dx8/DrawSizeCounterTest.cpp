#include "Shared/DirectXCompat/dx8/DrawSizeCounter.h"

#include <gtest/gtest.h>

TEST(DrawSizeCounter, SizesFallIntoTheirOrderOfMagnitudeAndTheTallyPrintsEveryFourSeconds) {
    Tovik::DrawSizeCounter counter;
    ::testing::internal::CaptureStdout();
    counter.Count(0.5, 1.0); // not yet 4 s after the start
    counter.Count(9.0, 2.0);
    counter.Count(10.0, 3.0);
    counter.Count(99999.0, 4.0);
    counter.Count(1000000.0, 5.0); // a million: the total only; the first print
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Total:5 10^0:40.0%  10^1:20.0%  10^2:0.0%  10^3:0.0%  10^4:20.0%  10^5:0.0%  \n");
    EXPECT_EQ(counter.Total(), 5);
    EXPECT_EQ(counter.Bucket(0), 2);
    EXPECT_EQ(counter.Bucket(5), 0);

    ::testing::internal::CaptureStdout();
    counter.Count(123456.0, 9.0); // exactly 4 s later: no print
    counter.Count(1.0, 9.5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Total:7 10^0:42.9%  10^1:14.3%  10^2:0.0%  10^3:0.0%  10^4:14.3%  10^5:14.3%  \n");
}
