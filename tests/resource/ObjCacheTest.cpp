/*
 * Exercises the path from a resource name to a loaded object. The manager cuts a name to its file
 * part and picks the cache by extension, the cache keeps one record per exact name, and the record
 * reads its file when its object is first asked for. Handles lock records, and the lock count
 * decides what a purge or a removal may delete. The tests share manager, scenes, props and console
 * through the ResourceTest fixture, and watch file reads, live TestScene objects and console
 * lines.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/MetaEquivalence.h"
#include "meta/MetaConvertFromInfo.h"
#include "resource/CachedObjInterface.h"
#include "resource/ResourceCaches.h"
#include "tests/resource/ResourceFixtures.h"

namespace {

using ObjCacheTest = ResourceTest;

// Saves a scene under the name for a later load. The ASSERT returns only from this helper, so
// after a failed write the calling test still runs on.
void WriteScene(const std::string &name, int value) {
    TestScene scene;
    scene.mValue = value;
    ASSERT_TRUE(ResourceTest::WriteFile(name, scene));
}

TEST_F(ObjCacheTest, EveryLiveCacheIsOnTheGlobalListInTheOrderMade) {
    auto listed = [] {
        std::vector<const ObjCacheInterface *> caches;
        for (const ObjCacheInterface *cache = ObjCacheInterface::GetCacheList().mpHead; cache; cache = cache->mpNext)
            caches.push_back(cache);
        return caches;
    };
    // Caches that are already alive when the test starts stand on the list too, so the expected
    // order is this snapshot followed by the new ones.
    const std::vector<const ObjCacheInterface *> before = listed();
    auto first = std::make_unique<ObjCache_Typed<TestScene>>();
    auto second = std::make_unique<ObjCache_Typed<TestScene>>();
    std::vector<const ObjCacheInterface *> expected = before;
    expected.push_back(first.get());
    expected.push_back(second.get());
    EXPECT_EQ(listed(), expected);
    first.reset();
    // Expected ends in first, second, so end() - 2 is the entry of first, which has just been
    // destroyed: that cache must unlink itself while second stays listed.
    expected.erase(expected.end() - 2);
    EXPECT_EQ(listed(), expected);
    second.reset();
    EXPECT_EQ(listed(), before);
}

TEST_F(ObjCacheTest, FolderPartsNameOneRecordThatLoadsOnFirstUseOnly) {
    WriteScene("forest.scene", 7);
    CountingFileSystem files;

    Ptr<CachedObjInterface> record = manager.RetrieveObject("Scenes\\forest.scene");
    ASSERT_TRUE(record);
    // All three spellings are cut to "forest.scene" before the lookup, which makes them one
    // record. Up to the mReads check nothing has opened the file: the record only carries
    // eLoadOnDemand, and a Ptr adds no handle lock.
    EXPECT_EQ(manager.RetrieveObject("Scenes/forest.scene"), record);
    EXPECT_EQ(manager.RetrieveObject("forest.scene"), record);
    EXPECT_EQ(record->mObjectName, "forest.scene");
    EXPECT_EQ(record->mFlags, CachedObjInterface::eOwned | CachedObjInterface::eLoadOnDemand);
    EXPECT_EQ(record->mHandleLockCount, 0);
    EXPECT_EQ(scenes.GetCount(), 1);
    EXPECT_EQ(files.mReads, 0);

    auto *scene = static_cast<TestScene *>(record->GetHandleObjectPointer());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mValue, 7);
    EXPECT_EQ(record->GetHandleObjectPointer(), scene);
    EXPECT_EQ(files.mReads, 1);
    EXPECT_EQ(record->mFlags, CachedObjInterface::eOwned);
    EXPECT_TRUE(Lines("Cache").empty());
}

TEST_F(ObjCacheTest, AMissingFileGivesNullAndIsNotOpenedAgain) {
    CountingFileSystem files;
    Ptr<CachedObjInterface> record = manager.RetrieveObject("gone.scene");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetHandleObjectPointer(), nullptr);
    EXPECT_TRUE(record->mFlags & CachedObjInterface::eLoadFailed);
    EXPECT_EQ(record->GetHandleObjectPointer(), nullptr);
    // An explicit Load is refused as well while eLoadFailed stands; the read count of 1 covers all
    // three tries.
    EXPECT_FALSE(record->Load());
    EXPECT_EQ(files.mReads, 1);

    // Marked for reload, it tries once more.
    record->MarkForReload();
    EXPECT_EQ(record->GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(files.mReads, 2);
}

TEST_F(ObjCacheTest, AMissingFileIsLookedForAgainOnceTheProgramWroteFiles) {
    CountingFileSystem files;
    Ptr<CachedObjInterface> record = manager.RetrieveObject("late.scene");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetHandleObjectPointer(), nullptr);
    // While nothing is written, asking again costs no look at the disk.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(record->GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(files.mReads, 1);
    // This write is what allows another look: the count goes from 1 to 2 with the successful load.
    // The write of other.scene further down must not add a third read or change the pointer, since
    // callers may still hold it.
    WriteScene("late.scene", 5);
    auto *scene = static_cast<TestScene *>(record->GetHandleObjectPointer());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mValue, 5);
    EXPECT_FALSE(record->mFlags & CachedObjInterface::eLoadFailed);
    // Other writes later leave a loaded object alone.
    WriteScene("other.scene", 6);
    EXPECT_EQ(record->GetHandleObjectPointer(), scene);
    EXPECT_EQ(files.mReads, 2);
}

TEST_F(ObjCacheTest, NamesNoCacheServesAreReportedOnTheCacheChannel) {
    const struct {
        const char *name;
        std::vector<std::string> lines;
    } cases[] = {
        {"forest.SCENE",
         {"No cache for objects with extention \"SCENE\".", "Unable to retrieve object \"forest.SCENE\""}},
        {"Scenes\\", {"No cache for objects with extention \"\".", "Unable to retrieve object \"\""}},
        {"", {}},
    };
    // The console keeps the lines of earlier cases, so each case compares only those after the
    // count taken before its call. "Scenes\" loses its folder part and is reported with an empty
    // name, while a name empty from the start is turned down without a line.
    for (const auto &c : cases) {
        const size_t before = Lines("Cache").size();
        EXPECT_FALSE(manager.RetrieveObject(c.name)) << c.name;
        const std::vector<std::string> lines = Lines("Cache");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                  c.lines)
            << c.name;
    }
    // A bare word is its own extension.
    Ptr<CachedObjInterface> bare = manager.RetrieveObject("prop");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mpCacheInterface, static_cast<ObjCacheInterface *>(&props));
    EXPECT_EQ(bare->mObjectName, "prop");
}

TEST_F(ObjCacheTest, FindCachedObjectTakesTheNameAsItIs) {
    // RetrieveObject stores the record under the bare file name. FindCachedObject neither cuts
    // folders nor folds case, so only that exact spelling hits, and a miss is silent.
    manager.RetrieveObject("forest.scene");
    EXPECT_FALSE(manager.FindCachedObject("Scenes\\forest.scene"));
    EXPECT_TRUE(manager.FindCachedObject("forest.scene"));
    EXPECT_FALSE(manager.FindCachedObject("Forest.scene"));
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(ObjCacheTest, PurgeDeletesUnlockedRecordsAndListsTheLockedOnes) {
    manager.RetrieveObject("a.scene");
    manager.AddCachedObject("b.scene", new TestScene, Describe<TestScene>());
    manager.PurgeCachedObjects();
    EXPECT_EQ(scenes.GetCount(), 0);
    EXPECT_EQ(TestScene::sLive, 0);
    EXPECT_TRUE(console.Lines().empty());

    Handle<TestScene> held(String("locked.scene"));
    manager.RetrieveObject("free.scene");
    manager.PurgeCachedObjects();
    EXPECT_EQ(Lines(nullptr),
              (std::vector<std::string>{
                  "", "", "WARNING: SOME OBJECTS UNABLE TO BE PURGED FROM CACHE", std::string(41, '-'), "",
                  "Objects left in cache \"scene\" after purge", "locked.scene (1)", "", ""}));
    EXPECT_EQ(scenes.GetCount(), 1);
}

TEST_F(ObjCacheTest, PurgeFreesRecordsThatOnlyAnotherCachedObjectLocked) {
    WriteSet("child.prop", {"parent.prop"});
    WriteSet("parent.prop", {});
    {
        Handle<PropertySet> child(String("child.prop"));
        ASSERT_NE(child.GetObject(), nullptr);
        // Loading child.prop makes it lock its parent. When the handle's block ends, child.prop is
        // unlocked but parent.prop still has that one lock, so the purge can free it only after
        // child.prop has been deleted and has let go. Zero records and no warning lines show that
        // both went.
        EXPECT_EQ(props.Find("parent.prop")->mHandleLockCount, 1);
    }
    manager.PurgeCachedObjects();
    EXPECT_EQ(props.GetCount(), 0);
    EXPECT_EQ(Lines(nullptr), std::vector<std::string>{});
}

TEST_F(ObjCacheTest, AddObjectFillsRecordsAndDestroysTheObjectItReplaces) {
    auto *first = new TestScene;
    Ptr<CachedObjInterface> record = scenes.AddObject("x.scene", first, Describe<TestScene>());
    EXPECT_EQ(record->mFlags, CachedObjInterface::eOwned);
    EXPECT_EQ(record->mpObject, first);
    EXPECT_EQ(record->mHandleLockCount, 0);

    // A second object under the name takes the same record; the first one is gone.
    auto *second = new TestScene;
    // AddObject takes over the pointer: first is deleted here and must not be used again, which
    // leaves second as the one live scene. The record itself stays, so whoever holds it sees the
    // new object.
    EXPECT_EQ(scenes.AddObject("x.scene", second, Describe<TestScene>()), record);
    EXPECT_EQ(record->mpObject, second);
    EXPECT_EQ(TestScene::sLive, 1);

    // Over a record whose load failed: flags 4 and 8 go.
    Ptr<CachedObjInterface> failed = manager.RetrieveObject("missing.scene");
    EXPECT_EQ(failed->GetHandleObjectPointer(), nullptr);
    auto *third = new TestScene;
    EXPECT_EQ(scenes.AddObject("missing.scene", third, Describe<TestScene>()), failed);
    EXPECT_EQ(failed->mFlags, CachedObjInterface::eOwned);
    EXPECT_EQ(failed->GetHandleObjectPointer(), third);

    // A property set learns its own record, once.
    auto *set = new PropertySet;
    Ptr<CachedObjInterface> setRecord = manager.AddCachedObject("s.prop", set, Describe<PropertySet>());
    EXPECT_EQ(set->mCacheRecord, setRecord);
}

TEST_F(ObjCacheTest, RecordsAreExactNamesInNameOrder) {
    Ptr<CachedObjInterface> lower = scenes.GetOrCreate("forest.scene");
    EXPECT_EQ(scenes.GetOrCreate("forest.scene"), lower);
    Ptr<CachedObjInterface> upper = scenes.GetOrCreate("Forest.scene");
    EXPECT_NE(upper, lower);
    EXPECT_FALSE(scenes.Find("FOREST.scene"));
    scenes.GetOrCreate("b.scene");

    std::vector<String> walk;
    EXPECT_FALSE(ObjCache_Typed<TestScene>().First());
    for (Ptr<CachedObjInterface> record = scenes.First(); record; record = scenes.Next())
        walk.push_back(record->mObjectName);
    // The order is by character code: 'F' is 70, 'b' 98 and 'f' 102, so the capital comes first.
    // Next takes no argument, so the position of the walk is not in the caller's hands, and after
    // the last record it gives null.
    EXPECT_EQ(walk, (std::vector<String>{"Forest.scene", "b.scene", "forest.scene"}));
    EXPECT_FALSE(scenes.Next());

    Set<String> names;
    manager.GetCachedObjectNames(names);
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(ObjCacheTest, RemovingAndDetachingRecords) {
    Handle<TestScene> held(String("held.scene"));
    EXPECT_FALSE(scenes.RemoveIfUnlocked("held.scene"));
    EXPECT_FALSE(manager.RemoveUnlockedObject("held.scene"));
    manager.RetrieveObject("loose.scene");
    EXPECT_TRUE(manager.RemoveUnlockedObject("loose.scene"));
    EXPECT_FALSE(scenes.Find("loose.scene"));

    auto *object = new TestScene;
    Ptr<CachedObjInterface> record = scenes.AddObject("kept.scene", object, Describe<TestScene>());
    // Detaching takes the record out of the cache without deleting it or its object: the count of
    // 1 is held.scene alone, and sLive still counts the object. From here the test owns both and
    // deletes them further down.
    manager.DetachCachedObject(record);
    EXPECT_EQ(scenes.GetCount(), 1);
    EXPECT_EQ(record->mpCacheInterface, nullptr);
    EXPECT_EQ(TestScene::sLive, 1);
    // The name is free again: a new record of it is another record.
    Ptr<CachedObjInterface> fresh = scenes.GetOrCreate("kept.scene");
    EXPECT_NE(fresh, record);
    // The record is no longer in the cache, but its name now belongs to fresh. Detaching it a
    // second time must not drop fresh by that shared name.
    scenes.Detach(record);
    EXPECT_TRUE(scenes.Find("kept.scene"));
    delete object;
    delete static_cast<CachedObjInterface *>(record);

    // Delete of a failed record leaves nothing behind.
    Ptr<CachedObjInterface> failed = scenes.GetOrCreate("failed.scene");
    failed->GetHandleObjectPointer();
    // Delete takes the record out and also sets the caller's Ptr to null, so no pointer to the
    // deleted record is left here.
    scenes.Delete(failed);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(scenes.Find("failed.scene"));
}

TEST_F(ObjCacheTest, FindByObjectLoadsTheRecordsWaitingBeforeIt) {
    WriteScene("a.scene", 1);
    Ptr<CachedObjInterface> waiting = scenes.GetOrCreate("a.scene");
    TestScene other;
    // The search compares object pointers, so a record still waiting has to load first to have
    // one. Finding nothing for a scene on the stack therefore leaves a.scene loaded, with
    // eLoadOnDemand gone, and a lookup can cost file reads.
    EXPECT_FALSE(manager.FindCachedObject(&other));
    EXPECT_EQ(waiting->mFlags, CachedObjInterface::eOwned);
    EXPECT_EQ(manager.FindCachedObject(static_cast<TestScene *>(waiting->mpObject)), waiting);
}

TEST_F(ObjCacheTest, ACacheDestroyedWithLockedRecordsLeavesThemWithoutACache) {
    TestScene *object = nullptr;
    Handle<TestScene> held;
    {
        ObjCache_Typed<TestScene> cache;
        // The local cache takes over the "scene" extension in the manager for a while. scenes is
        // put back before the block ends, so the manager is not left with a pointer to a destroyed
        // cache.
        manager.AddCache(&cache, "scene");
        cache.AddObject("gone.scene", new TestScene, Describe<TestScene>());
        held.SetObject(cache.AddObject("kept.scene", new TestScene, Describe<TestScene>()));
        object = held.GetObject();
        manager.AddCache(&scenes, "scene");
    }
    EXPECT_EQ(held.GetHandleObjectInfo()->mpCacheInterface, nullptr);
    EXPECT_EQ(held.GetObject(), object);
    EXPECT_EQ(TestScene::sLive, 1);
    held.ClearHandle(); // the record goes with its last lock; the object stays its creator's
    delete object;
}

TEST_F(ObjCacheTest, HandlesCountTheirLocks) {
    Handle<TestScene> a;
    a = String("s.scene");
    CachedObjInterface *record = a.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mHandleLockCount, 1);
    {
        Handle<TestScene> b(String("s.scene"));
        Handle<TestScene> c(b);
        EXPECT_EQ(b.GetHandleObjectInfo(), record);
        EXPECT_EQ(record->mHandleLockCount, 3);
    }
    EXPECT_EQ(record->mHandleLockCount, 1);
    Handle<TestScene> &same = a;
    a = same;
    a = String("s.scene");
    EXPECT_EQ(a.GetHandleObjectInfo(), record);
    EXPECT_EQ(record->mHandleLockCount, 1);
    a = String("");
    EXPECT_TRUE(a.IsEmpty());
    // Reading through the raw pointer works because the record stays in its cache at zero locks;
    // emptying a handle gives back its lock but does not delete a cached record.
    EXPECT_EQ(record->mHandleLockCount, 0);
}

TEST_F(ObjCacheTest, APrivateRecordGoesWithItsLastHandleAndSelfAssignmentKeepsIt) {
    TestScene object;
    Handle<TestScene> a(&object, "own.scene", 0);
    Handle<TestScene> &same = a;
    // The count is 1 here. Giving up the old lock before taking the new one would bring it to 0
    // and delete the record in the middle of the assignment.
    a = same;
    EXPECT_EQ(a.GetObject(), &object);
    Handle<TestScene> b = a;
    EXPECT_EQ(a.GetHandleObjectInfo()->mHandleLockCount, 2);
    a.ClearHandle();
    b.ClearHandle(); // deletes the record (the sanitizer sees a leak otherwise)
    EXPECT_EQ(TestScene::sLive, 1);
}

TEST_F(ObjCacheTest, AHandleRefusesARecordOfAnotherType) {
    Handle<PropertySet> set(String("forest.scene"));
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(Lines("Cache"),
              std::vector<std::string>{"Object \"forest.scene\" is not of type \"class PropertySet\"."});
    set.SetObject(scenes.GetOrCreate("other.scene"));
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(ObjCacheTest, HandleMetaOperations) {
    MetaClassDescription *handleClass = Describe<Handle<TestScene>>();
    WriteScene("real.scene", 3);
    Handle<TestScene> empty, real(String("real.scene")), missing(String("nowhere.scene"));

    String text = "junk";
    PerformMetaOperation(&empty, handleClass, nullptr, MetaOp_ToStringID, nullptr, &text);
    EXPECT_EQ(text, "");
    PerformMetaOperation(&real, handleClass, nullptr, MetaOp_ToStringID, nullptr, &text);
    EXPECT_EQ(text, "real.scene");

    auto equal = [&](Handle<TestScene> &a, Handle<TestScene> &b) {
        Meta::Equivalence equivalence;
        equivalence.mpOther = &b;
        PerformMetaOperation(&a, handleClass, nullptr, MetaOp_EquivalenceID, nullptr, &equivalence);
        return equivalence.mbEqual;
    };
    Handle<TestScene> same(String("Scenes\\real.scene"));
    EXPECT_TRUE(equal(real, same));
    EXPECT_FALSE(equal(real, empty));
    // A name alone does not make handles differ: nowhere.scene has no file, so missing gives no
    // object, just as empty does.
    EXPECT_TRUE(equal(missing, empty));

    // From a String it takes the name; from anything else the default conversion changes nothing.
    Handle<TestScene> converted;
    String name = "real.scene";
    Meta::ConvertFromInfo fromString{&name, Describe<String>()};
    PerformMetaOperation(&converted, handleClass, nullptr, MetaOp_ConvertFrom, nullptr, &fromString);
    EXPECT_EQ(converted.GetObjectName(), "real.scene");
    int number = 4;
    Meta::ConvertFromInfo fromInt{&number, Describe<int>()};
    PerformMetaOperation(&converted, handleClass, nullptr, MetaOp_ConvertFrom, nullptr, &fromInt);
    EXPECT_EQ(converted.GetObjectName(), "real.scene");

    // In a stream a handle is its name; an empty one a zero-length string. Reading loads nothing.
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(std::filesystem::absolute("handles.bin").string().c_str()),
                                MetaStream::eMode_Write));
        PerformMetaOperation(&empty, handleClass, nullptr, MetaOp_Serialize, nullptr, &stream);
        PerformMetaOperation(&real, handleClass, nullptr, MetaOp_Serialize, nullptr, &stream);
        ASSERT_TRUE(stream.Close());
    }
    // first starts out holding x.scene; that it ends empty shows that reading a zero-length string
    // clears a handle.
    Handle<TestScene> first(String("x.scene")), second;
    MetaStream stream;
    ASSERT_TRUE(stream.Open("handles.bin", MetaStream::eMode_Read));
    // The empty handle takes 4 bytes of length; real takes 4 bytes of length and the 10 characters
    // of "real.scene", which makes 18 in all.
    EXPECT_EQ(stream.GetBytesLeft(), 4 + 4 + 10);
    PerformMetaOperation(&first, handleClass, nullptr, MetaOp_Serialize, nullptr, &stream);
    PerformMetaOperation(&second, handleClass, nullptr, MetaOp_Serialize, nullptr, &stream);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(second.GetHandleObjectInfo(), real.GetHandleObjectInfo());
}

TEST_F(ObjCacheTest, RecordMetaOperations) {
    MetaClassDescription *recordClass = Describe<CachedObjInterface>();
    Ptr<CachedObjInterface> record = scenes.GetOrCreate("r.scene");
    // Script locks use the same counter as handles, so each lock operation needs its unlock before
    // the record counts as free again.
    PerformMetaOperation(record, recordClass, nullptr, MetaOp_ScriptLockID, nullptr, nullptr);
    EXPECT_EQ(record->mHandleLockCount, 1);
    PerformMetaOperation(record, recordClass, nullptr, MetaOp_ScriptUnlockID, nullptr, nullptr);
    EXPECT_EQ(record->mHandleLockCount, 0);
    String text;
    PerformMetaOperation(record, recordClass, nullptr, MetaOp_ToStringID, nullptr, &text);
    EXPECT_EQ(text, "r.scene");
    EXPECT_EQ(recordClass->New(), nullptr);

    std::vector<std::string> members;
    for (const MetaMemberDescription *member = recordClass->mpFirstMember; member;
         member = member->mpNextMember)
        members.emplace_back(member->mpName);
    // mpObject is not a described member, so code that walks the descriptions does not meet the
    // object.
    EXPECT_EQ(members,
              (std::vector<std::string>{"mpCacheInterface", "mObjectName", "mFlags", "mHandleLockCount"}));
}

TEST_F(ObjCacheTest, ResourceTypesBringTheirCachesAndRegisterThemInOrder) {
    ResourceCaches caches;
    ObjCacheInterface *prop = caches.GetCache("prop");
    ASSERT_NE(prop, nullptr);
    EXPECT_STREQ(prop->GetClassDescription()->mpExt, "prop");
    EXPECT_STREQ(prop->GetClassDescription()->mpDescription, "Property File");
    EXPECT_EQ(caches.GetCache("scene"), nullptr); // the scene type is not part of this program
    EXPECT_FALSE(ResourceCaches::AddType("txt", nullptr));

    ObjCacheMgr registry;
    caches.RegisterCaches(registry);
    // Property sets and save games are this library's resource types.
    ASSERT_EQ(registry.mCaches.size(), 2u);
    EXPECT_NE(registry.FindCache("save"), nullptr);
    // The registry holds the caches' own pointers, not copies, so lookups by name and by type give
    // the same cache. caches is declared first and therefore outlives the registry that points
    // into it.
    EXPECT_EQ(registry.FindCache("prop"), prop);
    EXPECT_EQ(registry.FindCache<PropertySet>(), prop);
    EXPECT_FALSE(registry.FindCache<TestScene>());
}

} // namespace
