/*
 * Checks the chore file format by writing chores, walking their bytes and reading them back. A
 * file starts with eleven items of the chore itself, and the resource records come after them.
 * Some tests follow the bytes with a cursor that must take the items in file order; others compare
 * a chore with what a second one reads. The last tests write files whose content does not add up
 * and check which faults fail the load and which are only reported.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "chore/Chore.h"
#include "tests/chore/ChoreTestSupport.h"

namespace {

// Makes PathOf public, because the free function WriteRaw needs it and is no member of the
// fixture.
class ChoreFileTest : public ChoreFixture {
public:
    using StreamFixture::PathOf;
};

TEST_F(ChoreFileTest, AnEmptyChoreWritesTheElevenItemsOnly) {
    Chore chore;
    chore.mName = "empty.chore";
    chore.mLength = 1.5f;
    ASSERT_TRUE(Write("empty.chore", chore));
    const Bytes body = Body("empty.chore");
    // The cursor has no names to go by, so the calls below must follow the file's order and types
    // exactly. A flag is a single character, '0' or '1', and not the value 0 or 1.
    Cursor cursor{body};
    EXPECT_EQ(cursor.BlockString(), "empty.chore");
    EXPECT_EQ(cursor.Byte(), '0');
    EXPECT_EQ(cursor.Float(), 1.5f);
    EXPECT_EQ(cursor.Int(), 0);
    EXPECT_EQ(cursor.Int(), 0);
    // A block's size counts its own four bytes: 4 for the size and 4 for a count of 0 make 8, the
    // smallest block with a count.
    for (int legacy = 0; legacy < 2; ++legacy) {
        EXPECT_EQ(cursor.Int(), 8);
        EXPECT_EQ(cursor.Int(), 0);
    }
    cursor.SkipBlock(); // the editor properties
    EXPECT_EQ(cursor.Byte(), '0');
    EXPECT_EQ(cursor.Byte(), '1');
    EXPECT_EQ(cursor.BlockString(), ""); // no scene is active
    // Reaching the exact end shows that nothing follows the eleven items when there are no
    // resources or agents.
    EXPECT_EQ(cursor.at, body.size());
}

// A chore with a resource of each kind that files hold: an animation with blocks, and an agent's own
// resource, for two agents, one of them attached.
void Fill(Chore &chore) {
    chore.mName = "wave.chore";
    chore.mLength = 9.0f;
    const int32_t hero = chore.AddAgent("Hero", {});
    const int32_t id = chore.AddResource("wave.anm");
    ChoreResource *wave = chore.GetResource(id);
    // Set before the blocks are added, since their ends come from it: 1 to 3 and 5 to 7.
    wave->mResLength = 2.0f;
    wave->mbViewGraphs = d_bool(true);
    wave->SetResourceGroupInclude("arms", 0.5f);
    wave->AddBlock(1.0f, 0.25f);
    wave->AddBlock(5.0f, 0.25f);
    chore.GetAgent(hero)->AddResource(id);
    // Makes resource 1, after the animation at 0. The reading test depends on these indices and on
    // Cup being agent 1.
    chore.GetAgent(hero)->GetAgentResource(true);
    ChoreAgent *cup = chore.GetAgent(chore.AddAgent("Cup", {}));
    cup->AddResource(id);
    cup->mAttachment.mbDoAttach = d_bool(true);
    cup->mAttachment.mAttachTo = "Hero";
    cup->mAttachment.mAttachPos = Vector3(0.0f, 1.0f, 0.0f);
}

TEST_F(ChoreFileTest, AChoreReadBackWritesTheSameBytes) {
    CacheAnimation("wave.anm", 2.0f);
    Chore chore;
    Fill(chore);
    ASSERT_TRUE(Write("first.chore", chore));

    // The second chore is filled from the file alone. Writing it again and comparing the bytes
    // catches whatever the checks on single members miss.
    Chore read;
    ASSERT_TRUE(Read("first.chore", read));
    ASSERT_EQ(read.GetNumResources(), 2);
    ASSERT_EQ(read.GetNumAgents(), 2);
    EXPECT_EQ(read.GetResource(0)->mBlocks.mSize, 2);
    EXPECT_TRUE(read.GetResource(0)->mControlAnimation.FindValue("contribution"));
    EXPECT_TRUE(read.GetResource(1)->mbIsAgentResource);
    EXPECT_EQ(read.GetResource(1)->mpCachedObject.get(), nullptr);
    EXPECT_EQ(read.GetAgent(1)->mAttachment.mAttachTo, "Hero");
    // The back pointer must lead to the chore being read, not to the one that was written.
    EXPECT_EQ(read.GetResource(0)->mpChore.get(), &read);
    ASSERT_TRUE(Write("second.chore", read));
    // The files have different names but equal bodies, so the stored name has to be the chore's
    // own, "wave.chore".
    EXPECT_EQ(Body("first.chore"), Body("second.chore"));
}

TEST_F(ChoreFileTest, BlockRecordsTakeThirteenBytesEach) {
    Chore chore;
    const int32_t id = chore.AddResource("walk.anm");
    chore.GetResource(id)->AddBlock(0.0f, 0.25f);
    chore.GetResource(id)->AddBlock(3.0f, 0.25f);
    chore.GetResource(id)->AddBlock(6.0f, 0.25f);
    ASSERT_TRUE(Write("blocks.chore", chore));
    const Bytes body = Body("blocks.chore");
    Cursor cursor{body};
    // These eleven calls pass the chore's own items; the next string is the first resource's name.
    cursor.BlockString();
    cursor.Byte();
    cursor.Float();
    cursor.Int();
    cursor.Int();
    cursor.SkipBlock();
    cursor.SkipBlock();
    cursor.SkipBlock();
    cursor.Byte();
    cursor.Byte();
    cursor.SkipBlock();
    EXPECT_EQ(cursor.BlockString(), "walk.anm"); // R1
    cursor.Float();
    cursor.Int();
    cursor.Int();
    cursor.SkipBlock(); // R5
    cursor.SkipBlock(); // R6
    // The block list counts its size field and its count field: 4 + 4 + 3 * 13 = 47 bytes for
    // three blocks. A change to the record's layout shows up here.
    EXPECT_EQ(cursor.Int(), 4 + 4 + 3 * 13);
    EXPECT_EQ(cursor.Int(), 3);
}

TEST_F(ChoreFileTest, ASecondExtensionIsDroppedAndTheOldVisibilityNameRenamed) {
    Chore chore;
    const int32_t id = chore.AddResource("walk.anm.bak");
    chore.GetResource(id)->CreateKeyedControllValue("Scene: Start Visibility");
    ASSERT_TRUE(Write("names.chore", chore));
    // The shortened name is also seen on the chore that was written, not just on the one read
    // back, so saving and editing agree on it.
    EXPECT_EQ(chore.GetResource(id)->mResName, "walk.anm");
    Chore read;
    ASSERT_TRUE(Read("names.chore", read));
    EXPECT_EQ(read.GetResource(0)->mResName, "walk.anm");
    // The curve must be found under the new name only. Leaving the old one beside it would give
    // the resource two visibility curves.
    EXPECT_FALSE(read.GetResource(0)->mControlAnimation.FindValue("Scene: Start Visibility"));
    EXPECT_TRUE(read.GetResource(0)->mControlAnimation.FindValue("Runtime: Visible"));
}

TEST_F(ChoreFileTest, ResourceNamesAreLookedUpByFileNameOnly) {
    Chore chore;
    chore.AddResource("/outside/walk.anm");
    ASSERT_TRUE(Write("paths.chore", chore));
    Chore read;
    ASSERT_TRUE(Read("paths.chore", read));
    // Nothing is cached in this test, yet the resource gets a handle, and its name has lost the
    // folder.
    ASSERT_NE(read.GetResource(0)->mpCachedObject.get(), nullptr);
    EXPECT_EQ(read.GetResource(0)->mpCachedObject->mObjectName, "walk.anm");
}

TEST_F(ChoreFileTest, AnEmbeddedAnimationComesBackAsTheResourcesOwn) {
    Animation *cached = CacheAnimation("eyes.anm", 3.0f);
    Chore chore;
    const int32_t id = chore.AddResource("eyes.anm");
    // Embedding takes the animation out of the shared cache and gives it to the resource. The file
    // then carries the animation itself and not just its name.
    chore.GetResource(id)->SetEmbeddedResourceName("eyes");
    EXPECT_EQ(mManager.FindCachedObject(String("eyes.anm")).get(), nullptr); // left its cache
    ASSERT_TRUE(Write("embedded.chore", chore));

    Chore read;
    ASSERT_TRUE(Read("embedded.chore", read));
    ChoreResource *resource = read.GetResource(0);
    EXPECT_TRUE(resource->mbEmbedded);
    MetaClassDescription *objectClass = nullptr;
    auto *animation = static_cast<Animation *>(resource->GetObject(&objectClass));
    ASSERT_NE(animation, nullptr);
    // The first chore is still alive here with its animation, so a different address means the
    // reader built an object of its own.
    EXPECT_NE(animation, cached);
    EXPECT_EQ(objectClass, Describe<Animation>());
    EXPECT_EQ(animation->mLength, 3.0f);
    EXPECT_TRUE(animation->FindValue("Glow"));
    EXPECT_EQ(resource->mpCachedObject->mObjectName, "eyes");

    // A copy never shares the embedded object: it holds none.
    ChoreResource copy(*resource);
    EXPECT_FALSE(copy.mbEmbedded);
    EXPECT_EQ(copy.mpCachedObject.get(), nullptr);
}

// A chore file whose items 1 to 11 are the chore's own, followed by what the writer adds.
template <class Rest> bool WriteRaw(ChoreFileTest &test, const std::string &name, Chore &chore, Rest rest) {
    // Serialising through the chore's description writes only its own items and adds no resources
    // or agents, so a caller can store a count that the rest of the file does not honour. The
    // result is false if opening or closing fails.
    MetaStream stream;
    if (!stream.Open(test.PathOf(name), MetaStream::eMode_Write))
        return false;
    Meta::MetaOperation_Serialize(&chore, Describe<Chore>(), nullptr, &stream);
    rest(stream);
    return stream.Close();
}

// Each damaged file fails its load with a console line and leaves the chore empty.
TEST_F(ChoreFileTest, DamagedCountsFailTheLoadWithAMessage) {
    for (int32_t count : {-1, 100000}) {
        Chore chore;
        chore.mName = "bad.chore";
        // Set by hand without adding resources. One count is negative, the other promises 100000
        // records in a file that ends right after the chore's items. After the failed load the
        // array and the counter must both be 0, because a counter left behind would claim
        // resources that do not exist.
        chore.mNumResources = count;
        ASSERT_TRUE(WriteRaw(*this, "bad.chore", chore, [](MetaStream &) {}));
        Chore read;
        EXPECT_FALSE(Read("bad.chore", read)) << count;
        EXPECT_EQ(read.GetNumResources(), 0) << count;
        EXPECT_EQ(read.mNumResources, 0) << count;
        EXPECT_TRUE(HasLineStartingWith("Chore \"bad.chore\" could not be read")) << count;
    }
}

TEST_F(ChoreFileTest, AnEmbeddedObjectOfANonAnimationClassIsRefused) {
    Chore chore;
    chore.mName = "embed.chore";
    chore.mNumResources = 1;
    ASSERT_TRUE(WriteRaw(*this, "embed.chore", chore, [](MetaStream &stream) {
        ChoreResource resource;
        resource.mResName = "eyes";
        resource.mbEmbedded = d_bool(true);
        Meta::MetaOperation_Serialize(&resource, Describe<ChoreResource>(), nullptr, &stream);
        // An embedded resource is followed by two class names, first the object's and then the
        // cached one's. The second is a valid Animation, so the refusal has to come from the
        // first, and the message names that class.
        String objectClass = Describe<PropertySet>()->mpTypeName;
        String cachedClass = Describe<Animation>()->mpTypeName;
        stream.serialize_String(objectClass);
        stream.serialize_String(cachedClass);
    }));
    Chore read;
    EXPECT_FALSE(Read("embed.chore", read));
    EXPECT_TRUE(HasLineStartingWith("Chore resource \"eyes\": cannot embed an object of class \"class PropertySet\""));
    EXPECT_EQ(read.GetNumResources(), 0);
}

TEST_F(ChoreFileTest, ResourceIdsBeyondTheResourcesAreDropped) {
    Chore chore;
    chore.mName = "ids.chore";
    const int32_t agent = chore.AddAgent("Hero", {});
    chore.GetAgent(agent)->AddResource(chore.AddResource("walk.anm"));
    // Neither 7 nor -2 is an index into a list of one resource. Here the load still succeeds,
    // unlike with damaged counts: bad ids are dropped, the console names them, and id 0 stays.
    chore.GetAgent(agent)->AddResource(7);
    chore.GetAgent(agent)->AddResource(-2);
    ASSERT_TRUE(Write("ids.chore", chore));
    Chore read;
    ASSERT_TRUE(Read("ids.chore", read));
    const DCArray<int32_t> &ids = read.GetAgent(0)->mResources;
    ASSERT_EQ(ids.mSize, 1);
    EXPECT_EQ(ids.mpStorage[0], 0);
    EXPECT_TRUE(HasLine("Chore \"ids.chore\": agent \"Hero\" lists resource id 7 of 1 resources; the id is dropped."));
}

} // namespace
