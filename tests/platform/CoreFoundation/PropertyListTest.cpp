#include "platform/CoreFoundation/AppPreferences.h"
#include "platform/CoreFoundation/PropertyList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(PropertyList, EveryKindSurvivesAFileRoundTripWithoutLeavingATemporaryFile) {
    ScratchFolder folder;
    PropertyListRef root = PropertyList::NewDictionary();
    root->Set("text", PropertyList::NewString("a <b> & c"));
    root->Set("bytes", PropertyList::NewData("\0\1\2", 3));
    root->Set("negative", PropertyList::NewInteger(-5));
    root->Set("real", PropertyList::NewReal(0.5));
    root->Set("flag", PropertyList::NewBoolean(true));
    PropertyListRef list = PropertyList::NewArray();
    list->Array().push_back(PropertyList::NewString("first"));
    list->Array().push_back(PropertyList::NewDictionary());
    root->Set("list", list);

    ASSERT_TRUE(root->WriteFile("out.plist"));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

    PropertyListRef read = PropertyList::ReadFile("out.plist");
    ASSERT_TRUE(read && read->Is(PropertyList::Kind::Dictionary));
    EXPECT_EQ(read->Get("text")->Text(), "a <b> & c");
    EXPECT_EQ(read->Get("bytes")->Text(), std::string("\0\1\2", 3));
    ASSERT_TRUE(read->Get("negative")->Is(PropertyList::Kind::Integer));
    EXPECT_EQ(read->Get("negative")->Integer(), -5);
    EXPECT_EQ(read->Get("real")->Real(), 0.5);
    EXPECT_TRUE(read->Get("flag")->Boolean());
    ASSERT_EQ(read->Get("list")->Array().size(), 2u);
    EXPECT_EQ(read->Get("list")->Array()[0]->Text(), "first");
    EXPECT_TRUE(read->Get("list")->Array()[1]->Is(PropertyList::Kind::Dictionary));
}

TEST(PropertyList, MissingOrDamagedFilesReadAsNothing) {
    ScratchFolder folder;
    EXPECT_EQ(PropertyList::ReadFile("missing.plist"), nullptr);
    ScratchFolder::Write("damaged.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    EXPECT_EQ(PropertyList::ReadFile("damaged.plist"), nullptr);
}

TEST(PropertyList, ANulCharacterInAStringOrKeyMakesTheListDamaged) {
    using namespace std::string_literals;
    ScratchFolder folder;
    for (const std::string &text : {"<plist><string>a\0b</string></plist>"s,
                                    "<plist><dict><key>s</key><string>a\0b</string></dict></plist>"s,
                                    "<plist><dict><key>a\0b</key><string>x</string></dict></plist>"s,
                                    "<plist><array><string>\0</string></array></plist>"s}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PropertyList::FromBytes(text.data(), text.size()), nullptr);
        ScratchFolder::Write("nul.plist", text);
        EXPECT_EQ(PropertyList::ReadFile("nul.plist"), nullptr);
    }
    // The same lists without the NUL read whole.
    const std::string clean = "<plist><dict><key>s</key><string>ab</string></dict></plist>";
    PropertyListRef read = PropertyList::FromBytes(clean.data(), clean.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Get("s")->Text(), "ab");
}

TEST(PropertyList, DeepCopySharesNothing) {
    PropertyListRef root = PropertyList::NewDictionary();
    PropertyListRef inner = PropertyList::NewDictionary();
    root->Set("inner", inner);
    PropertyListRef copy = root->DeepCopy();
    inner->Set("late", PropertyList::NewString("x"));
    EXPECT_EQ(copy->Get("inner")->Get("late"), nullptr);
    EXPECT_NE(copy->Get("inner"), inner);
}

TEST(AppPreferences, ValuesAreStoredAsCopiesAndReachTheConfigFolderOnSynchronize) {
    PrefsSandbox sandbox;
    const std::string file = sandbox.ConfigFolder() + "/com.Ostrevane.Quorvane.plist";
    EXPECT_EQ(AppPreferences::FilePath(), file);
    EXPECT_EQ(AppPreferences::CopyValue("section"), nullptr);

    PropertyListRef section = PropertyList::NewDictionary();
    section->Set("key", PropertyList::NewString("one"));
    AppPreferences::SetValue("section", section.get());
    section->Set("key", PropertyList::NewString("changed later"));
    EXPECT_EQ(AppPreferences::CopyValue("section")->Get("key")->Text(), "one");
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(AppPreferences::Synchronize());
    PropertyListRef onDisk = PropertyList::ReadFile(file);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->Get("section")->Get("key")->Text(), "one");

    AppPreferences::SetValue("section", nullptr);
    ASSERT_TRUE(AppPreferences::Synchronize());
    EXPECT_EQ(PropertyList::ReadFile(file)->Get("section"), nullptr);
}

TEST(AppPreferences, AFileWrittenByAnEarlierRunIsRead) {
    PrefsSandbox sandbox;
    fs::create_directories(sandbox.ConfigFolder());
    PropertyListRef stored = PropertyList::NewDictionary();
    stored->Set("RegUser", PropertyList::NewDictionary());
    ASSERT_TRUE(stored->WriteFile(sandbox.ConfigFolder() + "/com.Ostrevane.Quorvane.plist"));
    ConstPropertyListRef value = AppPreferences::CopyValue("RegUser");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->Is(PropertyList::Kind::Dictionary));
}

TEST(AppPreferences, ADamagedFileIsNamedInAWarningAndGivesNoValues) {
    using namespace std::string_literals;
    PrefsSandbox sandbox;
    fs::create_directories(sandbox.ConfigFolder());
    const std::string file = sandbox.ConfigFolder() + "/com.Ostrevane.Quorvane.plist";
    ScratchFolder::Write(file, "<plist><dict><key>Video</key><string>a\0b</string></dict></plist>"s);
    LogCapture log;
    EXPECT_EQ(AppPreferences::CopyValue("Video"), nullptr);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARNING"), std::string::npos);
    EXPECT_NE(lines[0].find("\"" + file + "\" is damaged"), std::string::npos) << lines[0];
}
