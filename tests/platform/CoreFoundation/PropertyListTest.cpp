/*
 * Checks property lists in memory and on disk, and the preferences kept on top of them. The list
 * tests build a tree, write it and read it back, and feed the reader broken input, which must give
 * null and not a partial list. The preference tests follow a value from SetValue, which holds it
 * in memory, through Synchronize, which writes the file, and back through CopyValue. Tests that
 * touch files first make a scratch folder or a preferences sandbox, and the paths they use depend
 * on it.
 */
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
    // The length is passed because the data starts with a NUL: taken as a C string it would be
    // empty.
    root->Set("bytes", PropertyList::NewData("\0\1\2", 3));
    root->Set("negative", PropertyList::NewInteger(-5));
    root->Set("real", PropertyList::NewReal(0.5));
    root->Set("flag", PropertyList::NewBoolean(true));
    PropertyListRef list = PropertyList::NewArray();
    list->Array().push_back(PropertyList::NewString("first"));
    list->Array().push_back(PropertyList::NewDictionary());
    root->Set("list", list);

    ASSERT_TRUE(root->WriteFile("out.plist"));
    // Counts what is in the working folder: one entry is out.plist alone, and a temporary file
    // left by the write would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

    PropertyListRef read = PropertyList::ReadFile("out.plist");
    ASSERT_TRUE(read && read->Is(PropertyList::Kind::Dictionary));
    EXPECT_EQ(read->Get("text")->Text(), "a <b> & c");
    EXPECT_EQ(read->Get("bytes")->Text(), std::string("\0\1\2", 3));
    // The kind is checked before the value, so that -5 coming back as a real or as text fails
    // here.
    ASSERT_TRUE(read->Get("negative")->Is(PropertyList::Kind::Integer));
    EXPECT_EQ(read->Get("negative")->Integer(), -5);
    // 0.5 has an exact binary form, so plain equality holds here; a value such as 0.1 would also
    // test how many digits the file keeps.
    EXPECT_EQ(read->Get("real")->Real(), 0.5);
    EXPECT_TRUE(read->Get("flag")->Boolean());
    ASSERT_EQ(read->Get("list")->Array().size(), 2u);
    EXPECT_EQ(read->Get("list")->Array()[0]->Text(), "first");
    EXPECT_TRUE(read->Get("list")->Array()[1]->Is(PropertyList::Kind::Dictionary));
}

TEST(PropertyList, MissingOrDamagedFilesReadAsNothing) {
    ScratchFolder folder;
    EXPECT_EQ(PropertyList::ReadFile("missing.plist"), nullptr);
    // The text stops after a key, with no value and with the dict and plist elements still open.
    ScratchFolder::Write("damaged.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    EXPECT_EQ(PropertyList::ReadFile("damaged.plist"), nullptr);
}

TEST(PropertyList, ANulCharacterInAStringOrKeyMakesTheListDamaged) {
    using namespace std::string_literals;
    ScratchFolder folder;
    // The s suffix makes each literal a std::string of its full length. As plain C strings they
    // would end at the NUL, and the reader would be given merely cut-off XML.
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
    // Shows that the NUL alone is what the reader refuses above, and not the bare plist element
    // without an XML header.
    PropertyListRef read = PropertyList::FromBytes(clean.data(), clean.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Get("s")->Text(), "ab");
}

TEST(PropertyList, DeepCopySharesNothing) {
    PropertyListRef root = PropertyList::NewDictionary();
    PropertyListRef inner = PropertyList::NewDictionary();
    root->Set("inner", inner);
    PropertyListRef copy = root->DeepCopy();
    // Changes the original's inner dictionary after the copy: had the copy kept a reference to it,
    // "late" would show up there too.
    inner->Set("late", PropertyList::NewString("x"));
    EXPECT_EQ(copy->Get("inner")->Get("late"), nullptr);
    EXPECT_NE(copy->Get("inner"), inner);
}

TEST(AppPreferences, ValuesAreStoredAsCopiesAndReachTheConfigFolderOnSynchronize) {
    PrefsSandbox sandbox;
    const std::string file = sandbox.ConfigFolder() + "/Quorvane/com.Ostrevane.Quorvane.plist";
    EXPECT_EQ(AppPreferences::EngineFolder(), sandbox.ConfigFolder() + "/Quorvane");
    EXPECT_EQ(AppPreferences::FilePath(), file);
    EXPECT_EQ(AppPreferences::CopyValue("section"), nullptr);

    PropertyListRef section = PropertyList::NewDictionary();
    section->Set("key", PropertyList::NewString("one"));
    AppPreferences::SetValue("section", section.get());
    // The caller's dictionary is changed after it was handed over; the stored value must still say
    // "one", both in memory and in the file written later.
    section->Set("key", PropertyList::NewString("changed later"));
    EXPECT_EQ(AppPreferences::CopyValue("section")->Get("key")->Text(), "one");
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(AppPreferences::Synchronize());
    PropertyListRef onDisk = PropertyList::ReadFile(file);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->Get("section")->Get("key")->Text(), "one");

    // Setting null removes the key. The next Synchronize still writes a readable list, just
    // without that section.
    AppPreferences::SetValue("section", nullptr);
    ASSERT_TRUE(AppPreferences::Synchronize());
    EXPECT_EQ(PropertyList::ReadFile(file)->Get("section"), nullptr);
}

// The file of earlier versions, directly in the config folder, is read while the engine's own
// folder holds none, and is never written or removed; once there is a new one, that one is read.
TEST(AppPreferences, AFileWrittenByAnEarlierRunIsReadFromEitherPlace) {
    PrefsSandbox sandbox;
    const std::string earlier = sandbox.ConfigFolder() + "/com.Ostrevane.Quorvane.plist";
    const std::string current = sandbox.ConfigFolder() + "/Quorvane/com.Ostrevane.Quorvane.plist";
    fs::create_directories(sandbox.ConfigFolder());
    PropertyListRef stored = PropertyList::NewDictionary();
    PropertyListRef section = PropertyList::NewDictionary();
    section->Set("from", PropertyList::NewString("earlier"));
    stored->Set("RegUser", section);
    ASSERT_TRUE(stored->WriteFile(earlier));
    // Kept to compare byte for byte after Synchronize, which would also catch a rewrite of the
    // file with equal values.
    const std::string earlierBytes = ScratchFolder::Read(earlier);
    ConstPropertyListRef value = AppPreferences::CopyValue("RegUser");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->Get("from")->Text(), "earlier");

    PropertyListRef changed = PropertyList::NewDictionary();
    changed->Set("from", PropertyList::NewString("current"));
    AppPreferences::SetValue("RegUser", changed.get());
    ASSERT_TRUE(AppPreferences::Synchronize());
    EXPECT_EQ(ScratchFolder::Read(earlier), earlierBytes) << "the earlier file stays as it was";
    ASSERT_TRUE(PropertyList::ReadFile(current));
    // Makes the next CopyValue go back to the files, so that "current" is an answer from disk and
    // not the value set above. Both files exist by now, each with its own "from".
    AppPreferences::Forget();
    EXPECT_EQ(AppPreferences::CopyValue("RegUser")->Get("from")->Text(), "current");
}

// A damaged file is never replaced from empty: the engine's own is renamed aside with the time in
// its name, named in one warning, and a new one is made; an earlier version's is only named.
TEST(AppPreferences, ADamagedFileIsNamedInAWarningKeptAsideAndGivesNoValues) {
    using namespace std::string_literals;
    const std::string damaged = "<plist><dict><key>Video</key><string>a\0b</string></dict></plist>"s;
    struct Case {
        const char *where;
        bool keptAside;
    };
    const Case cases[] = {{"/Quorvane/com.Ostrevane.Quorvane.plist", true}, {"/com.Ostrevane.Quorvane.plist", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // A new sandbox for each case, so that the file written in the first one cannot answer for
        // the second, whose own file lies one folder higher.
        PrefsSandbox sandbox;
        const std::string file = sandbox.ConfigFolder() + c.where;
        ScratchFolder::Write(file, damaged);
        // Has to be in place before CopyValue, since that first read is what brings the warning.
        LogCapture log;
        EXPECT_EQ(AppPreferences::CopyValue("Video"), nullptr);
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("WARNING"), std::string::npos);
        EXPECT_NE(lines[0].find("\"" + file + "\" is damaged"), std::string::npos) << lines[0];
        std::vector<std::string> aside;
        // Looks only in the folder the damaged file was in, not in those below it; the new name
        // must end in ".bad" to be found.
        for (const auto &entry : fs::directory_iterator(fs::path(file).parent_path()))
            if (entry.path().extension() == ".bad")
                aside.push_back(entry.path().string());
        ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(ScratchFolder::Read(aside[0]), damaged);
            EXPECT_NE(lines[0].find("kept as \"" + aside[0] + "\""), std::string::npos) << lines[0];
        } else {
            EXPECT_EQ(ScratchFolder::Read(file), damaged);
        }
        // An empty section is enough to give Synchronize something to write. In both cases the new
        // file goes to the engine's own folder and must read as a whole list.
        PropertyListRef section = PropertyList::NewDictionary();
        AppPreferences::SetValue("Video", section.get());
        ASSERT_TRUE(AppPreferences::Synchronize());
        EXPECT_TRUE(PropertyList::ReadFile(sandbox.ConfigFolder() + "/Quorvane/com.Ostrevane.Quorvane.plist"));
        if (!c.keptAside) {
            EXPECT_EQ(ScratchFolder::Read(file), damaged) << "the earlier file is never written";
        }
    }
}
