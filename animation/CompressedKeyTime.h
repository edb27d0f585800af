#pragma once
// The time code both compressed key forms share: a key's place in its curve's span in 15 bits,
// with bit 15 saying whether the key interpolates to the next one.
#include <cstdint>

#include "core/String.h"

class MetaStream;

class CompressedKeyTime {
public:
    static uint16_t Encode(float time, float minTime, float maxTime, bool interpolate);
    static float Decode(uint16_t code, float minTime, float maxTime);
    static bool Interpolates(uint16_t code) { return (code & 0x8000u) != 0; }

    // The name and flags that start both file forms.
    static void SerializeHeader(MetaStream &stream, String &name, int32_t &flags);
    // The sample count: its low 16 bits on writing; on reading a count the rest of the stream
    // cannot hold fails the stream and answers 0.
    static int32_t SerializeCount(MetaStream &stream, int32_t count, const char *what);
};
