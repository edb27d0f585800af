#pragma once
// The engine's Blowfish context: the published 16-round cipher in ECB mode, with each 8-byte block
// taken as two little-endian 32-bit halves (bytes 0-3 the left half). Meta streams, enciphered
// scripts and voice data share one built-in key, which is a setting of the preference store.
#include <cstdint>

class Blowfish {
public:
    Blowfish() = default;
    ~Blowfish() = default;

    // Loads the standard initial state and runs the key schedule with the built-in key.
    void Initialize();
    // The same with another key (scripts and tools that carry their own).
    void Initialize(const uint8_t *key, int32_t length);
    // The key schedule over the current state; a null or empty key changes nothing.
    void SetKey(const char *key);
    void SetKey(const uint8_t *key, int32_t length);

    void EncryptBlock(uint32_t &left, uint32_t &right) const;
    void DecryptBlock(uint32_t &left, uint32_t &right) const;

    // In place over length / 8 blocks; a length that is not a multiple of 8 leaves the buffer as it is.
    void Encrypt(void *buffer, int32_t length) const;
    void Decrypt(void *buffer, int32_t length) const;

    // The built-in key: the setting "streams"/"blowfishKey" (1 to 56 characters), read once, else
    // the project's default of 55 characters. Never written to any log.
    static const char *BuiltInKey();

    uint32_t mP[18];
    uint32_t mS[4][256];

private:
    using BlockFunction = void (Blowfish::*)(uint32_t &left, uint32_t &right) const;
    // Runs the block function over every 8-byte block; nothing for a length that is not a multiple of 8.
    void ProcessBlocks(void *buffer, int32_t length, BlockFunction process) const;

    uint32_t F(uint32_t x) const {
        return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
    }
};
