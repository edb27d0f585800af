/*
 * Squeezes a key's time into 15 bits of its curve's span and back, and reads or writes the name,
 * flags and sample count of the compressed key sets.
 */
#include "animation/CompressedKeyTime.h"

#include <cmath>

#include "meta/MetaStream.h"

uint16_t CompressedKeyTime::Encode(float time, float minTime, float maxTime, bool interpolate) {
    const float fraction = (time - minTime) / (maxTime - minTime);
    const float scaled = fraction * 32767.0f;
    // A span of no length gives no number: code 0. Codes stay inside their 15 bits.
    uint16_t code = 0;
    // The cast drops the fraction: time 0.5 in a span of 0 to 1 scales to 16383.5, is stored as
    // 16383 and decodes to about 0.49998.
    if (std::isfinite(scaled))
        code = scaled >= 32767.0f ? 32767u : scaled > 0.0f ? static_cast<uint16_t>(scaled) : 0u;
    return static_cast<uint16_t>(code | (interpolate ? 0x8000u : 0u));
}

float CompressedKeyTime::Decode(uint16_t code, float minTime, float maxTime) {
    return minTime + (static_cast<float>(code & 0x7FFFu) / 32767.0f) * (maxTime - minTime);
}

void CompressedKeyTime::SerializeHeader(MetaStream &stream, String &name, int32_t &flags) {
    stream.serialize_String(name);
    uint32_t bits = static_cast<uint32_t>(flags);
    stream.serialize_number(bits);
    flags = static_cast<int32_t>(bits);
}

int32_t CompressedKeyTime::SerializeCount(MetaStream &stream, int32_t count, const char *what) {
    uint16_t stored = static_cast<uint16_t>(count & 0xFFFF);
    stream.serialize_number(stored);
    // One stored sample takes 6 bytes: 2 of time code and 4 of packed value.
    if (stream.mMode == MetaStream::eMode_Read && !stream.CheckCount(stored, 6, what))
        return 0;
    return stored;
}
