#pragma once
// The library's time base: seconds since the library was loaded, and a clock that turns them into
// animation frames.

// Seconds since the library's load, as a float.
float GetTimeSeconds();

// Tests drive the time base with a source of their own (seconds as a double); null restores the
// steady clock.
using TimeSource = double (*)();
void SetTimeSource(TimeSource source);

class FrameClock {
public:
    void Start(float rate, float start) {
        mRate = rate;
        mStart = start;
    }
    // rate x (now - start): a fractional frame count.
    float GetFrame() const { return mRate * (GetTimeSeconds() - mStart); }

private:
    float mRate = 0.0f;
    float mStart = 0.0f;
};
