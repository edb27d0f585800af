// The resource functions: loading and naming, saving, reverting, creating new resource files and
// the manifest of every cached name.
#include <fstream>

#include "tests/script/GameLogicTestSupport.h"

namespace {

// Runs the resource functions on small property set files and compares what the script gets with
// the files on disk and the records in mManager. WriteSet puts a set with the single key n on
// disk, and a test then loads, lists, creates or reverts by name. A cache record and the object it
// holds are checked separately, because a name can have a record without its object being loaded.
class LuaResourceTest : public GameLogicTest {
protected:
    // A property set file with one int key.
    void WriteSet(const char *name, int value) {
        PropertySet set;
        set.SetKeyValue("n", value);
        ASSERT_TRUE(Stream(name, set, MetaStream::eMode_Write));
    }
};

TEST_F(LuaResourceTest, LoadGivesOneTablePerRecordAndItsName) {
    WriteSet("a.prop", 1);
    // After C++ and Lua have both unescaped it, the second name is folder\a.prop. The folder is
    // ignored when the record is looked up, so both calls give the same table.
    EXPECT_EQ(Run("x = Load('a.prop') y = Load('folder\\\\a.prop') return x == y, ResourceGetName(x)"),
              (Lines{"true", "a.prop"}));
    EXPECT_EQ(Run("return Load(x) == x"), Lines{"true"});
    Take("ScriptError");
    // A boolean and nil are turned down quietly, with nil and an empty name, whereas the empty
    // table below is reported as an error.
    EXPECT_EQ(Run("return Load(true), ResourceGetName(nil)"), (Lines{"nil", ""}));
    EXPECT_TRUE(Take("ScriptError").empty());
    EXPECT_EQ(Run("return Load({})"), Lines{"nil"});
    EXPECT_EQ(Take("ScriptError").size(), 1u);
    // No '.': the whole name is the extension, which no cache serves.
    EXPECT_EQ(Run("return Load('noext')"), Lines{"nil"});
}

TEST_F(LuaResourceTest, SaveOfAMissingFileFailsAndTheManifestStillListsIt) {
    // The save fails, but asking for the name leaves a record in the cache, which is why the
    // manifest below lists gone.prop.
    EXPECT_EQ(Run("return Save('gone.prop')"), Lines{"false"});

    WriteSet("a.prop", 1);
    Run("Load('a.prop') ResourceSaveManifest('list.manifest')");
    Set<String> names;
    ASSERT_TRUE(Stream("list.manifest", names, MetaStream::eMode_Read));
    EXPECT_TRUE(names.contains(String("gone.prop")));
    EXPECT_TRUE(names.contains(String("a.prop")));
}

TEST_F(LuaResourceTest, LoadManifestLoadsWhatItCanAndSkipsTheRest) {
    WriteSet("a.prop", 1);
    WriteSet("b.prop", 2);
    Set<String> names;
    names.insert(String("a.prop"));
    names.insert(String("b.prop"));
    // There is no such file; its entry must not keep the other two from being loaded.
    names.insert(String("missing.prop"));
    ASSERT_TRUE(Stream("m.manifest", names, MetaStream::eMode_Write));
    Run("ResourceLoadManifest('m.manifest')");
    for (const char *name : {"a.prop", "b.prop"}) {
        Ptr<CachedObjInterface> record = mManager.FindCachedObject(String(name));
        ASSERT_TRUE(record) << name;
        EXPECT_TRUE(record->GetObject()) << name;
    }
}

TEST_F(LuaResourceTest, CreateWritesADefaultObjectOnlyWhereItMay) {
    EXPECT_EQ(Run("return Create('fresh.prop')"), Lines{"true"});
    // An unqualified name is written to the home directory, after the meta stream's own warning.
    const Lines messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Created: \"fresh.prop\"");
    EXPECT_TRUE(std::filesystem::exists(PathOf("fresh.prop")));
    // Create only writes the file. The new resource does not enter the cache until something loads
    // it.
    EXPECT_FALSE(mManager.FindCachedObject(String("fresh.prop")));

    Take("ScriptError");
    // The folder does not make this a different resource: fresh.prop exists from the step above,
    // so the call is refused. The message shows the slash turned into a backslash.
    EXPECT_EQ(Run("return Create('sub/fresh.prop')"), Lines{"false"});
    Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(Create)Resource \"sub\\fresh.prop\" already exists!"), std::string::npos);

    EXPECT_EQ(Run("return Create('x.nocache')"), Lines{"false"});
    // Three ways out of the game's folders: up to the parent, an absolute path and a drive letter.
    // Each must fail with exactly one error.
    for (const char *name : {"'..\\\\up.prop'", "'/tmp/abs.prop'", "'C:\\\\x.prop'"}) {
        EXPECT_EQ(Run((std::string("return Create(") + name + ")").c_str()), Lines{"false"}) << name;
        errors = Take("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].find("is outside the game's folders!"), std::string::npos);
    }
    // Looks beside the scratch folder, where the first of those names would have landed, to see
    // that nothing was written.
    EXPECT_FALSE(std::filesystem::exists(mScratch.Path().parent_path() / "up.prop"));
}

TEST_F(LuaResourceTest, RevertRereadsTheFileAndKeepsTheObjectWhenTheFileIsDamaged) {
    WriteSet("a.prop", 1);
    Run("x = Load('a.prop')");
    Ptr<CachedObjInterface> record = mManager.FindCachedObject(String("a.prop"));
    ASSERT_TRUE(record);
    auto *set = static_cast<PropertySet *>(record->GetObject());
    // Changed in memory only; the file still has 1, which is what Revert must bring back.
    set->SetKeyValue("n", 5);
    Run("Revert('a.prop')");
    // The file is read back into the same object, so pointers held elsewhere stay valid.
    ASSERT_EQ(record->GetObject(), set);
    EXPECT_EQ(*set->GetKeyValue<int>("n", false), 1);

    set->SetKeyValue("n", 7);
    // The temporary stream closes at the end of this statement, so the damaged contents are on
    // disk before Revert reads them.
    std::ofstream(PathOf("a.prop"), std::ios::binary | std::ios::trunc) << "garbage";
    Run("Revert('a.prop')");
    ASSERT_EQ(record->GetObject(), set);
    // 7 is the value set in memory just before, so the failed read neither changed the object nor
    // reset it to defaults.
    EXPECT_EQ(*set->GetKeyValue<int>("n", false), 7);
}

} // namespace
