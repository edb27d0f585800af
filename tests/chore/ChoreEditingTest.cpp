/*
 * Checks how a chore's agents, resources and blocks change under editing calls. Most tests build a
 * chore on the stack, add resources and agents, and then compare ids, block bounds and curve keys
 * with values worked out by hand. Ids are indices into the chore's resources, so removing one
 * shifts the ids above it in the agents' lists. Blocks lie sorted by start with a gap of 1/60
 * between them, and their keys are stored on curves of the resource's control animation. The
 * palette tests also replace the random source, so that their gesture times can be foretold.
 */
#include <gtest/gtest.h>

#include <vector>

#include "animation/ActingPalette.h"
#include "animation/StyleGuideRef.h"
#include "chore/Chore.h"
#include "core/Random.h"
#include "tests/chore/ChoreTestSupport.h"

namespace {

class ChoreEditingTest : public ChoreFixture {
protected:
    // Copies the agent's id list into a vector, which gtest can compare and print whole, so order
    // and duplicates count in the checks as well.
    static std::vector<int32_t> Ids(const ChoreAgent *agent) {
        return std::vector<int32_t>(agent->mResources.mpStorage, agent->mResources.mpStorage + agent->mResources.mSize);
    }
    // Takes the key times only, in stored order. The result is a copy: after an edit it must be
    // fetched again to see the moved keys.
    static std::vector<float> Keys(const KeyframedValue<float> *curve) {
        std::vector<float> times;
        for (int32_t i = 0; i < curve->mSamples.mSize; ++i)
            times.push_back(curve->mSamples.mpStorage[i].mTime);
        return times;
    }
};

TEST_F(ChoreEditingTest, AddingResourcesNumbersThemAndFindsThemIgnoringCase) {
    Chore chore;
    EXPECT_EQ(chore.AddResource("walk.anm"), 0);
    EXPECT_TRUE(HasLine("New Resource walk.anm, id = 0"));
    // Adding does not look for an existing name: the same name gets a second id. FindResource then
    // gives the first match, 0, and -1 when there is none.
    EXPECT_EQ(chore.AddResource("walk.anm"), 1);
    EXPECT_EQ(chore.mNumResources, 2);
    EXPECT_EQ(chore.FindResource("WALK.ANM"), 0);
    EXPECT_EQ(chore.FindResource("run.anm"), -1);
    EXPECT_EQ(chore.AddAgent("Hero", {}), 0);
    // Unlike resources, agents are unique by name without regard to case, so this returns the
    // existing index and the count stays at 1.
    EXPECT_EQ(chore.AddAgent("HERO", {}), 0);
    EXPECT_EQ(chore.mNumAgents, 1);
}

TEST_F(ChoreEditingTest, RemovingAResourceRenumbersEveryAgent) {
    Chore chore;
    for (const char *name : {"a.anm", "b.anm", "c.anm", "d.anm"})
        chore.AddResource(name);
    ChoreAgent *a = chore.GetAgent(chore.AddAgent("A", {}));
    ChoreAgent *b = chore.GetAgent(chore.AddAgent("B", {}));
    for (int32_t id : {0, 2, 3})
        a->AddResource(id);
    for (int32_t id : {2, 1})
        b->AddResource(id);
    // Id 2 is dropped from both lists and ids above it go down by one: {0, 2, 3} becomes {0, 2},
    // where the new 2 is the former 3, and {2, 1} becomes {1}. "d.anm" moves to index 2 to match.
    chore.RemoveResource(2);
    EXPECT_EQ(Ids(a), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Ids(b), (std::vector<int32_t>{1}));
    EXPECT_EQ(chore.GetResource(2)->mResName, "d.anm");
    EXPECT_EQ(chore.mNumResources, 3);

    // An agent outside a chore is enough to test the renumbering alone. Both entries of 2 go, 3
    // becomes 2 and 5 becomes 4, so a duplicate id must not end the pass early.
    ChoreAgent agent;
    for (int32_t id : {0, 2, 3, 2, 5})
        agent.mResources.Push_Back(id);
    agent.RenumberResources(2);
    EXPECT_EQ(Ids(&agent), (std::vector<int32_t>{0, 2, 4}));
}

TEST_F(ChoreEditingTest, RemovingAnAgentRemovesTheResourcesNoAgentLists) {
    Chore chore;
    chore.AddResource("shared.anm");
    chore.AddResource("own.anm");
    chore.AddResource("unlisted.anm");
    ChoreAgent *a = chore.GetAgent(chore.AddAgent("A", {}));
    ChoreAgent *b = chore.GetAgent(chore.AddAgent("B", {}));
    a->AddResource(0);
    a->AddResource(1);
    b->AddResource(0);
    // Agent B still lists id 0, which keeps "shared.anm". "own.anm" was listed by the removed
    // agent only and "unlisted.anm" by nobody, so both go. Afterwards the pointer to the first
    // agent must not be used.
    chore.RemoveAgent(0);
    ASSERT_EQ(chore.GetNumResources(), 1);
    EXPECT_EQ(chore.GetResource(0)->mResName, "shared.anm");
    EXPECT_EQ(Ids(b), (std::vector<int32_t>{0}));
}

TEST_F(ChoreEditingTest, BlocksKeepTheirGapAndWriteTheirKeys) {
    CacheAnimation("walk.anm", 2.0f);
    Chore chore;
    ChoreResource *walk = chore.GetResource(chore.AddResource("walk.anm"));
    EXPECT_EQ(walk->mResLength, 2.0f);
    EXPECT_EQ(walk->AddBlock(6.0f, 0.25f), 0);
    // Added second but starting earlier, so it takes index 0 and pushes the block at 6 to index 1.
    // Its full length would end it at 7; it is cut short before its neighbour instead.
    EXPECT_EQ(walk->AddBlock(5.0f, 0.25f), 0);
    ASSERT_EQ(walk->mBlocks.mSize, 2);
    // The end of the cut block: the next start, less the gap of 1/60, less a small margin, about
    // 5.983.
    const float end = 6.0f - 1.0f / 60.0f - 0.000001f;
    EXPECT_FLOAT_EQ(walk->mBlocks.mpStorage[0].mStartTime, 5.0f);
    EXPECT_FLOAT_EQ(walk->mBlocks.mpStorage[0].mEndTime, end);
    const std::vector<float> contribution = Keys(walk->GetKeyedControllValue("contribution"));
    // Four contribution keys per block: start, end of the fade in, start of the fade out, end. Two
    // blocks give 8, while the time curve has two keys per block and so 4.
    ASSERT_EQ(contribution.size(), 8u);
    EXPECT_FLOAT_EQ(contribution[0], 5.0f);
    EXPECT_FLOAT_EQ(contribution[1], 5.25f);
    EXPECT_FLOAT_EQ(contribution[2], end - 0.25f);
    EXPECT_FLOAT_EQ(contribution[3], end);
    EXPECT_EQ(Keys(walk->GetKeyedControllValue("time")).size(), 4u);

    // Neither start leaves room: 7.0 lies inside the block from 6 to 8, and 8.01 is nearer to its
    // end than the gap of about 0.0167. The call returns -1 and must leave the blocks as they
    // were. At 8.02 the gap is kept and the block gets its full length.
    for (float start : {7.0f, 8.01f}) {
        EXPECT_EQ(walk->AddBlock(start, 0.25f), -1) << start;
        EXPECT_EQ(walk->mBlocks.mSize, 2) << start;
    }
    EXPECT_TRUE(HasLine("Block too small!"));
    EXPECT_EQ(walk->AddBlock(8.02f, 0.25f), 2);
    EXPECT_FLOAT_EQ(walk->mBlocks.mpStorage[2].mEndTime, 10.02f);

    walk->RemoveBlock(6.0f); // the start of the second block
    EXPECT_EQ(walk->mBlocks.mSize, 2);
    EXPECT_FLOAT_EQ(walk->mBlocks.mpStorage[1].mStartTime, 8.02f);
}

TEST_F(ChoreEditingTest, AResourceWithoutObjectKeepsItsLengthAndWritesNoKeys) {
    Chore chore;
    ChoreResource *missing = chore.GetResource(chore.AddResource("missing.anm"));
    // Nothing is cached under this name, so the length stays at 2.0. Blocks can still be added and
    // use that length, but no curves are made to hold keys, neither at the start nor by AddBlock.
    EXPECT_EQ(missing->mResLength, 2.0f);
    EXPECT_FALSE(missing->mControlAnimation.FindValue("time"));
    EXPECT_FALSE(missing->mControlAnimation.FindValue("contribution"));
    EXPECT_EQ(missing->AddBlock(0.0f, 0.25f), 0);
    EXPECT_FLOAT_EQ(missing->mBlocks.mpStorage[0].mEndTime, 2.0f);
    EXPECT_EQ(missing->mControlAnimation.mValues.mSize, 0);
}

TEST_F(ChoreEditingTest, FadesShrinkForShortResources) {
    struct Case {
        const char *name;
        float length;
        float fade;
    };
    // Two fades of 0.25 need 0.5. A block of 0.4 cannot hold them, so its fade shrinks to a tenth
    // of the length, 0.04; a block of 0.6 can, and keeps 0.25.
    for (const Case &c : {Case{"short.anm", 0.4f, 0.04f}, Case{"longer.anm", 0.6f, 0.25f}}) {
        CacheAnimation(c.name, c.length);
        Chore chore;
        ChoreResource *resource = chore.GetResource(chore.AddResource(c.name));
        resource->AddBlock(0.0f, 0.25f);
        const std::vector<float> keys = Keys(resource->GetKeyedControllValue("contribution"));
        ASSERT_EQ(keys.size(), 4u);
        // Key 1 is the end of the fade in. The block starts at 0, so its time is the fade's
        // length.
        EXPECT_FLOAT_EQ(keys[1], c.fade) << c.length;
    }
}

TEST_F(ChoreEditingTest, SettingTheLengthOfSelectedBlocksScalesEachOnce) {
    Chore chore;
    chore.mLength = 20.0f;
    ChoreResource *resource = chore.GetResource(chore.AddResource("walk.anm"));
    resource->AddBlock(0.0f, 0.25f);
    resource->AddBlock(5.0f, 0.25f);
    // Shortened by hand, so that the selected blocks start with different lengths, 2 and 1. Both
    // must come out at the length asked for.
    resource->mBlocks.mpStorage[1].mEndTime = 6.0f;
    for (int32_t i = 0; i < resource->mBlocks.mSize; ++i)
        resource->mBlocks.mpStorage[i].mbSelected = d_bool(true);
    resource->SetSelectedBlocksLength(3.0f);
    EXPECT_FLOAT_EQ(resource->mBlocks.mpStorage[0].mEndTime, 3.0f);
    EXPECT_FLOAT_EQ(resource->mBlocks.mpStorage[1].mEndTime, 8.0f);
    // Neighbours and the chore's end limit the growth.
    resource->SetSelectedBlocksLength(10.0f);
    EXPECT_FLOAT_EQ(resource->mBlocks.mpStorage[0].mEndTime, 5.0f - 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(resource->mBlocks.mpStorage[1].mEndTime, 15.0f);
    // No block has index -1, so this call clears the whole selection.
    resource->SelectBlock(-1);
    EXPECT_FALSE(resource->mBlocks.mpStorage[0].mbSelected);
    EXPECT_FALSE(resource->mBlocks.mpStorage[1].mbSelected);
}

TEST_F(ChoreEditingTest, SelectedBlocksMoveTrimAndScaleWithinTheirNeighboursAndTheChore) {
    CacheAnimation("walk.anm", 2.0f);
    Chore chore;
    chore.mLength = 20.0f;
    ChoreResource *walk = chore.GetResource(chore.AddResource("walk.anm"));
    for (float start : {0.0f, 5.0f, 10.0f})
        walk->AddBlock(start, 0.25f);
    ASSERT_EQ(walk->mBlocks.mSize, 3);
    // Looks the block up anew at each use and returns a reference, so the test can set the
    // selection through it and sees the current bounds after each edit.
    const auto block = [walk](int32_t i) -> ChoreResource::Block & { return walk->mBlocks.mpStorage[i]; };
    const auto contribution = [walk] { return Keys(walk->GetKeyedControllValue("contribution")); };
    // Taken before any edit as the base for the key checks: blocks at 0 to 2, 5 to 7 and 10 to 12,
    // four keys each.
    const std::vector<float> before = contribution();
    ASSERT_EQ(before.size(), 12u);

    // One block: later up to the next block's gap, earlier down to the previous one's; its keys go along.
    block(1).mbSelected = d_bool(true);
    // The clamp calls only return the offset that is allowed; nothing moves until the matching
    // move, trim or scale call. From an end at 7 the room up to the block at 10 is about 2.983,
    // and the same downwards. An offset that fits comes back unchanged.
    const float later = walk->ClampMoveSelectedBlocks(10.0f);
    EXPECT_FLOAT_EQ(later, 10.0f - 1.0f / 60.0f - 7.0f - 0.000001f);
    EXPECT_FLOAT_EQ(walk->ClampMoveSelectedBlocks(-10.0f), 2.0f + 1.0f / 60.0f - 5.0f + 0.000001f);
    EXPECT_EQ(walk->ClampMoveSelectedBlocks(1.0f), 1.0f);
    walk->MoveSelectedBlocks(1.0f);
    EXPECT_FLOAT_EQ(block(1).mStartTime, 6.0f);
    EXPECT_FLOAT_EQ(block(1).mEndTime, 8.0f);
    std::vector<float> moved = contribution();
    ASSERT_EQ(moved.size(), 12u);
    // Keys 4 to 7 belong to the moved block and shift by 1; those of the unselected blocks on
    // either side must stay.
    for (size_t k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ(moved[k], before[k] + (k >= 4 && k < 8 ? 1.0f : 0.0f)) << k;

    // A run of selected blocks moves together: the last of the run meets the chore's end.
    block(2).mbSelected = d_bool(true);
    // The gap between the two selected blocks does not limit them. Upwards the block ending at 12
    // has just under 8 left to the chore's end at 20; downwards the block starting at 6 is held by
    // the one ending at 2.
    EXPECT_FLOAT_EQ(walk->ClampMoveSelectedBlocks(30.0f), 20.0f - 12.0f - 0.000001f);
    EXPECT_FLOAT_EQ(walk->ClampMoveSelectedBlocks(-30.0f), 2.0f + 1.0f / 60.0f - 6.0f + 0.000001f);
    block(2).mbSelected = d_bool(false);

    // Trimming the start keeps the end and at least 0.75 of the block; scaling the end stops at the next block.
    EXPECT_FLOAT_EQ(walk->ClampTrimSelectedBlocksStart(5.0f), 2.0f - 0.75f);
    walk->TrimSelectedBlocksStart(0.5f);
    EXPECT_FLOAT_EQ(block(1).mStartTime, 6.5f);
    EXPECT_FLOAT_EQ(block(1).mEndTime, 8.0f);
    // The room from 8 to the next block at 10 is 2 less the gap, about 1.983. This limit has no
    // extra margin of 0.000001, unlike the ones for moving.
    EXPECT_FLOAT_EQ(walk->ClampTrimSelectedBlocksEnd(5.0f), 10.0f - 1.0f / 60.0f - 8.0f);
    walk->ScaleSelectedBlocksEnd(1.0f);
    EXPECT_FLOAT_EQ(block(1).mEndTime, 9.0f);
    walk->TrimSelectedBlocksEnd(-0.5f);
    EXPECT_FLOAT_EQ(block(1).mEndTime, 8.5f);
    // A negative offset moves the start earlier, from 6.5 back to 6.0, and the end stays at 8.5.
    walk->ScaleSelectedBlocksStart(-0.5f);
    EXPECT_FLOAT_EQ(block(1).mStartTime, 6.0f);
    EXPECT_EQ(contribution().size(), 12u) << "edits move keys, they add none";
    EXPECT_FLOAT_EQ(block(0).mEndTime, 2.0f);
    EXPECT_FLOAT_EQ(block(2).mStartTime, 10.0f);
}

TEST_F(ChoreEditingTest, AutomaticLengthAndInsertedTime) {
    Chore chore;
    ChoreResource *a = chore.GetResource(chore.AddResource("a.anm"));
    ChoreResource *b = chore.GetResource(chore.AddResource("b.anm"));
    // A negative length asks for the end of the last block. Without blocks that is 0.
    chore.SetLength(-1.0f);
    EXPECT_EQ(chore.mLength, 0.0f);
    // Set before AddBlock, which takes the new block's length from it. The blocks run from 2 to
    // 3.5 and from 7 to 7.25, so the automatic length becomes 7.25.
    a->mResLength = 1.5f;
    a->AddBlock(2.0f, 0.25f);
    b->mResLength = 0.25f;
    b->AddBlock(7.0f, 0.25f);
    chore.SetLength(-1.0f);
    EXPECT_FLOAT_EQ(chore.mLength, 7.25f);
    // A negative amount takes time out: blocks and chore length all move down by 2, which brings
    // the first block exactly to 0.
    chore.InsertTime(-2.0f);
    EXPECT_FLOAT_EQ(chore.mLength, 5.25f);
    EXPECT_FLOAT_EQ(a->mBlocks.mpStorage[0].mStartTime, 0.0f);
    EXPECT_FLOAT_EQ(b->mBlocks.mpStorage[0].mEndTime, 5.25f);
}

TEST_F(ChoreEditingTest, TheAgentResourceIsMadeOnceAndRenamedWithItsAgent) {
    Chore chore;
    ChoreAgent *agent = chore.GetAgent(chore.AddAgent("Hero", {}));
    // With false the call only looks and gives null. With true it makes the resource on the first
    // call and returns that same one later, so the chore's resource count stays at 1.
    EXPECT_EQ(agent->GetAgentResource(false), nullptr);
    ChoreResource *own = agent->GetAgentResource(true);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->mbIsAgentResource);
    EXPECT_EQ(agent->GetAgentResource(true), own);
    EXPECT_EQ(chore.GetNumResources(), 1);
    agent->SetAgentName("Heroine");
    EXPECT_EQ(own->mResName, "Heroine");
    EXPECT_EQ(agent->GetAgentResource(false), own);
    EXPECT_FALSE(agent->mAttachment.mbDoAttach);
    EXPECT_TRUE(agent->mAttachment.mbAttachPreserveWorldPos);
    EXPECT_FALSE(agent->mAttachment.mbLeaveAttachedWhenComplete);
}

TEST_F(ChoreEditingTest, BlockRecordsAreSortedByStartAndPerAgent) {
    Chore chore;
    ChoreResource *a = chore.GetResource(chore.AddResource("a.anm"));
    ChoreResource *b = chore.GetResource(chore.AddResource("b.wav"));
    a->AddBlock(4.0f, 0.25f);
    b->AddBlock(1.0f, 0.25f);
    ChoreAgent *hero = chore.GetAgent(chore.AddAgent("Hero", {}));
    ChoreAgent *cup = chore.GetAgent(chore.AddAgent("Cup", {}));
    hero->AddResource(0);
    hero->AddResource(1);
    cup->AddResource(0);
    std::vector<Chore::BlockRecord> records;
    // Empty filters let everything through. There is one record per block and listing agent: the
    // block at 4 counts for Hero and for Cup, the one at 1 for Hero, three in all with the
    // earliest first.
    chore.GetBlockRecords(records, "", "");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].mpResource, b);
    records.clear();
    // Agent name and file extension both match without regard to case. The .wav resource and Cup's
    // record fall out, which leaves one.
    chore.GetBlockRecords(records, "hero", "ANM");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mAgentName, "Hero");
}

} // namespace

namespace {

class PaletteGestureTest : public ChoreEditingTest {
protected:
    void SetUp() override {
        ChoreEditingTest::SetUp();
        Random::SetSource(&ZeroDraw);
    }
    void TearDown() override {
        // The source is set through a static call and would otherwise outlast the test, so it is
        // reset before the base class tears down.
        Random::SetSource(nullptr);
        ChoreEditingTest::TearDown();
    }
};

TEST_F(PaletteGestureTest, GesturesFillTheRangesWithoutChangingThePalette) {
    CacheAnimation("nod.anm", 1.0f);
    ActingPalette palette;
    palette.mPriority = 40;
    palette.mTimeBetweenActions = TRange<float>(1.0f, 1.0f);
    // This animation is not in the cache. The fill must pass it over without making a resource for
    // it.
    palette.mAnimsOrChores.Push_Back().SetFromName("missing.anm");
    palette.mAnimsOrChores.Push_Back().SetFromName("nod.anm");
    DCArray<TRange<float>> ranges;
    ranges.Push_Back(TRange<float>(0.0f, 10.0f));
    Chore chore;
    chore.mLength = 10.0f;
    ChoreAgent *hero = chore.GetAgent(chore.AddAgent("Hero", {}));
    // Each gesture lasts 1 and is followed by a pause of 1, so starts are 2 apart. All five go
    // into one resource as blocks, and it takes its priority from the palette.
    chore.AddPaletteGestures(hero, palette, ranges, TRange<float>(0.0f, 0.0f));

    ASSERT_EQ(chore.GetNumResources(), 1);
    ChoreResource *nod = chore.GetResource(0);
    EXPECT_EQ(nod->mResName, "nod.anm");
    EXPECT_EQ(nod->mAAStatus, ChoreResource::eAAStatus_Generated);
    EXPECT_EQ(nod->mPriority, 40);
    ASSERT_EQ(nod->mBlocks.mSize, 5); // at 0, 2, 4, 6 and 8: one more would end at 11
    EXPECT_FLOAT_EQ(nod->mBlocks.mpStorage[4].mStartTime, 8.0f);
    EXPECT_EQ(Ids(hero), (std::vector<int32_t>{0}));
    // The gesture that loads nothing still names its own animation.
    EXPECT_EQ(palette.mAnimsOrChores.mpStorage[0].mhAnim.GetObjectName(), "missing.anm");
}

TEST_F(PaletteGestureTest, AGestureThatDoesNotAdvanceEndsTheFill) {
    CacheAnimation("still.anm", 0.0f);
    ActingPalette palette;
    palette.mTimeBetweenActions = TRange<float>(0.0f, 0.0f);
    palette.mAnimsOrChores.Push_Back().SetFromName("still.anm");
    DCArray<TRange<float>> ranges;
    ranges.Push_Back(TRange<float>(0.0f, 5.0f));
    Chore chore;
    ChoreAgent *hero = chore.GetAgent(chore.AddAgent("Hero", {}));
    // Length and pause are both 0, so the next start would equal the last one and never reach the
    // end of the range at 5. The fill has to stop after one block instead of looping for good.
    chore.AddPaletteGestures(hero, palette, ranges, TRange<float>(0.0f, 0.0f));
    ASSERT_EQ(chore.GetNumResources(), 1);
    EXPECT_EQ(chore.GetResource(0)->mBlocks.mSize, 1);
}

TEST_F(ChoreEditingTest, StyleGuideReferencesLiveInTheEditorProperties) {
    Describe<Map<String, StyleGuideRef>>();
    Chore chore;
    chore.AddAgent("Hero", {});
    EXPECT_FALSE(chore.HasStyleGuideRefs());
    // The first call creates the map, and later calls return the same one. Before that the chore
    // reports no references.
    Map<String, StyleGuideRef> *refs = chore.GetStyleGuideRefs();
    ASSERT_NE(refs, nullptr);
    (*refs)["hero"].mPaletteClassIndex = 2;
    (*refs)["Ghost"];
    EXPECT_TRUE(chore.HasStyleGuideRefs());
    EXPECT_EQ(chore.GetStyleGuideRefs(), refs);
    DCArray<Ptr<ChoreAgent>> agents;
    // "hero" finds the agent "Hero" despite the case; "Ghost" has no agent in the chore and is
    // left out of the result.
    chore.GetStyleGuideRefAgents(agents);
    ASSERT_EQ(agents.mSize, 1);
    EXPECT_EQ(agents.mpStorage[0]->mAgentName, "Hero");
}

} // namespace
