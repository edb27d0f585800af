#pragma once
// The engine's one source of random numbers: rand() scaled by 1/2^31, so a draw lies in [0, 1).
// Tests replace the source with scripted values.
#include <cstdint>

class Random {
public:
    // A value in [0, 1): the source's next number (0 to RAND_MAX) divided by 2^31 in double.
    static double Unit();

    // Starts rand()'s sequence again from its beginning, the one a program draws before anything
    // seeds it (seed 1), so that an engine started again draws what its first start drew.
    static void Restart();

    // The source of the numbers; null puts rand() back.
    using Source = int32_t (*)();
    static void SetSource(Source source);
};
