/*
 * Checks the free functions that clean and split dialog line text: removing bracketed directors'
 * comments, finding, stripping and extracting delimited spans, splitting and joining name:value
 * pairs, and reading a hidden id out of a line. The functions are called directly on literal
 * strings, without a dialog or resource. The span, split and id tests also pin what malformed
 * input gives, and the id test reads a test console to match each reported error word for word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/LineTextProcessing.h"
#include "tests/core/ConsoleTestSupport.h"

namespace {

std::string Stripped(const char *text) {
    String value(text);
    StripDirectorsComments(value);
    return std::string(value.c_str());
}

// Only the brackets go, so "a [x] b [y]" keeps the spaces on both sides of [x] and gives "a  b",
// while blanks at the ends are trimmed. In "a ] b [c] d" the first closing bracket comes before
// the first opening one, which leaves even the complete pair [c] alone.
TEST(LineTextProcessingTest, DirectorsCommentsGoWhileTheFirstBracketOpensBeforeTheFirstCloses) {
    EXPECT_EQ(Stripped("a [x] b [y]"), "a  b");
    EXPECT_EQ(Stripped("  [pause] hello "), "hello");
    EXPECT_EQ(Stripped("a ] b [c] d"), "a ] b [c] d");
    EXPECT_EQ(Stripped("a [unclosed b"), "a [unclosed b");
    EXPECT_EQ(Stripped("[only a comment]"), "");
}

TEST(LineTextProcessingTest, SpansDoNotNestAndUnclosedOnesAreNotReported) {
    DArray<LineText::Span> spans;
    // Both ends are inclusive and cover the delimiters: the span opens at index 1, ignores the
    // inner << at 4, and ends at 8, the second character of >>. The << at 10 never closes and
    // yields no span.
    FindDelimitedSpans("x<<a<<b>>y<<c", spans, "<<", ">>");
    ASSERT_EQ(spans.mSize, 1);
    EXPECT_EQ(spans.mpStorage[0].mFirst, 1);
    EXPECT_EQ(spans.mpStorage[0].mLast, 8);
    EXPECT_EQ(StripDelimitedSpans(String("say <<id:7>> now<<id:8>>"), "<<", ">>"), "say  now");
    // A null delimiter leaves the text as it was.
    EXPECT_EQ(StripDelimitedSpans(String("keep <<id:7>>"), nullptr, ">>"), "keep <<id:7>>");
    DCArray<String> parts;
    ExtractDelimitedSpans(String("[a][bc]"), parts, String("["), String("]"));
    ASSERT_EQ(parts.mSize, 2);
    EXPECT_EQ(parts.mpStorage[0], "a");
    EXPECT_EQ(parts.mpStorage[1], "bc");
}

TEST(LineTextProcessingTest, SplitAtColonNeedsTextOnBothSides) {
    struct Case {
        const char *text;
        bool result;
        const char *name;
        const char *value;
    } cases[] = {
        {" id : 42 ", true, "id", "42"}, {":42", false, "", "42"}, {"id:", false, "id", ""},
        {"no colon", false, "", ""},     {"", false, "", ""},
    };
    for (const Case &c : cases) {
        // The outputs start non-empty, so an expected "" proves that the call overwrote them even
        // when it answers false. For "id:" the name is still delivered and only the value is
        // empty.
        String name("x"), value("y");
        EXPECT_EQ(SplitAtColon(String(c.text), name, value), c.result) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(JoinKeyValue(String("id"), String("12")), "id:12");
}

TEST(LineTextProcessingTest, HiddenIdsParseOnceAndReportWhatCannotBeRead) {
    TestConsole console;
    struct Case {
        const char *text;
        int32_t id;
        const char *message;
    } cases[] = {
        {"Hello <<id:42>>", 42, nullptr},
        {"<<ID:42>>", 42, nullptr},
        {"<<id:0>>", 0, nullptr},
        {"<<name:42>>", -1, nullptr},
        {"no id", -1, nullptr},
        {"<<id:abc>>", -1, "Error, cannot convert id from line text \"<<id:abc>>\" to a valid integer"},
        {"<<id:1>><<id:2>>", -1, "Error, line text \"<<id:1>><<id:2>>\" has more than one hidden ID"},
        // The 32-bit range holds; beyond it (2^32 + 42 wraps to 42) is no id.
        {"<<id:2147483647>>", 2147483647, nullptr},
        {"<<id:-2147483648>>", INT32_MIN, nullptr},
        {"<<id:4294967338>>", -1, "Error, cannot convert id from line text \"<<id:4294967338>>\" to a valid integer"},
        {"<<id:-2147483649>>", -1, "Error, cannot convert id from line text \"<<id:-2147483649>>\" to a valid integer"},
        {"<<id:99999999999999999999>>", -1,
         "Error, cannot convert id from line text \"<<id:99999999999999999999>>\" to a valid integer"},
    };
    for (const Case &c : cases) {
        // The console keeps its lines from case to case, so each case is judged by how many it
        // adds: exactly one for an error, none otherwise.
        const size_t before = console.Lines().size();
        EXPECT_EQ(ParseHiddenId(String(c.text), LineText::kHiddenIdKey, "<<", ">>"), c.id) << c.text;
        const std::vector<std::string> lines = console.Lines();
        if (c.message) {
            ASSERT_EQ(lines.size(), before + 1) << c.text;
            EXPECT_EQ(lines.back(), c.message);
        } else {
            EXPECT_EQ(lines.size(), before) << c.text;
        }
    }
    EXPECT_EQ(ParseHiddenId(String("<<id:4>>"), String(), "<<", ">>"), -1);
    // The global must not outlive the console, which is local to this test.
    gpConsole = nullptr;
}

} // namespace
