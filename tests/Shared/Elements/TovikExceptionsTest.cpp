/*
 * Checks the exact text that the exception helpers build, and that what noStream throws can be
 * caught as std::exception.
 */
#include "Shared/Elements/TovikExceptions.h"

#include <gtest/gtest.h>

TEST(TovikExceptions, OsExceptComposesMessageCodeAndPosition) {
    EXPECT_STREQ(Tovik::osExcept("create target dictionary", 0, "Prefs", 263).what(),
                 "create target dictionary (0) Prefs:263");
    // Without a file name the whole position is dropped, line number included: 263 is passed but
    // not shown.
    EXPECT_STREQ(Tovik::osExcept("create target dictionary", 0, nullptr, 263).what(),
                 "create target dictionary (0)");
    EXPECT_STREQ(Tovik::osExcept("x", -2020, "a.cpp", 1).what(), "x (-2020) a.cpp:1");
    EXPECT_STREQ(Tovik::SourceFileName("/src/Shared/Elements/Prefs.cpp"), "Prefs.cpp");
}

TEST(TovikExceptions, RegExceptionText) {
    EXPECT_STREQ(RegException().what(), "Registry missing item");
    try {
        throw Tovik::noStream();
    } catch (const std::exception &e) {
        SUCCEED();
    }
}
