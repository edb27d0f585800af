#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/StreamFileReader.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

// A file whose byte i is i mod 251, so every read can be checked by position.
class StreamFileReaderTest : public ::testing::Test {
protected:
    void Make(int32_t size) {
        std::string bytes(static_cast<size_t>(size), '\0');
        for (int32_t i = 0; i < size; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<char>(i % 251);
        ScratchFolder::Write("data.bin", bytes);
        reader.OpenFile(String((folder.Path() / "data.bin").string().c_str()), 0);
    }
    // Reads count bytes and checks each against its file position.
    int32_t ReadChecked(int32_t count) {
        const int32_t start = reader.Tell();
        std::vector<uint8_t> out(static_cast<size_t>(count) + 1, 0xEE);
        const int32_t got = reader.Read(count, out.data());
        for (int32_t i = 0; i < got; ++i)
            EXPECT_EQ(out[static_cast<size_t>(i)], (start + i) % 251) << "at " << start + i;
        EXPECT_EQ(out[static_cast<size_t>(got)], 0xEE) << "wrote past what it answered";
        return got;
    }

    ScratchFolder folder;
    TestConsole console;
    StreamFileReader reader;
};

TEST_F(StreamFileReaderTest, ReadsAcrossBlocksAndStopsAtTheEnd) {
    Make(5000);
    EXPECT_EQ(reader.GetSize(), 5000);
    EXPECT_EQ(ReadChecked(2048), 2048); // exactly the first block
    EXPECT_EQ(reader.Tell(), 2048);
    EXPECT_EQ(ReadChecked(100), 100);
    EXPECT_EQ(ReadChecked(4000), 5000 - 2148); // crosses the end: fewer than asked
    EXPECT_EQ(ReadChecked(10), 0);
    EXPECT_EQ(reader.Tell(), 5000);
}

TEST_F(StreamFileReaderTest, SeeksInsideTheBlockOrRefillsFromTheTarget) {
    Make(7000);
    ASSERT_EQ(ReadChecked(10), 10);
    struct Case {
        int32_t offset, origin, position;
    };
    const Case cases[] = {
        {2047, 0, 2047}, // last byte of the front block
        {2048, 0, 2048}, // one past it
        {-5, 1, 2043},   // back into the previous block
        {-100, 2, 6900}, // from the end
        {0, 1, 6900},    // the seekability probe changes nothing
        {9000, 0, 7000}, // past the end: nothing left to read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        EXPECT_EQ(reader.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(reader.Tell(), c.position);
        const int32_t expected = std::min(300, 7000 - c.position);
        EXPECT_EQ(ReadChecked(300), expected);
        reader.Seek(c.position, 0);
    }
}

TEST_F(StreamFileReaderTest, ShortFileIsReadAtOpenAndStartOffsetCounts) {
    Make(100);
    EXPECT_EQ(ReadChecked(1000), 100);
    reader.OpenFile(String((folder.Path() / "data.bin").string().c_str()), 40);
    EXPECT_EQ(reader.Tell(), 40);
    EXPECT_EQ(ReadChecked(1000), 60);
}

TEST_F(StreamFileReaderTest, MissingFileIsReportedAndReadsNothing) {
    reader.OpenFile("no such file.bin", 0);
    EXPECT_FALSE(reader.IsOpen());
    const std::vector<std::string> lines = console.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "OpenFile");
    uint8_t byte = 0;
    EXPECT_EQ(reader.Read(1, &byte), 0);
    gpConsole = nullptr;
}

} // namespace
