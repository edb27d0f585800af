/*
 * Checks the cipher first on pairs of 32-bit halves, then on byte buffers, and last with the key
 * that Initialize takes when it gets no arguments. WithKey sets up a cipher from an explicit key,
 * and encryption and decryption both work in place, so each check reads its result from the
 * variables or buffer it passed in.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "meta/Blowfish.h"
#include "platform/Cocoa/Bundle.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

namespace {

Blowfish WithKey(const std::vector<uint8_t> &key) {
    Blowfish cipher;
    cipher.Initialize(key.data(), static_cast<int32_t>(key.size()));
    return cipher;
}

} // namespace

// Published vectors, on the two 32-bit halves.
TEST(Blowfish, PublishedVectorsEncryptAndDecrypt) {
    struct Vector {
        std::vector<uint8_t> key;
        uint32_t plain[2];
        uint32_t cipher[2];
    };
    const Vector vectors[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0x00000000, 0x00000000}, {0x4EF99745, 0x6198DD78}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xFFFFFFFF, 0xFFFFFFFF},
         {0x51866FD5, 0xB85ECB8A}},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
         {0x11111111, 0x11111111},
         {0x61F9C380, 0x2281B096}},
        {{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
         {0x01234567, 0x89ABCDEF},
         {0x0ACEAB0F, 0xC6A0A28D}},
    };
    for (const Vector &v : vectors) {
        const Blowfish cipher = WithKey(v.key);
        uint32_t left = v.plain[0], right = v.plain[1];
        cipher.EncryptBlock(left, right);
        EXPECT_EQ(left, v.cipher[0]);
        EXPECT_EQ(right, v.cipher[1]);
        // Decryption starts from the halves that EncryptBlock has just overwritten, so getting the
        // plain values back shows that the two calls undo each other under one key setup.
        cipher.DecryptBlock(left, right);
        EXPECT_EQ(left, v.plain[0]);
        EXPECT_EQ(right, v.plain[1]);
    }
}

TEST(Blowfish, BlocksAreTwoLittleEndianHalves) {
    const Blowfish cipher = WithKey({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    uint8_t block[16];
    std::memset(block, 0xFF, sizeof block);
    cipher.Encrypt(block, 16);
    // These are the halves of the all-ones vector above, each stored with its lowest byte first:
    // 0x51866FD5 becomes D5 6F 86 51.
    const uint8_t expected[8] = {0xD5, 0x6F, 0x86, 0x51, 0x8A, 0xCB, 0x5E, 0xB8};
    EXPECT_EQ(0, std::memcmp(block, expected, 8));
    EXPECT_EQ(0, std::memcmp(block + 8, expected, 8)); // ECB: equal blocks, equal results
    cipher.Decrypt(block, 16);
    for (uint8_t byte : block)
        EXPECT_EQ(byte, 0xFF);
}

TEST(Blowfish, LengthNotAMultipleOfEightIsLeftAlone) {
    Blowfish cipher;
    cipher.Initialize();
    uint8_t buffer[12];
    for (int i = 0; i < 12; ++i)
        buffer[i] = static_cast<uint8_t>(i);
    // Encrypting twice and decrypting once leaves an odd count. If the first eight of the twelve
    // bytes were processed after all, a single round trip would hide it, while the extra
    // encryption leaves them changed.
    cipher.Encrypt(buffer, 12);
    cipher.Decrypt(buffer, 12);
    cipher.Encrypt(buffer, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(buffer[i], i);
}

// The key is read once per process; the project's default (55 characters) is checked where it is
// defined.
TEST(Blowfish, BuiltInKeyComesFromTheSetting) {
    PrefsSandbox sandbox;
    PrefsSandbox::WriteDefaults(
        PrefsSandbox::Section("streams", {{"blowfishKey", "an installation's own key"}}));
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder(sandbox.Path().string());
    EXPECT_STREQ(Blowfish::BuiltInKey(), "an installation's own key");
    Blowfish builtIn;
    builtIn.Initialize();
    // 25 is the length of the setting's text without its terminator, which must not become part of
    // the key.
    const Blowfish expected =
        WithKey(std::vector<uint8_t>(Blowfish::BuiltInKey(), Blowfish::BuiltInKey() + 25));
    EXPECT_EQ(0, std::memcmp(builtIn.mP, expected.mP, sizeof builtIn.mP));
}
