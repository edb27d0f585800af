/*
 * Checks how property sets are written to files, read back, reverted and saved, and what becomes
 * of preferences that are missing, damaged, packed in an archive or impossible to write. Most
 * tests write a set into the scratch folder, open it by name, and compare its keys, the raw bytes
 * or the last log line. UseEngineFileSystem switches from the fixture's plain disk access to the
 * engine's search directories. Loaded sets stay cached under their names, so a test that wants a
 * file loaded afresh purges the cache first or uses Read, which fills a set outside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "core/Vector3.h"
#include "resource/Preferences.h"
#include "resource/QVArchive.h"
#include "tests/resource/ResourceFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes LittleEndian(std::initializer_list<int32_t> values) {
    Bytes bytes;
    // Shifts give the same bytes on any host, lowest first: 8 becomes 08 00 00 00. The cast to
    // unsigned keeps the shift well defined for negative values.
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return bytes;
}

class PropertySetFileTest : public ResourceTest {
protected:
    // The bytes of a file after its magic and header.
    static Bytes Body(const std::string &name) {
        MetaStream stream;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(stream.Open(String(name.c_str()), MetaStream::eMode_Read));
        Bytes bytes(static_cast<size_t>(stream.GetBytesLeft()));
        stream.serialize_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    }
    // Reads a property set from the file into a set that belongs to no cache.
    static bool Read(const std::string &name, PropertySet &set) {
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&set, Describe<PropertySet>(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
        // A file that cannot be opened and one that breaks off while being read both give false.
        return !stream.HasFailed();
    }
    // The data folder as the engine's one search directory and home directory; meta streams then
    // reach files through the engine's file system.
    void UseEngineFileSystem() {
        fileSystem = std::make_unique<FileSysBase>();
        String path(folder.Path().string().c_str());
        String::ForwardSlashesToBackslashes(path);
        directory = std::make_unique<DirectoryWin32>(path + "\\", true);
        // The file system gets a bare pointer; the fixture owns the directory and has to keep it
        // as long as the file system is in use.
        fileSystem->AddDirectory(directory.get());
        fileSystem->SetHomeDirectory(directory.get());
    }

    std::unique_ptr<FileSysBase> fileSystem;
    std::unique_ptr<DirectoryWin32> directory;
};

TEST_F(PropertySetFileTest, AnEmptySetIsFlagsAnEmptyParentBlockAndAnEmptyKeyBlock) {
    WriteSet("empty.prop", {});
    // Flags 0, then two blocks that each hold a count of 0. A block's size includes its own four
    // bytes, so an empty list is 4 + 4 = 8.
    EXPECT_EQ(Body("empty.prop"), LittleEndian({0, 8, 0, 8, 0}));
}

TEST_F(PropertySetFileTest, KeysAreGroupedByClassAndReadBackWithTheirClasses) {
    PropertySet set;
    // Set in the order b, a, so that the name order found in the file cannot come from the order
    // of the calls.
    set.SetKeyValue("b", 2);
    set.SetKeyValue("a", 1);
    set.SetKeyValue("f", 0.5f);
    set.SetKeyValue("s", String("text"));
    set.SetKeyValue("v", d_bool(true));
    // Asks for a key without giving it a value. Such a key is left out of the file, as the check
    // after reading shows.
    set.GetKeyInfo("novalue", true, false);
    set.mPropertyFlags.mFlags = 0x10;
    ASSERT_TRUE(WriteFile("keys.prop", set));

    // The int group holds its keys in name order.
    const Bytes body = Body("keys.prop");
    const std::string text(body.begin(), body.end());
    const size_t group = text.find("int");
    ASSERT_NE(group, std::string::npos);
    // 18 bytes after the class name: the count 2, the name length 1 and "a", its value 1, then the
    // name length 1 and "b". The value of "b" lies just past the part compared. The length is
    // passed to the string because the literal has zero bytes in it, at which it would otherwise
    // end.
    EXPECT_EQ(text.substr(group + 3, 4 + 4 + 1 + 4 + 4 + 1),
              std::string("\x02\0\0\0\x01\0\0\0a\x01\0\0\0\x01\0\0\0b", 18));

    PropertySet read;
    ASSERT_TRUE(Read("keys.prop", read));
    EXPECT_EQ(*read.GetKeyValue<int>("a", false), 1);
    EXPECT_EQ(*read.GetKeyValue<int>("b", false), 2);
    EXPECT_EQ(*read.GetKeyValue<float>("f", false), 0.5f);
    EXPECT_EQ(*read.GetKeyValue<String>("s", false), "text");
    EXPECT_TRUE(*read.GetKeyValue<d_bool>("v", false));
    EXPECT_FALSE(read.ExistKey("novalue", false));
    EXPECT_EQ(read.mPropertyFlags.mFlags, 0x10);
}

TEST_F(PropertySetFileTest, ParentsReadBackInOrderAndKnowTheirChild) {
    WriteSet("first.prop", {}, {{"x", 1}});
    // "x" is in both parents with different values, which shows who wins: the parent listed first
    // gives 1. "y" is found in the second because the first lacks it.
    WriteSet("second.prop", {}, {{"x", 2}, {"y", 3}});
    WriteSet("child.prop", {"first.prop", "second.prop"});
    Handle<PropertySet> child(String("child.prop"));
    ASSERT_NE(child.GetObject(), nullptr);
    ASSERT_EQ(child->mParentList.size(), 2u);
    EXPECT_EQ(child->mParentList.front().GetObjectName(), "first.prop");
    EXPECT_EQ(child->mParentList.back().GetObjectName(), "second.prop");
    for (const Handle<PropertySet> &parent : child->mParentList)
        EXPECT_EQ(parent.GetObject()->mChildList.front(), child.GetObject());
    EXPECT_EQ(*child->GetKeyValue<int>("x", true), 1);
    EXPECT_EQ(*child->GetKeyValue<int>("y", true), 3);
    // The handle the set gives out for itself leads to the same cache record as the handle it was
    // loaded through.
    EXPECT_EQ(child->GetHandle().GetHandleObjectInfo(), child.GetHandleObjectInfo());
}

TEST_F(PropertySetFileTest, ParentCyclesInFilesAreRefusedWhenRead) {
    WriteSet("self.prop", {"self.prop"}, {{"k", 1}});
    WriteSet("a.prop", {"b.prop"}, {{"inA", 1}});
    WriteSet("b.prop", {"a.prop"}, {{"inB", 2}});

    Handle<PropertySet> self(String("self.prop"));
    ASSERT_NE(self.GetObject(), nullptr);
    EXPECT_TRUE(self->mParentList.empty());
    // One lock, the one held by this test's handle: the refused parent must not leave a lock
    // behind, or the set would hold itself in the cache.
    EXPECT_EQ(self.GetHandleObjectInfo()->mHandleLockCount, 1);
    EXPECT_EQ(Lines(nullptr).back(), "Property set parent is already a parent, can't add twice!");

    // The set read first keeps its parent; the parent drops it.
    Handle<PropertySet> a(String("a.prop"));
    ASSERT_NE(a.GetObject(), nullptr);
    // Loading a.prop loads b.prop as its parent, and b.prop in turn names a.prop. Adding that
    // second link would close the circle, so it is the one refused.
    EXPECT_EQ(a->mParentList.size(), 1u);
    Handle<PropertySet> b(String("b.prop"));
    EXPECT_TRUE(b->mParentList.empty());
    EXPECT_EQ(Lines(nullptr).back(), "Property set parent would make a cycle, can't add!");
    EXPECT_EQ(*a->GetKeyValue<int>("inB", true), 2);
    // Lookup goes one way: a sees the key of b through its parent, while b has no parent left and
    // finds nothing.
    EXPECT_EQ(b->GetKeyValue<int>("inA", true), nullptr);
}

TEST_F(PropertySetFileTest, AnUnknownKeyClassEndsTheKeysAndTheReaderResumesAfterTheBlock) {
    // A set with a group of a class nobody describes between two known ones, and an int after the
    // set; the unknown group is long enough to run through several cipher blocks.
    PropertySet set;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(std::filesystem::absolute("unknown.prop").string().c_str()),
                                MetaStream::eMode_Write));
        // Writes the flags and the parents. The key block is then put together by hand, since a
        // set could not hold a key of a class that has no description.
        Meta::MetaOperation_Serialize(&set, Describe<PropertySet>(), nullptr, &stream);
        stream.BeginBlock();
        int32_t groups = 3;
        stream.serialize_number(groups);
        // The class name in capitals is still taken for int, as "kept" has to come back as 5.
        String intClass = "INT", key = "kept";
        int32_t one = 1, value = 5;
        stream.serialize_String(intClass).serialize_number(one);
        stream.serialize_String(key).serialize_number(value);
        String unknownClass = "class NoSuchThing", longKey(300, 'z');
        stream.serialize_String(unknownClass).serialize_number(one);
        // Key and value are both the long string, each with a four-byte length: 2 * (4 + 300) =
        // 608 bytes that the reader has to pass over without knowing their layout.
        stream.serialize_String(longKey).serialize_String(longKey);
        String lost = "lost";
        stream.serialize_String(intClass).serialize_number(one);
        stream.serialize_String(lost).serialize_number(value);
        stream.EndBlock();
        // Lies behind the block. Reading it back correctly proves that the reader went to the
        // block's end, not merely that it stopped at the unknown class.
        int32_t marker = 0x5A5A1234;
        stream.serialize_number(marker);
        ASSERT_TRUE(stream.Close());
    }
    MetaStream stream;
    ASSERT_TRUE(stream.Open("unknown.prop", MetaStream::eMode_Read));
    // Skipping over several cipher blocks is tested only if the file is encrypted, so the test
    // ends here if it is not.
    ASSERT_TRUE(stream.mbEncrypted);
    PropertySet read;
    PerformMetaOperation(&read, Describe<PropertySet>(), nullptr, MetaOp_Serialize, nullptr, &stream);
    int32_t marker = 0;
    stream.serialize_number(marker);
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_EQ(marker, 0x5A5A1234);
    EXPECT_EQ(*read.GetKeyValue<int>("kept", false), 5);
    // "lost" is of a known class but comes after the unknown group, and the rest of the keys is
    // given up there.
    EXPECT_FALSE(read.ExistKey("lost", false));
    const std::string line = Lines(nullptr).back();
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(line.rfind("ERROR: No class description available for class \"class NoSuchThing\" (in \"", 0), 0u)
        << line;
    EXPECT_NE(line.find("unknown.prop\")"), std::string::npos) << "the line names the file: " << line;
}

TEST_F(PropertySetFileTest, ATruncatedFileIsAFailedLoad) {
    WriteSet("whole.prop", {}, {{"a", 1}, {"b", 2}});
    const std::string bytes = ScratchFolder::Read("whole.prop");
    // The file ends with the four-byte value of "b"; without its last three bytes the read fails
    // inside that key.
    ScratchFolder::Write("cut.prop", bytes.substr(0, bytes.size() - 3));

    Handle<PropertySet> cut(String("cut.prop"));
    EXPECT_EQ(cut.GetObject(), nullptr);
    // The failure is kept on the cache record, and asking it to load again from the same bytes
    // fails as well.
    EXPECT_TRUE(cut.GetHandleObjectInfo()->mFlags & CachedObjInterface::eLoadFailed);
    EXPECT_FALSE(cut.GetHandleObjectInfo()->Load());

    // A revert from damaged data keeps the loaded object as it was.
    Handle<PropertySet> whole(String("whole.prop"));
    PropertySet *object = whole.GetObject();
    ASSERT_NE(object, nullptr);
    ScratchFolder::Write("whole.prop", bytes.substr(0, bytes.size() - 3));
    EXPECT_FALSE(whole.GetHandleObjectInfo()->Revert());
    EXPECT_EQ(whole.GetHandleObjectInfo()->mpObject, object);
    // The damage lies in "b", so an object read into directly would have lost or changed this
    // value.
    EXPECT_EQ(*object->GetKeyValue<int>("b", false), 2);
}

TEST_F(PropertySetFileTest, RevertRereadsIntoTheSameObjectAndReportsTheOutcome) {
    WriteSet("r.prop", {}, {{"k", 1}});
    Handle<PropertySet> set(String("r.prop"));
    PropertySet *object = set.GetObject();
    ASSERT_NE(object, nullptr);
    object->SetKeyValue("k", 9);
    // One key is changed and one added, as a revert has to do two things: put back the file's
    // values and drop keys the file does not have.
    object->SetKeyValue("extra", 9);
    EXPECT_TRUE(set.GetHandleObjectInfo()->Revert());
    // The address stays the same, so pointers and handles taken before the revert remain good.
    EXPECT_EQ(set.GetObject(), object);
    EXPECT_EQ(*object->GetKeyValue<int>("k", false), 1);
    EXPECT_FALSE(object->ExistKey("extra", false));
    // Rereading replaces the contents but must keep the link from the set back to its cache
    // record.
    EXPECT_EQ(object->mCacheRecord, set.GetHandleObjectInfo());

    // With the file gone there is nothing to read from: the revert reports false and leaves the
    // loaded object and its values alone.
    std::filesystem::remove("r.prop");
    EXPECT_FALSE(set.GetHandleObjectInfo()->Revert());
    EXPECT_EQ(set.GetHandleObjectInfo()->mpObject, object);
    EXPECT_EQ(*object->GetKeyValue<int>("k", false), 1);
}

TEST_F(PropertySetFileTest, KeysReadFromAFileAreDeliveredOnce) {
    WriteSet("fresh.prop", {}, {{"a", 1}, {"b", 2}});
    // Empties the queue of what writing the file left, so that what is heard below comes from
    // loading.
    PropertySet::CallPendingCallbacks();
    Handle<PropertySet> set(String("fresh.prop"));
    ASSERT_NE(set.GetObject(), nullptr);
    static std::vector<int> heard;
    heard.clear();
    // The callbacks are added after the load and still hear of it, because the keys read stay
    // pending until the flush. The second flush finds nothing more.
    set->AddCallback<int>(
        "a", +[](int value) { heard.push_back(value); });
    set->AddCallback<int>(
        "b", +[](int value) { heard.push_back(value); });
    PropertySet::CallPendingCallbacks();
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
}

TEST_F(PropertySetFileTest, QuickSaveWritesWhereTheResourceLies) {
    WriteSet("saved.prop", {}, {{"k", 1}});
    UseEngineFileSystem();
    Handle<PropertySet> set(String("saved.prop"));
    ASSERT_NE(set.GetObject(), nullptr);
    set->SetKeyValue("k", 2);
    EXPECT_TRUE(set.GetHandleObjectInfo()->QuickSave());
    ASSERT_FALSE(Lines("FileSystem").empty());
    EXPECT_EQ(Lines("FileSystem").back().rfind("QuickSave: Saved to \"", 0), 0u);
    // Read goes back to the file instead of the cached object, so the 2 proves that the save
    // reached the disk.
    PropertySet read;
    ASSERT_TRUE(Read("saved.prop", read));
    EXPECT_EQ(*read.GetKeyValue<int>("k", false), 2);

    Handle<PropertySet> nowhere;
    // An object put into the cache by hand has no file behind it. QuickSave looks for the file to
    // learn where to write, so here it returns false with a line.
    nowhere.SetObject(manager.AddCachedObject("nowhere.prop", new PropertySet, Describe<PropertySet>()));
    EXPECT_FALSE(nowhere.GetHandleObjectInfo()->QuickSave());
    EXPECT_EQ(Lines("FileSystem").back(), "QuickSave: No file named \"nowhere.prop\" could be found!");
}

TEST_F(PropertySetFileTest, PreferencesAreCreatedWhenMissingWithTheirPrefsParents) {
    std::filesystem::create_directories("Properties/Preferences");
    WriteSet("Properties/Preferences/prefs_b.prop", {}, {{"shared", 2}});
    // Written after prefs_b but expected before it: the parents come in name order, and prefs_a
    // wins for "shared" with 1. The set named other.prop lies in the same folder and must not
    // become a parent.
    WriteSet("Properties/Preferences/prefs_a.prop", {}, {{"shared", 1}, {"onlyA", 1}});
    WriteSet("Properties/Preferences/other.prop", {}, {{"other", 1}});
    UseEngineFileSystem();

    Handle<PropertySet> prefs;
    ASSERT_TRUE(Preferences::Load(prefs));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "prefs.prop"));
    // The new file holds no parents although the loaded set has two. They are attached at load
    // time and are not part of what is written.
    EXPECT_EQ(Body("prefs.prop"), LittleEndian({0, 8, 0, 8, 0}));
    ASSERT_EQ(prefs->mParentList.size(), 2u);
    EXPECT_EQ(prefs->mParentList.front().GetObjectName(), "prefs_a.prop");
    EXPECT_EQ(*prefs->GetKeyValue<int>("shared", true), 1);
    EXPECT_FALSE(prefs->ExistKey("other", true));
}

// Each damaged file is kept under a name with the time in it, an earlier one too, and named.
TEST_F(PropertySetFileTest, DamagedPreferencesAreKeptAsideWithALine) {
    // One file starts like a meta stream and then breaks off into garbage, the other has no such
    // start at all. The first is given its length, 4 + 4 + 7 = 15, because of its zero bytes.
    const std::string damaged[] = {std::string("NIBM\x01\0\0\0garbage", 15), "second damaged file"};
    for (const std::string &bytes : damaged) {
        SCOPED_TRACE(bytes);
        // Without this the second round would be served the set cached by the first and would not
        // look at the damaged file.
        manager.PurgeCachedObjects();
        ScratchFolder::Write("prefs.prop", bytes);
        UseEngineFileSystem();
        directory->Refresh();
        Handle<PropertySet> prefs;
        ASSERT_TRUE(Preferences::Load(prefs));
        EXPECT_EQ(Body("prefs.prop"), LittleEndian({0, 8, 0, 8, 0}));
    }
    std::vector<std::string> kept;
    for (const auto &entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        // The prefix has 11 characters and the ending 4, so a name longer than 15 has something
        // between them.
        if (name.rfind("prefs.prop.", 0) == 0 && name.size() > 15 && name.compare(name.size() - 4, 4, ".bad") == 0)
            kept.push_back(ScratchFolder::Read(entry.path().string()));
    }
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    // Two entries also prove that the second file did not overwrite the first.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected(std::begin(damaged), std::end(damaged));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    const std::vector<std::string> lines = Lines("FileSystem");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                                // Matched up to the first digit of the time, as the rest differs
                                // from run to run.
                                return line.find("is damaged; it is kept as \"prefs.prop.2") != std::string::npos;
                            }),
              2);
}

// The damaged file's folder swapped for a link that leads out, after the engine listed it: the
// file out there is neither moved aside nor replaced, through the kernel's open and the walk.
TEST_F(PropertySetFileTest, DamagedPreferencesBehindAFolderSwappedForALinkOutStayWhereTheyAre) {
    namespace fs = std::filesystem;
    // Beside the scratch folder and not in it, so that the link really leads out; the test
    // therefore has to remove it itself.
    const fs::path outside = folder.Path().string() + "-outside";
    const std::string damaged("NIBM\x01\0\0\0garbage", 15);
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "kernel");
        // The setting belongs to the whole process, so it is put back after the loop for the tests
        // that follow.
        ConfinedOpen::ForceWalk(walk);
        manager.PurgeCachedObjects();
        fs::remove_all(outside);
        fs::remove_all("Saves");
        fs::create_directories(outside);
        ScratchFolder::Write((outside / "prefs.prop").string(), damaged);
        ScratchFolder::Write("Saves/prefs.prop", damaged);
        UseEngineFileSystem();
        fs::rename("Saves", "Saves-old");
        // The two rounds also differ in the kind of link: relative for the kernel's open, absolute
        // for the walk.
        fs::create_directory_symlink(walk ? outside : fs::relative(outside, folder.Path()), "Saves");
        Handle<PropertySet> prefs;
        // The result is of no interest here; the checks look at what is left in the folder
        // outside.
        Preferences::Load(prefs);
        prefs.ClearHandle();
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(outside))
            names.push_back(entry.path().filename().string());
        // A single name: nothing was renamed to a .bad file there and no new file was added. The
        // next check covers a replacement under the same name.
        EXPECT_EQ(names, std::vector<std::string>{"prefs.prop"});
        EXPECT_EQ(ScratchFolder::Read((outside / "prefs.prop").string()), damaged);
        // Removes the link itself and not the folder it points to.
        fs::remove("Saves");
        fs::remove_all("Saves-old");
    }
    ConfinedOpen::ForceWalk(false);
    fs::remove_all(outside);
}

TEST_F(PropertySetFileTest, PreferencesPackedInAnArchiveAreSavedAsALooseFileAndReadBack) {
    WriteSet("prefs.prop", {}, {{"volume", 3}});
    UseEngineFileSystem();
    {
        QVArchive archive;
        archive.mPath = directory->GetPath() + "data.qvarch";
        // The preferences are copied into the archive while the loose file still exists. The block
        // then ends, so the archive object is gone before a new file system looks at the folder.
        archive.QueueFile(directory->GetPath() + "prefs.prop", 0);
        ASSERT_TRUE(archive.AddQueuedFiles());
    }
    // Leaves the archive as the one place where the preferences can be found, so that the 3 read
    // below must come from it.
    std::filesystem::remove(folder.Path() / "prefs.prop");
    UseEngineFileSystem();
    directory->Refresh();

    {
        Handle<PropertySet> prefs;
        ASSERT_TRUE(Preferences::Load(prefs));
        EXPECT_EQ(*prefs->GetKeyValue<int>("volume", false), 3) << "read from the archive";
        prefs->SetKeyValue("volume", 7);
        // The set came from an archive, yet the save has to make a separate file in the folder.
        ASSERT_TRUE(prefs.GetHandleObjectInfo()->QuickSave());
    }
    ASSERT_TRUE(std::filesystem::exists(folder.Path() / "prefs.prop"));
    PropertySet saved;
    ASSERT_TRUE(Read("prefs.prop", saved));
    // 7 and not 3: the name now leads to the loose file, though the archive still holds the old
    // one.
    EXPECT_EQ(*saved.GetKeyValue<int>("volume", false), 7);

    // The next start finds the loose file before the archive's.
    manager.PurgeCachedObjects();
    UseEngineFileSystem();
    directory->Refresh();
    Handle<PropertySet> again;
    ASSERT_TRUE(Preferences::Load(again));
    EXPECT_EQ(*again->GetKeyValue<int>("volume", false), 7);
}

// A game installed where the player cannot write: the data folder is the home directory, and the user
// directory, when there is one, is searched before it. The preferences go to the user directory, the
// install's files keep their bytes and modes, and without a user directory one line names the file,
// the folder, the reason and QUORVANE_USER_DIRECTORY.
TEST_F(PropertySetFileTest, PreferencesOfAnInstallThatCannotBeWrittenGoToTheUserDirectoryOrAreNamed) {
    LogCapture log;
    // Picks out the file system's warnings, so that other log lines do not disturb the counts
    // below.
    const auto warnings = [&log] {
        std::vector<std::string> lines;
        for (const std::string &line : log.Lines())
            if (line.rfind("WARNING [FileSystem]", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    std::unique_ptr<DirectoryWin32> user;
    // Stands for one start of the game: the cache is emptied, the old directories are dropped and
    // a new file system is built. A null userPath means that there is no user directory.
    const auto install = [&](const std::filesystem::path &data, const std::filesystem::path *userPath) {
        manager.PurgeCachedObjects();
        directory.reset();
        user.reset();
        fileSystem = std::make_unique<FileSysBase>();
        if (userPath) {
            std::filesystem::create_directories(*userPath);
            user = std::make_unique<DirectoryWin32>(String(userPath->string().c_str()) + "/", true);
            // Added before the data folder, because directories are searched in the order they are
            // added.
            fileSystem->AddDirectory(user.get());
        }
        directory = std::make_unique<DirectoryWin32>(String(data.string().c_str()) + "/", true);
        fileSystem->AddDirectory(directory.get());
        fileSystem->SetHomeDirectory(directory.get());
        fileSystem->ResetWorkingDirectory();
    };
    // The folder's path becomes a regular file: nobody, root neither, can make a file below it.
    const auto replaceByFile = [&](const std::filesystem::path &path) {
        // The folder about to be removed may be the working directory, so the process steps out of
        // it first.
        std::filesystem::current_path(folder.Path());
        std::filesystem::remove_all(path);
        ScratchFolder::Write(path.string(), "not a folder");
    };

    {
        SCOPED_TRACE("no user directory");
        const std::filesystem::path data = folder.Path() / "alone";
        std::filesystem::create_directories(data);
        install(data, nullptr);
        // Comes after the install, so the file system was set up with a real folder and meets the
        // trouble when it tries to write.
        replaceByFile(data);
        Handle<PropertySet> prefs;
        EXPECT_FALSE(Preferences::Load(prefs));
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_NE(warnings()[0].find("\"prefs.prop\" cannot be written into \"" + data.string() +
                                     "/\" (Not a directory);"),
                  std::string::npos)
            << warnings()[0];
        EXPECT_NE(warnings()[0].find("set QUORVANE_USER_DIRECTORY to one"), std::string::npos);
    }
    {
        SCOPED_TRACE("a user directory");
        // Drops the warning of the case above, so that the check for none at the end of this one
        // sees its own lines.
        log.Clear();
        const std::filesystem::path data = folder.Path() / "installed";
        const std::filesystem::path userPath = folder.Path() / "user";
        std::filesystem::create_directories(data);
        install(data, &userPath);
        replaceByFile(data);
        Handle<PropertySet> prefs;
        // The same broken data folder as before, but now loading succeeds, as the new file can go
        // into the user directory.
        ASSERT_TRUE(Preferences::Load(prefs));
        prefs->SetKeyValue("volume", 7);
        EXPECT_TRUE(prefs.GetHandleObjectInfo()->QuickSave());
        EXPECT_TRUE(std::filesystem::is_regular_file(userPath / "prefs.prop"));
        PropertySet saved;
        ASSERT_TRUE(Read("prefs.prop", saved)) << "found by the search";
        EXPECT_EQ(*saved.GetKeyValue<int>("volume", false), 7);
        EXPECT_TRUE(warnings().empty());
    }
    if (geteuid() == 0)
        return; // root writes whatever the modes say
    for (const bool withUser : {false, true}) {
        SCOPED_TRACE(withUser ? "read-only, a user directory" : "read-only");
        log.Clear();
        const std::filesystem::path data = folder.Path() / (withUser ? "ro user" : "ro alone");
        const std::filesystem::path userPath = folder.Path() / "ro user directory";
        std::filesystem::create_directories(data);
        std::filesystem::current_path(data);
        // Written as the game's author shipped it, by the disk stand-in.
        manager.PurgeCachedObjects();
        fileSystem.reset();
        WriteSet("prefs.prop", {}, {{"volume", 3}});
        // Taken before the install, to be compared with the file after loading and saving.
        const std::string before = ScratchFolder::Read("prefs.prop");
        const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                              std::filesystem::perms::others_read;
        std::filesystem::permissions(data / "prefs.prop", readOnly);
        // Without write permission on the folder, files can be neither created in it nor replaced
        // by renaming. The execute bit stays for the owner, as names in the folder could not be
        // opened without it.
        std::filesystem::permissions(data, readOnly | std::filesystem::perms::owner_exec);
        install(data, withUser ? &userPath : nullptr);
        // Declared outside the block so that it can be checked after the handle is gone; the next
        // install purges the cache, and no handle should hold the old set then.
        bool saved;
        {
            Handle<PropertySet> prefs;
            EXPECT_TRUE(Preferences::Load(prefs));
            EXPECT_EQ(std::filesystem::status(data / "prefs.prop").permissions(), readOnly);
            prefs->SetKeyValue("volume", 7);
            saved = prefs.GetHandleObjectInfo()->QuickSave();
        }
        // Saving works exactly when there is a user directory. In both cases the shipped file
        // keeps its bytes and its mode, so the save did not get its way by changing permissions.
        EXPECT_EQ(saved, withUser);
        EXPECT_EQ(ScratchFolder::Read((data / "prefs.prop").string()), before);
        EXPECT_EQ(std::filesystem::status(data / "prefs.prop").permissions(), readOnly);
        if (withUser) {
            EXPECT_TRUE(warnings().empty());
            // The next start reads the user directory's.
            install(data, &userPath);
            Handle<PropertySet> again;
            ASSERT_TRUE(Preferences::Load(again));
            // The shipped file still says 3, so a 7 can come from the user directory alone.
            EXPECT_EQ(*again->GetKeyValue<int>("volume", false), 7);
        } else {
            ASSERT_EQ(warnings().size(), 1u);
            EXPECT_NE(warnings()[0].find("\"prefs.prop\" cannot be written into \"" + data.string() +
                                         "/\" (Permission denied);"),
                      std::string::npos)
                << warnings()[0];
        }
        std::filesystem::current_path(folder.Path());
        // Gives the owner write permission back, without which the file in the folder could not be
        // deleted.
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    }
}

// A set of each kind of key value. The committed files beside this test hold it as written by the
// x86 build and by the PowerPC build: each host reads both and writes the same bytes.
void FillByteOrderSet(PropertySet &set) {
    // Its bytes are F8 A4 32 EB, all different, so any mistake in their order gives another
    // number. The committed files hold these very values: whoever changes one here has to write
    // both files again.
    set.SetKeyValue("int", -123456789);
    set.SetKeyValue("float", 0.29999995f);
    set.SetKeyValue("string", String("byte order"));
    set.SetKeyValue("bool", d_bool(true));
    set.SetKeyValue("vector", Vector3(1.5f, -2.0f, 300000.0f));
    set.mPropertyFlags.mFlags = 0x10;
}
constexpr const char *kByteOrderFiles[] = {"written-on-x86.prop", "written-on-powerpc.prop"};

TEST_F(PropertySetFileTest, FilesWrittenOnEitherByteOrderReadBackAndMatchThisHostsBytes) {
    PropertySet set;
    FillByteOrderSet(set);
    ASSERT_TRUE(WriteFile("here.prop", set));
    const std::string here = ScratchFolder::Read("here.prop");
    for (const char *name : kByteOrderFiles) {
        SCOPED_TRACE(name);
        const std::string path = std::string(BYTE_ORDER_FIXTURES) + "/" + name;
        // Compares whole files, header included, so a difference in layout shows even where the
        // values would read back equal.
        EXPECT_EQ(ScratchFolder::Read(path), here);
        PropertySet read;
        ASSERT_TRUE(Read(path, read));
        EXPECT_EQ(*read.GetKeyValue<int>("int", false), -123456789);
        EXPECT_EQ(*read.GetKeyValue<float>("float", false), 0.29999995f);
        EXPECT_EQ(*read.GetKeyValue<String>("string", false), "byte order");
        EXPECT_TRUE(*read.GetKeyValue<d_bool>("bool", false));
        const Vector3 *vector = read.GetKeyValue<Vector3>("vector", false);
        // A missing key gives null, so the test stops here before the members are read through the
        // pointer.
        ASSERT_NE(vector, nullptr);
        EXPECT_EQ(vector->x, 1.5f);
        EXPECT_EQ(vector->y, -2.0f);
        EXPECT_EQ(vector->z, 300000.0f);
        EXPECT_EQ(read.mPropertyFlags.mFlags, 0x10);
    }
}

// Writes this host's file as BYTE_ORDER_FIXTURE_OUT (run with --gtest_also_run_disabled_tests).
TEST_F(PropertySetFileTest, DISABLED_WritesTheByteOrderFile) {
    const char *out = std::getenv("BYTE_ORDER_FIXTURE_OUT");
    // Ends the test when the variable is unset, before the null pointer is used as a file name.
    ASSERT_NE(out, nullptr);
    PropertySet set;
    FillByteOrderSet(set);
    ASSERT_TRUE(WriteFile(out, set));
}

} // namespace

namespace {

// The body of a property set holding a property set under "n", depth levels deep: each level is its
// flags, an empty parent block and a key block with one group of one key.
Bytes NestedSetBody(int32_t depth, const std::string &setClass) {
    const Bytes innermost = LittleEndian({0, 8, 0, 8, 0});
    // What a level puts around the set inside it: block size, group count, class name length, the
    // class name, key count, key name length and the one letter "n". That is 21 bytes plus the
    // class name.
    const int32_t keyHead = 4 + 4 + 4 + static_cast<int32_t>(setClass.size()) + 4 + 4 + 1;
    // The key block sizes, innermost level first.
    std::vector<int32_t> keyBlocks;
    int32_t body = static_cast<int32_t>(innermost.size());
    // Runs depth - 1 times, since the innermost set is itself a level; for a depth of 1 the result
    // is the 20 bytes of an empty set. With a class name of 17 characters each further level adds
    // 12 + 38 = 50 bytes, so 100000 levels come to about 5 million, well within an int32_t.
    for (int32_t level = 1; level < depth; ++level) {
        keyBlocks.push_back(keyHead + body);
        // 12 is four bytes of flags and an eight-byte empty parent block, which lie before the key
        // block and so are not in its size.
        body += 12 + keyHead;
    }
    Bytes bytes;
    bytes.reserve(static_cast<size_t>(body));
    // The sizes were gathered from the inside out but the file starts with the outermost set, so
    // they are taken in reverse. Nothing has to be written after a nested set, as all the blocks
    // end at the same byte.
    for (auto size = keyBlocks.rbegin(); size != keyBlocks.rend(); ++size) {
        const Bytes head = LittleEndian({0, 8, 0, *size, 1, static_cast<int32_t>(setClass.size())});
        bytes.insert(bytes.end(), head.begin(), head.end());
        bytes.insert(bytes.end(), setClass.begin(), setClass.end());
        const Bytes counts = LittleEndian({1, 1});
        bytes.insert(bytes.end(), counts.begin(), counts.end());
        bytes.push_back('n');
    }
    bytes.insert(bytes.end(), innermost.begin(), innermost.end());
    return bytes;
}

} // namespace

TEST_F(PropertySetFileTest, SetsNestedTooDeeplyAreRefusedWithALine) {
    // Taken from the description, so that the reader is sure to know the class and the depth is
    // the one thing it can refuse.
    const std::string setClass = Describe<PropertySet>()->mpTypeName;
    // The last depth accepted, the first one refused, and one so deep that the reader has to stop
    // at the limit instead of following the nesting to its end.
    for (const int32_t depth : {64, 65, 100000}) {
        const std::string name = "nested" + std::to_string(depth) + ".prop";
        {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(String(std::filesystem::absolute(name).string().c_str()),
                                    MetaStream::eMode_Write));
            PropertySet described;
            Meta::MetaOperation_Serialize(&described, Describe<PropertySet>(), nullptr, &stream);
            // The flags and parents just written stand for the outermost level's.
            Bytes body = NestedSetBody(depth, setClass);
            // Cuts the four bytes of flags and the eight of the empty parent block, which the
            // stream already holds.
            body.erase(body.begin(), body.begin() + 12);
            stream.serialize_bytes(body.data(), static_cast<int32_t>(body.size()));
            ASSERT_TRUE(stream.Close());
        }
        PropertySet read;
        const bool accepted = depth <= 64;
        EXPECT_EQ(Read(name, read), accepted) << depth;
        if (!accepted) {
            EXPECT_NE(Lines("FileSystem").back().find("nested more than 64 deep"), std::string::npos)
                << depth;
        }
    }
}
