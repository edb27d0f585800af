/*
 * Checks the console from written text to finished lines: streamed pieces gather in a text buffer,
 * a line feed completes the line, and listeners are then called with it through replaceable hooks.
 * The fixture installs hooks that work on the recording listener and clears them afterwards. The
 * hooks, the deletion counter and the global console pointer are shared state, so a test that
 * changes them affects what follows. The last tests drive the text buffer alone, through
 * wrap-around and overlong lines.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleTestSupport.h"

// Stand-in for the resource layer's callback object: records the lines it is called with.
class FunctionBase {
public:
    // Counting in the destructor lets a test see that the console released its listeners through
    // the hook.
    virtual ~FunctionBase() { ++sDeleted; }
    std::vector<std::string> lines;
    std::vector<const char *> channels;
    static int sDeleted;
};
int FunctionBase::sDeleted = 0;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied into a string, but the channel is kept as the bare pointer, so tests
        // can compare it by address with the one in the buffer.
        ConsoleBase::Hooks().call = [](FunctionBase *listener, TextBuffer::Line *line) {
            listener->lines.emplace_back(line->Text());
            listener->channels.push_back(line->mChannel);
        };
        ConsoleBase::Hooks().release = [](FunctionBase *listener) { delete listener; };
        FunctionBase::sDeleted = 0;
    }
    // Runs after the test body's locals are gone, so a console declared there still finds the
    // release hook when it is destroyed.
    void TearDown() override { ConsoleBase::Hooks() = {}; }
};

TEST_F(ConsoleTest, DropsMessagesAboveItsLevelEntirely) {
    TestConsole console;
    auto *listener = new FunctionBase;
    console.AddCallback(listener);
    console.mMessageLevel = 1;
    console << "hidden\n" << 5 << "\n";
    EXPECT_FALSE(console.PutChar('\n'));
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_TRUE(listener->lines.empty());
    // The length includes the terminating zero, so 1 means an empty line: the dropped text left
    // nothing behind to be joined to the next message.
    EXPECT_EQ(console.mTextBuffer.CurrentLine()->mLength, 1);

    console.mMessageLevel = 0;
    console << "shown\n";
    EXPECT_EQ(listener->lines, std::vector<std::string>{"shown"});
}

TEST_F(ConsoleTest, TagsEachLineWithTheChannelCurrentAtItsLineFeed) {
    TestConsole console;
    auto *first = new FunctionBase;
    auto *second = new FunctionBase;
    console.AddCallback(first);
    console.AddCallback(second);
    console.mChannel = "ScriptError";
    // This line is begun under one channel and finished under another. The first line feed comes
    // after the switch to Cache, so the whole line is tagged Cache.
    console << "value " << 1.5f << ' ' << String("name");
    console.mChannel = "Cache";
    console << "\n\n";
    console.RemoveCallback(second);
    console.mChannel = nullptr;
    console.Printf("%s:%d\n", "x", 3);

    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"value 1.5 name", "", "x:3"}));
    EXPECT_EQ(first->lines, console.Lines());
    ASSERT_EQ(first->channels.size(), 3u);
    EXPECT_STREQ(first->channels[0], "Cache");
    EXPECT_EQ(first->channels[2], nullptr);
    // The second listener saw the two lines finished before its removal and not the third.
    EXPECT_EQ(second->lines.size(), 2u);
    EXPECT_EQ(console.mTextBuffer.FirstLine()->mChannel, first->channels[0]);
    EXPECT_EQ(console.mTextBuffer.NextLine(console.mTextBuffer.FirstLine())->mLength, 1);
    // Removal hands the listener back: the console's destructor no longer releases it, so the test
    // must delete it.
    delete second;
}

TEST_F(ConsoleTest, KeepsTheWritersSeverityInEachLineUntilTheNextWriterSetsItsOwn) {
    TestConsole console;
    std::vector<uint32_t> severities;
    // The hook's lambda captures nothing, so it reaches the local vector through this static
    // pointer.
    static std::vector<uint32_t> *sSeen;
    sSeen = &severities;
    ConsoleBase::Hooks().call = [](FunctionBase *, TextBuffer::Line *line) {
        sSeen->push_back(line->mFlags & TextBuffer::Line::kSeverityMask);
    };
    console.AddCallback(new FunctionBase);
    *ErrorConsoleFor("FileSystem") << "damaged\n" << "and its reason\n";
    *ConsoleFor("ScriptOutput") << "plain\n";
    *DebugConsoleFor(nullptr) << "optional file absent\n";
    *WarningConsoleFor("Cache") << "kept aside\n";
    ReportWindowsError();
    // The first two entries come from one console expression: the severity set for the first text
    // also holds for the second. The last entry is the system error's line, which takes over the
    // warning set just before it.
    EXPECT_EQ(severities, (std::vector<uint32_t>{ConsoleBase::kError, ConsoleBase::kError, ConsoleBase::kUnrated,
                                                 ConsoleBase::kDebug, ConsoleBase::kWarning, ConsoleBase::kWarning}))
        << "a system error's line belongs to the report before it";
    // The severity lives in the flags' low bits, beside the moved-fragment mark.
    EXPECT_EQ(TextBuffer::Line::kSeverityMask & TextBuffer::Line::kMovedFragment, 0u);
    gpConsole = nullptr;
}

TEST_F(ConsoleTest, DeletesItsListenersWhenDestroyed) {
    {
        TestConsole console;
        console.AddCallback(new FunctionBase);
        console.AddCallback(new FunctionBase);
    }
    // The console has to go out of scope first, because its destructor is what releases the
    // listeners.
    EXPECT_EQ(FunctionBase::sDeleted, 2);
    EXPECT_EQ(gpConsole, nullptr);
}

TEST_F(ConsoleTest, PrintfCutsAt1023Characters) {
    TestConsole console;
    std::string longText(2000, 'x');
    console.Printf("%s", longText.c_str());
    // 1023 characters are kept and the terminating zero makes 1024.
    EXPECT_EQ(console.mTextBuffer.CurrentLine()->mLength, 1024);
}

TEST_F(ConsoleTest, ReportsAFailedSystemCallWithItsText) {
    TestConsole console;
    console.mMessageLevel = 2;
    console.mChannel = "Render";
    ReportWindowsError();
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"WINDOWS ERROR: (0)Sorry, FormatMessage() not supported yet."});
    // The report clears the channel for its own line, although Render was set before the call.
    EXPECT_EQ(console.mTextBuffer.FirstLine()->mChannel, nullptr);
    EXPECT_STREQ(GetLastErrorText(0), "Sorry, FormatMessage() not supported yet.");
}

TEST(TextBuffer, KeepsTheNewestWholeLinesWhenTheChunkFills) {
    TextBuffer buffer;
    for (int i = 0; i < 3000; ++i) {
        buffer.AddString(("line " + std::to_string(i)).c_str());
        buffer.AddChar('\n');
    }
    std::vector<std::string> lines;
    for (const TextBuffer::Line *line = buffer.FirstLine(); line; line = buffer.NextLine(line))
        lines.emplace_back(line->Text());
    ASSERT_GT(lines.size(), 100u);
    EXPECT_LT(lines.size(), 3000u);
    EXPECT_EQ(lines.back(), "line 2999");
    // The oldest surviving number follows from the count: with 500 lines left it would be 2500.
    // From there the numbers must run on without a gap, so lines are dropped whole and from the
    // old end.
    const int first = 3000 - static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "line " + std::to_string(first + static_cast<int>(i)));
}

TEST(TextBuffer, LineReachingTheChunkEndContinuesIntactAtItsStart) {
    TextBuffer buffer(1024);
    std::vector<std::string> written;
    for (int round = 0; round < 40; ++round) {
        std::string text;
        // The remainder is taken before the addition: round 16 gives 208 % 200 = 8 and so 45
        // characters. Varying lengths make the lines meet the end of the 1024-byte chunk at
        // different places.
        for (int i = 0; i < 37 + round * 13 % 200; ++i)
            text.push_back(static_cast<char>('a' + (i + round) % 26));
        for (char c : text)
            buffer.AddChar(c);
        // Checked before the line feed, since a line that ran into the chunk's end must already
        // read as one piece while it is still being written.
        EXPECT_STREQ(buffer.CurrentLine()->Text(), text.c_str());
        buffer.AddChar('\n');
        written.push_back(text);
        std::vector<std::string> lines;
        for (const TextBuffer::Line *line = buffer.FirstLine(); line; line = buffer.NextLine(line))
            lines.emplace_back(line->Text());
        ASSERT_FALSE(lines.empty());
        ASSERT_LE(lines.size(), written.size());
        // Whatever survives must be the newest lines in order: if three are left, they equal the
        // last three written.
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), written.end() - static_cast<long>(lines.size())))
            << "round " << round;
    }
}

TEST(TextBuffer, CutsALineLongerThanTheChunk) {
    TextBuffer buffer(256);
    buffer.AddString("before\n");
    for (int i = 0; i < 1000; ++i)
        buffer.AddChar('z');
    const TextBuffer::Line *line = buffer.CurrentLine();
    EXPECT_GT(line->mLength, 200);
    EXPECT_LT(line->mLength, 256);
    // Everything but the terminating zero must be z, so neither the earlier line nor a stale byte
    // shows up in the cut one.
    EXPECT_EQ(std::strspn(line->Text(), "z"), static_cast<size_t>(line->mLength - 1));
    buffer.AddString("\nafter\n");
    const TextBuffer::Line *last = nullptr;
    // Walks to the newest finished line, to show that the buffer still takes ordinary lines after
    // a cut one.
    for (const TextBuffer::Line *at = buffer.FirstLine(); at; at = buffer.NextLine(at))
        last = at;
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->Text(), "after");
}

} // namespace
