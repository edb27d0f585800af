/*
 * Checks String by comparing results with literals: construction, byte order, path and extension
 * helpers, trimming, case folding, replacement, and the free function MatchesWildcard. The larger
 * groups are tables walked by one loop, so a new case is usually just a new row. SCOPED_TRACE or a
 * streamed message names the failing input in such loops. The tests build their own values and do
 * not depend on one another.
 */
#include <climits>
#include <map>

#include <gtest/gtest.h>

#include "core/String.h"

namespace {

TEST(String, ConstructsFromNullTextAndIntegers) {
    EXPECT_TRUE(String(static_cast<const char *>(nullptr)).empty());
    EXPECT_EQ(String(-12), "-12");
    // The magnitude 2147483648 does not fit in an int, so a conversion that negates the number
    // first would overflow here.
    EXPECT_EQ(String(INT_MIN), "-2147483648");
    String assigned("x");
    assigned = static_cast<const char *>(nullptr);
    EXPECT_TRUE(assigned.empty());
    EXPECT_TRUE(String::EmptyString().empty());
    // Compares addresses, not contents: both calls must return a reference to the same object.
    EXPECT_EQ(&String::EmptyString(), &String::EmptyString()) << "one shared empty String";
}

TEST(String, OrdersAndComparesBytewiseAndCaseSensitively) {
    EXPECT_NE(String("abc"), String("ABC"));
    // 'B' is 0x42 and 'a' is 0x61, so byte order puts B first; an order that ignored case would
    // reverse them.
    EXPECT_LT(String("B"), String("a"));
    // The map relies on String's ordering. If that ignored case, the two keys would merge into one
    // entry holding 1.
    std::map<String, int> keys{{"Key", 1}, {"key", 2}};
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.at("key"), 2);
    const String joined = String("a") + String("b");
    EXPECT_EQ(joined, "ab");
}

TEST(String, SplitsPathsFileNamesAndExtensions) {
    // A backslash outranks forward slashes: "a\b/c" splits into "a\" and "b/c", and only text
    // without a backslash is cut at a slash. GetExtension ignores separators, so "dir.x\file"
    // yields "x\file", and text without a dot comes back whole.
    struct Case {
        const char *text, *path, *file, *extension;
    } cases[] = {
        {"file", "", "file", "file"},
        {"readme", "", "readme", "readme"},
        {"a.", "", "a.", ""},
        {"dir.x\\file", "dir.x\\", "file", "x\\file"},
        {"a\\b/c", "a\\", "b/c", "a\\b/c"},
        {"a/b\\c/d", "a/b\\", "c/d", "a/b\\c/d"},
        {"x/y/z.lua", "x/y/", "z.lua", "lua"},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String::GetPath(c.text), c.path);
        EXPECT_EQ(String::GetFileName(c.text), c.file);
        EXPECT_EQ(String::GetExtension(c.text), c.extension);
    }
    EXPECT_TRUE(String::HasPathSeparator("a/b"));
    EXPECT_FALSE(String::HasPathSeparator("ab"));
}

TEST(String, ChangesExtensions) {
    String scene("scene"), lua("a.lua"), noExt("name");
    EXPECT_EQ(String::SetExtension(scene, "lenc"), "scene.lenc");
    EXPECT_EQ(String::SetExtension(lua, "lenc"), "a.lenc");
    EXPECT_EQ(String::RemoveExtension(lua), "a");
    EXPECT_EQ(String::RemoveExtension(noExt), "name");
    // Only a name with two dots loses its last part; "a.b" has a single extension and stays as it
    // is.
    String three("a.b.c"), two("a.b");
    EXPECT_EQ(String::StripSecondExtension(three), "a.b");
    EXPECT_EQ(String::StripSecondExtension(two), "a.b");
}

TEST(String, TrimsAndStripsPrefixes) {
    // The captureless lambdas give helpers with extra arguments the same function pointer type as
    // the rest. In StripNodePrefix whichever of ':' and '|' comes last decides the cut, so "x|y:z"
    // gives "z". RemoveDelimitedSpans leaves the text alone when the opener has no closer, and
    // also when a closer precedes the first opener, as in "a]b[c]".
    struct Case {
        String (*op)(String);
        const char *in, *out;
    } cases[] = {
        {[](String s) { return String::TrimWhitespace(s); }, " \t\r\n", ""},
        {[](String s) { return String::TrimWhitespace(s); }, "  a b  ", "a b"},
        {[](String s) { return String::TrimWhitespace(s); }, "a", "a"},
        {[](String s) { return String::TrimTrailingNewlines(s); }, "a\r\n\n\r", "a"},
        {[](String s) { return String::TrimTrailingNewlines(s); }, "\n\r", ""},
        {[](String s) { return String::StripNodePrefix(s); }, "scene:agent|node", "node"},
        {[](String s) { return String::StripNodePrefix(s); }, "x|y:z", "z"},
        {[](String s) { return String::EscapeBackslashes(s); }, "a\\b\\\\", "a\\\\b\\\\\\\\"},
        {[](String s) { return String::ForwardSlashesToBackslashes(s); }, "a/b/", "a\\b\\"},
        {[](String s) { return String::SpacesToUnderscores(s); }, " a b", "_a_b"},
        {[](String s) { return String::ReplaceInvalidFileNameChars(s); }, "a: b?", "a__b_"},
        {[](String s) { return String::ReplaceInvalidFileNameChars(s); }, "<\"*>", "____"},
        {[](String s) { return String::RemoveChars(s, "ab"); }, "abcabd", "cd"},
        {[](String s) { return String::RemoveDelimitedSpans(s, "[", "]"); }, "a[b]c[d]e", "ace"},
        {[](String s) { return String::RemoveDelimitedSpans(s, "[", "]"); }, "a]b[c]", "a]b[c]"},
        {[](String s) { return String::RemoveDelimitedSpans(s, "[", "]"); }, "a[b", "a[b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.op(c.in), c.out);
    }
}

TEST(String, FoldsOnlyAsciiCase) {
    // '@' and '[' are the neighbours of 'A' and 'Z', so a range check off by one would alter them.
    // 0xC4 and 0xE4 are a case pair in Latin-1 and must stay distinct.
    String text("AbZ\xC4\xE4@[");
    EXPECT_EQ(String::ToLower(text), "abz\xC4\xE4@[");
    EXPECT_EQ(String::ToUpper(text), "ABZ\xC4\xE4@[");
    EXPECT_TRUE(String::IsEqualNoCase("Scene.SCENE", "scene.scene"));
    EXPECT_FALSE(String::IsEqualNoCase("abc", "abcd"));
    EXPECT_FALSE(String::IsEqualNoCase("\xC4", "\xE4"));
    const String original("MiXeD");
    EXPECT_TRUE(String::ContainsNoCase(original, "xed"));
    EXPECT_EQ(original, "MiXeD");
    EXPECT_TRUE(String::ContainsNoCase("abc", ""));
    EXPECT_FALSE(String::ContainsNoCase("ab", "abc"));
    EXPECT_TRUE(String::Contains("abc", "bc"));
    EXPECT_FALSE(String::Contains("abc", "BC"));
}

TEST(String, ReplacesAllOccurrencesLeftToRight) {
    // Inserted text is not scanned again, or replacing "a" with "aa" would not end. Matches do not
    // overlap, so "aaaa" holds "aa" twice, and an empty pattern changes nothing.
    struct Case {
        const char *text, *pattern, *replacement, *result;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"aba", "a", "aa", "aabaa"},
        {"aaaa", "aa", "b", "bb"},
        {"abc", "", "x", "abc"},
        {"ab", "abc", "x", "ab"},
        {"a.b.c", ".", "", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        String text(c.text);
        EXPECT_EQ(String::ReplaceAll(text, c.pattern, c.replacement), c.result);
    }
}

TEST(String, MatchesWildcards) {
    // '*' matches any run, including an empty one or one with dots, while '?' takes one character
    // but refuses a dot. The whole name must match, and case counts.
    struct Case {
        const char *pattern, *name;
        bool matches;
    } cases[] = {
        {"*.save", "game.save", true},  {"*.save", ".save", true},     {"*.save", "game.sav", false},
        {"prefs_*", "prefs_", true},    {"prefs_*", "prefs_audio.prop", true},
        {"a?c", "abc", true},           {"a?c", "a.c", false},         {"?", ".", false},
        {"", "", true},                 {"", "a", false},              {"a", "", false},
        {"*", "", true},                {"*", "any.thing", true},      {"**", "x", true},
        {"*b", "ab", true},             {"*x*", "abxcd", true},        {"a*c", "ab", false},
        {"a*b*c", "aXbYbZc", true},     {"*.PROP", "a.prop", false},   {"a**", "a", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

} // namespace
