#include "Shared/WindowsCompat/WinStrings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Windows;

TEST(WinStrings, MulDivRoundsTowardZeroAndRefusesWhatCannotBeComputed) {
    const struct {
        INT a, b, c, expected;
    } cases[] = {{100, 3, 7, 42}, {-100, 3, 7, -42}, {7, 0, 3, 0}, {1, 1, 0, -1}, {0x40000000, 8, 1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(WinStrings, CaseInsensitiveComparisonsAnswerMinusOneZeroOrOne) {
    EXPECT_EQ(stricmp("abc", "ABD"), -1);
    EXPECT_EQ(stricmp("Abc", "aBc"), 0);
    EXPECT_EQ(stricmp("ab", "abc"), -1);
    EXPECT_EQ(stricmp("b", "A"), 1);
    EXPECT_EQ(strnicmp("abcX", "ABCY", 3), 0);
    EXPECT_EQ(strnicmp("abcX", "ABCY", 4), -1);
    char text[] = "Mixed Case 42";
    EXPECT_STREQ(strupr(text), "MIXED CASE 42");
    EXPECT_STREQ(strlwr(text), "mixed case 42");
}

TEST(WinStrings, ItoaWritesDecimalOrTheHexPatternOnly) {
    char buffer[16];
    EXPECT_STREQ(itoa(-1, buffer, 16), "ffffffff");
    EXPECT_STREQ(itoa(-42, buffer, 10), "-42");
    try {
        itoa(255, buffer, 2);
        FAIL() << "base 2 was accepted";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "Unknown base value.");
    }
}

TEST(WinStrings, BoundedCopiesAndFormattingStayInsideTheirLimits) {
    char buffer[8] = "zzzzzzz";
    EXPECT_STREQ(lstrcpyn(buffer, "0123456789", 4), "012");
    EXPECT_EQ(buffer[4], 'z');
    EXPECT_EQ(lstrcpyn(buffer, "x", 0), buffer);
    EXPECT_STREQ(buffer, "012");

    char line[1100];
    EXPECT_EQ(wsprintf(line, "%s-%d", "id", 7), 4);
    EXPECT_STREQ(line, "id-7");
    const std::string wide(1500, 'w');
    EXPECT_EQ(wsprintf(line, "%s", wide.c_str()), 1023);
    EXPECT_EQ(std::string(line).size(), 1023u);
}
