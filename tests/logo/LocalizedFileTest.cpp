// The localized lookup: the working folder, the resource folder, the preferred localization, the
// development localization, and otherwise the path unchanged.
#include "LogoTestFolder.h"
#include "logo/Core/LocalizedFile.h"

#include <gtest/gtest.h>

namespace {

class LogoLocalizedFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The final slash matters: the expected paths are this string with the name appended
        // directly.
        resources = folder / "Resources/";
        // The two .keep files are there to create their folders. WorkingFolder could not enter
        // "work" otherwise.
        folder.Write("work/.keep", "");
        folder.Write("Resources/.keep", "");
        // "fr" is the preferred localization and "English" the development one; each is searched
        // in a folder of that name with ".lproj" added.
        SetLocalizationForTesting(resources.c_str(), "fr", "English");
    }
    void TearDown() override { SetLocalizationForTesting(nullptr, nullptr, nullptr); }

    LogoTestFolder folder;
    std::string resources;
};

} // namespace

TEST_F(LogoLocalizedFile, TheSearchTakesTheFirstPlaceThatHasTheName) {
    // Each name is absent from one more of the leading places than the one before, and the first
    // three also exist further down the order, so a search in the wrong order returns a different
    // path.
    folder.Write("work/here.tga", "w");
    folder.Write("Resources/here.tga", "r");
    folder.Write("Resources/fr.lproj/here.tga", "p");
    folder.Write("Resources/res.tga", "r");
    folder.Write("Resources/fr.lproj/res.tga", "p");
    folder.Write("Resources/fr.lproj/pref.tga", "p");
    folder.Write("Resources/English.lproj/pref.tga", "d");
    folder.Write("Resources/English.lproj/dev.tga", "d");
    WorkingFolder work(folder / "work");
    const struct {
        const char *name;
        std::string expected;
    } cases[] = {
        {"here.tga", "here.tga"},
        {"res.tga", resources + "res.tga"},
        {"pref.tga", resources + "fr.lproj/pref.tga"},
        {"dev.tga", resources + "English.lproj/dev.tga"},
        {"nowhere.tga", "nowhere.tga"},
        {"/absolute/nowhere.tga", "/absolute/nowhere.tga"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindLocalizedResource(c.name), c.expected) << c.name;
    EXPECT_STREQ(LocalizedPath("res.tga"), (resources + "res.tga").c_str());
}

TEST_F(LogoLocalizedFile, AbsolutePathsAreNeverLookedUp) {
    // This is the file that would be found if the absolute path were simply appended to the
    // resource folder.
    folder.Write("Resources/tmp/x.tga", "r");
    WorkingFolder work(folder / "work");
    EXPECT_EQ(FindLocalizedResource("/tmp/x.tga"), "/tmp/x.tga");
}

TEST_F(LogoLocalizedFile, WithoutAPreferredLocalizationTheDevelopmentOneIsTried) {
    // Replaces the setting from SetUp, leaving the preferred name empty.
    SetLocalizationForTesting(resources.c_str(), "", "English");
    folder.Write("Resources/English.lproj/pref.tga", "d");
    WorkingFolder work(folder / "work");
    EXPECT_EQ(FindLocalizedResource("pref.tga"), resources + "English.lproj/pref.tga");
}

TEST_F(LogoLocalizedFile, OnlyReadingModesGoThroughTheLookup) {
    folder.Write("Resources/res.txt", "r");
    WorkingFolder work(folder / "work");
    FILE *read = OpenLocalizedFile("res.txt", "r");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    FILE *update = OpenLocalizedFile("res.txt", "r+");
    ASSERT_NE(update, nullptr) << "r+ reads: looked up";
    std::fclose(update);
    EXPECT_EQ(OpenLocalizedFile("missing.txt", "r"), nullptr);
    // The writing case must come after the reading ones. It creates res.txt in the working folder,
    // which is searched first and would hide the copy in Resources from them.
    FILE *written = OpenLocalizedFile("res.txt", "w");
    ASSERT_NE(written, nullptr);
    std::fclose(written);
    EXPECT_TRUE(PathExists("res.txt")) << "a writing mode opens the path unchanged, in the working folder";
    struct stat record;
    EXPECT_EQ(StatLocalizedFile("missing.txt", &record), -1);
}

// LANGUAGE goes before LANG and may hold several names, of which the first counts. The territory
// and encoding are cut off, so "it_IT.UTF-8" gives "it". "C" names no language, and "../x" is
// refused, which matters because the name becomes part of a folder path.
TEST(LogoLocalization, ThePreferredLanguageComesFromTheEnvironment) {
    const struct {
        const char *language, *lang, *expected;
    } cases[] = {
        {"de:fr", "it_IT.UTF-8", "de"},
        {nullptr, "it_IT.UTF-8", "it"},
        {nullptr, "C.UTF-8", ""},
        {nullptr, "../x", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        // All four are cleared for each case so that the machine's own language cannot decide the
        // result. The last case sets none, so later tests find them unset.
        for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(variable);
        if (c.language)
            setenv("LANGUAGE", c.language, 1);
        if (c.lang)
            setenv("LANG", c.lang, 1);
        EXPECT_EQ(PreferredLocalizationName(), c.expected) << (c.lang ? c.lang : "none");
    }
}
