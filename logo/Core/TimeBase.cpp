#include "logo/Core/TimeBase.h"

#include <chrono>

namespace {

// The start date, taken when the library is loaded.
const std::chrono::steady_clock::time_point gStartDate = std::chrono::steady_clock::now();
TimeSource gSource = nullptr;

} // namespace

void SetTimeSource(TimeSource source) {
    gSource = source;
}

float GetTimeSeconds() {
    if (gSource)
        return static_cast<float>(gSource());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - gStartDate;
    return static_cast<float>(elapsed.count());
}
