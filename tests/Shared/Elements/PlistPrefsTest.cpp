/*
 * Exercises a preference store that layers user values over a defaults file, with the caller's own
 * default as the last resort. The fixture puts a small defaults file in a sandbox and points the
 * bundle's resource folder there before each test. Tests then write through SetString and read
 * back as text, integer or float, or parse the saved file directly. The later tests swap the
 * defaults for other, missing or damaged files and watch both the answers and the log.
 */
#include "Shared/Elements/PlistPrefs.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/CoreFoundation/AppPreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

class PlistPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both sections are joined into one defaults text, written before the resource folder is
        // pointed at the sandbox.
        PrefsSandbox::WriteDefaults(PrefsSandbox::Section("Video", {{"Width", "800"}, {"Depth", "16"}}) +
                                    PrefsSandbox::Section("logging", {{"default", "3"}}));
        Bundle::SetResourceFolder(sandbox.Path().string());
    }
    // Declared ahead of the sandbox, so it is built first and destroyed last.
    const ResourceFolderGuard resources;
    PrefsSandbox sandbox;
};

} // namespace

TEST_F(PlistPrefsTest, UserValuesWinOverTheDefaultsAndTheResultTellsWhereAValueCameFrom) {
    PlistPrefs &prefs = PlistPrefs::Get();
    ASSERT_TRUE(prefs.SetString("Video", "Width", "1024"));
    std::string value;
    // The result is false only for the user's own value. Depth gives true twice, once from the
    // defaults file and once from the caller's default.
    EXPECT_FALSE(prefs.GetString("Video", "Width", value, "0", true));
    EXPECT_EQ(value, "1024");
    EXPECT_TRUE(prefs.GetString("Video", "Depth", value, "0", true));
    EXPECT_EQ(value, "16");
    // The last argument, false, leaves the defaults file out: Depth is 16 there, yet the caller's
    // 32 comes back.
    EXPECT_TRUE(prefs.GetString("Video", "Depth", value, "32", false));
    EXPECT_EQ(value, "32");
}

TEST_F(PlistPrefsTest, GetIntReadsLeadingDigitsAndFallsBackToTheDefault) {
    PlistPrefs &prefs = PlistPrefs::Get();
    prefs.SetString("numbers", "mixed", "12abc");
    prefs.SetString("numbers", "letters", "abc");
    prefs.SetString("numbers", "negative", "-7");
    const struct {
        const char *key;
        int32_t expected;
    } cases[] = {{"missing", 4}, {"mixed", 12}, {"letters", 0}, {"negative", -7}};
    // The default 4 serves only an absent key. A stored "abc" counts as present and reads as 0,
    // while "12abc" stops at the first letter and gives 12.
    for (const auto &c : cases) {
        int32_t value = -1;
        prefs.GetInt("numbers", c.key, &value, 4, true);
        EXPECT_EQ(value, c.expected) << c.key;
    }
    float real = 0;
    prefs.GetFloat("numbers", "missing", &real, 1e20f, true);
    EXPECT_EQ(real, 1e20f); // a default too wide for a short text is kept whole
}

TEST_F(PlistPrefsTest, AShortBufferGetsTheCutValueAndTheFullLength) {
    PlistPrefs &prefs = PlistPrefs::Get();
    prefs.SetString("text", "long", "abcdefghijklmnopqrst");
    auto buffer = std::make_unique<char[]>(8); // exactly 8 bytes, so an overrun shows under ASan
    // The length goes in as the buffer's capacity and comes out as the value's full length. Here 8
    // bytes hold 7 letters and the terminator, and the 20 returned tells the caller that the text
    // was cut.
    int32_t length = 8;
    prefs.GetString("text", "long", buffer.get(), &length, nullptr, true);
    EXPECT_STREQ(buffer.get(), "abcdefg");
    EXPECT_EQ(length, 20);

    // The string form reads through 500 bytes: a longer value comes back cut, never read past.
    prefs.SetString("text", "huge", std::string(600, 'h').c_str());
    std::string value;
    // The terminator takes one of the 500 bytes, so 499 of the 600 letters come back.
    prefs.GetString("text", "huge", value, "", true);
    EXPECT_EQ(value, std::string(499, 'h'));
}

TEST_F(PlistPrefsTest, AMissingValueKeepsTheBufferWithoutADefaultAndIsNoWarning) {
    LogCapture log;
    PlistPrefs &prefs = PlistPrefs::Get();
    char buffer[16] = "untouched";
    int32_t length = sizeof(buffer);
    EXPECT_TRUE(prefs.GetString("Video", "Missing", buffer, &length, nullptr, true));
    EXPECT_STREQ(buffer, "untouched");
    // With no default the length is left alone too, so it still holds the capacity 16 for the next
    // call.
    EXPECT_EQ(length, 16);
    EXPECT_TRUE(prefs.GetString("Video", "Missing", buffer, &length, "dflt", true));
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(length, 4);
    // Every caller has a default: an absent setting is no fault, and no line above debug level.
    for (const std::string &line : log.Lines())
        EXPECT_EQ(line.rfind("DEBUG ", 0), 0u) << line;
}

TEST_F(PlistPrefsTest, SetStringKeepsOtherKeysAndReachesTheDisk) {
    PlistPrefs &prefs = PlistPrefs::Get();
    ASSERT_TRUE(prefs.SetString("fresh", "a", "1"));
    // The second key must join the section, not replace it with one that holds only b.
    ASSERT_TRUE(prefs.SetString("fresh", "b", "2"));
    // No save call comes before this read, so each SetString must have written the file by the
    // time it returned.
    PropertyListRef onDisk = PropertyList::ReadFile(AppPreferences::FilePath());
    ASSERT_TRUE(onDisk);
    PropertyListRef section = onDisk->Get("fresh");
    ASSERT_TRUE(section);
    EXPECT_EQ(section->Get("a")->Text(), "1");
    EXPECT_EQ(section->Get("b")->Text(), "2");
}

TEST_F(PlistPrefsTest, TheDefaultsOfferTheirOtherEntries) {
    PrefsSandbox::WriteDefaults("<key>dataDirs</key><array><string>Saves</string></array>\n");
    PlistPrefs &prefs = PlistPrefs::Get();
    // The defaults were rewritten after SetUp, so they are loaded explicitly here.
    prefs.LoadDefaults("defaults.plist");
    ConstPropertyListRef dirs = prefs.CopyDefaultsValue("dataDirs");
    ASSERT_TRUE(dirs && dirs->Is(PropertyList::Kind::Array));
    EXPECT_EQ(dirs->Array().at(0)->Text(), "Saves");
    LogCapture log;
    // Loading a missing file also drops the defaults loaded before it: dataDirs, found a moment
    // ago, is gone.
    prefs.LoadDefaults("missing.plist");
    EXPECT_EQ(prefs.CopyDefaultsValue("dataDirs"), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "no defaults file is no fault";
}

TEST_F(PlistPrefsTest, DamagedDefaultsAreNamedInAWarning) {
    using namespace std::string_literals;
    // Three kinds of damage: a text that breaks off, a root that is an array instead of a
    // dictionary, and a zero byte inside a string. The s suffix keeps that zero byte, where a
    // plain literal would end at it.
    for (const std::string &text : {"<plist><dict><key>x</key>"s, "<?xml version=\"1.0\"?><plist><array/></plist>"s,
                                    "<plist><dict><key>s</key><string>a\0b</string></dict></plist>"s}) {
        FILE *file = std::fopen("damaged.plist", "w");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        // A new capture for each text, so exactly one warning is demanded per file.
        LogCapture log;
        PlistPrefs::Get().LoadDefaults("damaged.plist");
        EXPECT_THAT(log.Lines(), ::testing::ElementsAre(
                                     ::testing::HasSubstr("\"damaged.plist\" is damaged or unreadable")))
            << text;
    }
}
