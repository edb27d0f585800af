// The text-parsing routines and the key/value lines.
#include "logo/Core/DataParseUtils.h"
#include "logo/Core/KeyValueLines.h"
#include "logo/Core/osExcept.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The length is taken with strlen, so the span ends at the first zero byte. Cases that need a
// shorter span, or a zero byte inside it, build the TextSpan by hand.
TextSpan Span(const char *text) {
    return TextSpan{text, static_cast<int32_t>(std::strlen(text))};
}

} // namespace

TEST(LogoDataParseUtils, KeywordsAndWholeWords) {
    const char *const table[] = {"alpha", "Beta", "gamma", ""};
    EXPECT_EQ(FindKeywordIndex("BETA", table), 1);
    // A word that is missing from the table gives 0, which is also the position of the first
    // entry, so callers get that entry as their fallback.
    EXPECT_EQ(FindKeywordIndex("delta", table), 0);

    const char *text = "xfoo foo";
    const char *at = nullptr;
    ASSERT_TRUE(FindWholeWord("foo", Span(text), &at));
    // The "foo" at offset 1 is passed over because an "x" stands right before it, and the search
    // goes on to the one at offset 5.
    EXPECT_EQ(at, text + 5);
    EXPECT_FALSE(FindWholeWord("foo", Span("foobar")));
    EXPECT_TRUE(FindWholeWord("foo", TextSpan{"foobar", 3})) << "the span ends right after the word";
    EXPECT_FALSE(FindWholeWord("foo", TextSpan{"x\0foo", 5})) << "a zero byte ends the text";

    const char *sized = "size \t big";
    ASSERT_TRUE(FindKeywordValue("size", "big", Span(sized), &at));
    EXPECT_EQ(at, sized + 7);
    EXPECT_FALSE(FindKeywordValue("size", "big", Span("size bigger"), &at));
    // A failed first pair does not end the search: "bigger" is refused as "big", and the second
    // "size" is then tried.
    EXPECT_TRUE(FindKeywordValue("size", "big", Span("size bigger size big"), &at));
}

TEST(LogoDataParseUtils, BraceBlocksKeepTheirClosingBrace) {
    TextSpan block{};
    const char *text = "a{b{c}d}e";
    // The result points at the opening brace, offset 1, while the block starts one character later
    // and runs for six, up to and including the outer closing brace at offset 7.
    EXPECT_EQ(ExtractBraceBlock(text, Span(text), &block), text + 1);
    EXPECT_EQ(std::string(block.start, static_cast<size_t>(block.length)), "b{c}d}");
    const char *open = "a{b";
    // With no closing brace, the block runs to the end of the span.
    ExtractBraceBlock(open, Span(open), &block);
    EXPECT_EQ(std::string(block.start, static_cast<size_t>(block.length)), "b");
    try {
        ExtractBraceBlock("abc", Span("abc"), &block);
        FAIL() << "no brace";
    } catch (const Tovik::osExcept &error) {
        EXPECT_STREQ(error.what(), "no braces found, data error");
        EXPECT_EQ(error.Code(), 0);
    }
}

TEST(LogoKeyValueLines, ABlockEndsAtItsEmptyLine) {
    char buffer[64];
    std::strcpy(buffer, "Content: x\r\nA:b\n\nrest");
    char *cursor = buffer;
    int32_t count = static_cast<int32_t>(std::strlen(buffer));
    KeyValueMap map;
    EXPECT_TRUE(KeyValueLines(true).ParseKeyValueLines(map, cursor, count));
    EXPECT_EQ(map, (KeyValueMap{{"Content", "x"}, {"A", "b"}}));
    // Of the 21 characters, 17 belong to the block and its empty line. The 4 left over are moved
    // to the front of the buffer, and cursor and count describe them.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(cursor, buffer);
    EXPECT_STREQ(buffer, "rest");

    // No empty line comes here, so the result is false. The three finished lines are still
    // consumed, the one without a colon adds nothing, and the unfinished "part" stays at the
    // front, where more input can complete it.
    std::strcpy(buffer, "key:\n:x\nno colon\npart");
    count = static_cast<int32_t>(std::strlen(buffer));
    map.clear();
    EXPECT_FALSE(KeyValueLines(false).ParseKeyValueLines(map, cursor, count));
    EXPECT_EQ(map, (KeyValueMap{{"key", ""}, {"", "x"}}));
    EXPECT_STREQ(buffer, "part");
}

TEST(LogoKeyValueLines, WrittenLinesReadBackAndFormPairsAreEscaped) {
    const KeyValueMap map{{"b", "2"}, {"a", "1"}};
    std::string form;
    EXPECT_TRUE(KeyValueLines::AppendFormPairs(map, form));
    // Pairs come out in key order, not in the order they were listed, and the last one also ends
    // in "&".
    EXPECT_EQ(form, "a=1&b=2&");
    form.clear();
    KeyValueLines::AppendFormPairs(KeyValueMap{{"x&y", "1=2%"}}, form);
    EXPECT_EQ(form, "x%26y=1%3D2%25&");

    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_TRUE(KeyValueLines::WriteKeyValueLines(map, pipes[1]));
    // This newline makes the empty line that ends the block for the reader.
    ASSERT_EQ(write(pipes[1], "\n", 1), 1);
    // The write end must be closed before reading, or the second read below would wait for more
    // data instead of meeting the end of the input.
    close(pipes[1]);
    KeyValueMap read;
    EXPECT_TRUE(KeyValueLines(true).ReadKeyValueLines(read, pipes[0]));
    EXPECT_EQ(read, map);
    EXPECT_FALSE(KeyValueLines(true).ReadKeyValueLines(read, pipes[0])) << "the input has ended";
    close(pipes[0]);
}
