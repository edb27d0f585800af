#include "Shared/WindowsCompat/StdioFiles.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

TEST(StdioFiles, OpenInAnyCaseAndReadLittleEndianValues) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/sub/file.bin",
                         std::string("\x01\x00\x00\x00\x02\x01\x00\x00\xff\xff\xff\xff", 12));
    FILE *file = Windows::fopen("DATA\\Sub\\File.BIN", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Windows::GetFileLength(file), 12);
    int values[3] = {};
    ASSERT_EQ(Windows::fread<int>(values, sizeof(int), 3, file), 3u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0x102);
    EXPECT_EQ(values[2], -1);
    std::fseek(file, 4, SEEK_SET);
    EXPECT_EQ(Windows::GetFileLength(file), 12);
    EXPECT_EQ(std::ftell(file), 4);
    std::fclose(file);
    EXPECT_EQ(Windows::fopen("data\\missing.bin", "rb"), nullptr);
}

TEST(StdioFiles, WriteLeavesCallersDataAndReusesTheScratchBuffer) {
    ScratchFolder scratch;
    fs::create_directories("save");
    FILE *file = Windows::fopen("SAVE\\out.bin", "wb");
    ASSERT_NE(file, nullptr);
    const int values[2] = {0x04030201, 7};
    EXPECT_EQ(Windows::fwrite<int>(values, sizeof(int), 2, file), 2u);
    EXPECT_EQ(Windows::fwrite<char>("ab", 1, 2, file), 2u);
    std::fclose(file);
    EXPECT_EQ(values[0], 0x04030201);
    EXPECT_EQ(ScratchFolder::Read("save/out.bin"), std::string("\x01\x02\x03\x04\x07\x00\x00\x00"
                                                               "ab",
                                                               10));

    void *big = Windows::GetByteSwapBuffer(4096);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(Windows::GetByteSwapBuffer(16), big);
}
