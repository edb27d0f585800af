#pragma once
// Scrambled files: the 4-byte tag 0x73637279 (little-endian, not scrambled), then every byte XORed with a
// rolling 8-bit key that is rotated left one bit per byte. The key's start value is the setting
// "streams"/"scrambleStart" of the preference store; the same start serves writing and reading.
#include "Shared/Elements/SStreamConverter.h"

#include <cstdint>

namespace Tovik {

class SimpleStreamCrypt : public SStreamConverter {
public:
    static constexpr uint32_t kTag = 0x73637279;

    SimpleStreamCrypt();
    ~SimpleStreamCrypt() override;

    int32_t Read(void *buffer, int32_t count, int32_t *done) override;
    int32_t Write(const void *data, int32_t count, int32_t *done) override;
    void WriteHeader() override;

    // Scrambles (or unscrambles) count bytes, advancing the key once per byte.
    static void Scramble(const uint8_t *in, uint8_t *out, int32_t count, int32_t &key);
    // The key's start value, read once from the preferences.
    static int32_t StartKey();

private:
    int32_t mKey;
};

} // namespace Tovik
