#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/ActingPalette.h"
#include "animation/ActingPaletteClass.h"
#include "animation/Procedural_LookAt.h"
#include "animation/StyleGuide.h"
#include "animation/StyleGuideRef.h"
#include "core/Random.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/LanguageResource.h"
#include "tests/chore/ChoreTestSupport.h"

namespace {

class AutoActingTest : public ChoreFixture {
protected:
    void SetUp() override {
        ChoreFixture::SetUp();
        Random::SetSource(&ZeroDraw);
        mpGuide = new StyleGuide; // the cache owns it
        mManager.AddCachedObject("acting.style", mpGuide, Describe<StyleGuide>());
        mChore.mName = "talk.chore";
    }
    void TearDown() override {
        Random::SetSource(nullptr);
        ChoreFixture::TearDown();
    }
    // An agent with a reference to the style guide.
    ChoreAgent *Actor(const char *name) {
        ChoreAgent *agent = mChore.GetAgent(mChore.AddAgent(name, {}));
        (*mChore.GetStyleGuideRefs())[String(name)].mhStyleGuide = Handle<StyleGuide>(String("acting.style"));
        return agent;
    }
    // A line of the agent from start to end.
    void Line(ChoreAgent *agent, const char *name, float start, float end) {
        const int32_t id = mChore.AddResource(name);
        ChoreResource *line = mChore.GetResource(id);
        line->mResLength = end - start;
        line->AddBlock(start, 0.25f);
        agent->AddResource(id);
    }
    struct Look {
        std::string mTarget;
        float mStart;
        float mEnd;
        int32_t mPriority;
    };
    // The generated look-ats of the agent, in resource order.
    std::vector<Look> LooksOf(const char *agentName) {
        std::vector<Look> looks;
        const ChoreAgent *agent = mChore.GetAgent(mChore.FindAgent(agentName));
        for (int32_t id = 0; id < mChore.GetNumResources(); ++id) {
            ChoreResource *resource = mChore.GetResource(id);
            MetaClassDescription *objectClass = nullptr;
            if (!agent->HasResource(id) || !resource->GetObject(&objectClass) ||
                objectClass != Describe<Procedural_LookAt>())
                continue;
            EXPECT_EQ(resource->mAAStatus, ChoreResource::eAAStatus_Generated);
            EXPECT_EQ(*resource->mResourceProperties.GetKeyValue<String>(Procedural_LookAt::kTargetNodeKey, false),
                      "head");
            EXPECT_EQ(resource->mBlocks.mSize, 1);
            looks.push_back({resource->mResourceProperties.GetKeyValue<String>(Procedural_LookAt::kTargetAgentKey,
                                                                               false)->c_str(),
                             resource->mBlocks.mpStorage[0].mStartTime, resource->mBlocks.mpStorage[0].mEndTime,
                             resource->mPriority});
        }
        return looks;
    }
    static void ExpectLooks(const std::vector<Look> &actual, const std::vector<Look> &expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].mTarget, expected[i].mTarget) << i;
            EXPECT_NEAR(actual[i].mStart, expected[i].mStart, 1e-5f) << i;
            EXPECT_NEAR(actual[i].mEnd, expected[i].mEnd, 1e-5f) << i;
            EXPECT_EQ(actual[i].mPriority, expected[i].mPriority) << i;
        }
    }

    StyleGuide *mpGuide = nullptr;
    Chore mChore;
};

TEST_F(AutoActingTest, LooksMergeAcrossShortGapsAndTheChoreRunsPastItsLastLine) {
    ChoreAgent *alice = Actor("alice");
    Actor("bob");
    Line(alice, "a1.langres", 1.0f, 3.0f);
    Line(alice, "a2.langres", 3.5f, 5.0f);
    mChore.mLength = 5.2f;
    mChore.GenerateLookAtRecords(String());
    // A first line looks at the other agent; the second line's look at bob starts 0.1 s after the
    // first ends, so the two merge. Bob listens from 0.15 s into each line; his last look ends 0.2 s
    // after the last line.
    ExpectLooks(LooksOf("alice"), {{"bob", 1.0f, 5.0f, 10}});
    ExpectLooks(LooksOf("bob"), {{"alice", 1.15f, 5.2f, 10}});
    EXPECT_NEAR(mChore.mLength, 5.2f, 1e-5f);
}

TEST_F(AutoActingTest, TheChoreRunsPastItsLastLineBeforeTheLooksAreTimed) {
    ChoreAgent *alice = Actor("alice");
    Actor("bob");
    Line(alice, "a1.langres", 1.0f, 3.0f);
    Line(alice, "a2.langres", 4.9f, 5.0f);
    mChore.mLength = 5.0f;
    mChore.GenerateLookAtRecords(String());
    // Bob's look at the last line starts 0.15 s into it, past the chore's former end; 1.65 s after
    // his first look ended, so the two stay apart.
    ExpectLooks(LooksOf("bob"), {{"alice", 1.15f, 3.4f, 10}, {"alice", 5.05f, 5.2f, 15}});
    ExpectLooks(LooksOf("alice"), {{"bob", 1.0f, 3.4f, 10}, {"bob", 4.9f, 5.0f, 15}});
    EXPECT_NEAR(mChore.mLength, 5.2f, 1e-5f);
}

TEST_F(AutoActingTest, ALookAtAnotherAgentSoonAfterCrossFadesAndLaterLooksWin) {
    ChoreAgent *alice = Actor("alice");
    Actor("bob");
    ChoreAgent *carol = Actor("carol");
    Line(alice, "a1.langres", 1.0f, 2.0f);
    Line(carol, "c1.langres", 3.6f, 4.6f);
    Line(alice, "a2.langres", 8.0f, 9.0f);
    mChore.mLength = 9.2f;
    mChore.GenerateLookAtRecords(String());
    // Bob looks at alice until 2.4 and at carol from 3.75, 1.35 s later: the look at alice lasts
    // until 0.5 s after the look at carol begins. Carol's line ends 3.4 s before alice speaks again:
    // the look at carol keeps its own end.
    ExpectLooks(LooksOf("bob"), {{"alice", 1.15f, 4.25f, 10}, {"carol", 3.75f, 5.0f, 15}, {"alice", 8.15f, 9.2f, 20}});
    EXPECT_NEAR(mChore.mLength, 9.2f, 1e-5f);
    // Nobody spoke before alice's first line: with three agents, the pick of k = 0 is bob.
    EXPECT_EQ(LooksOf("alice").front().mTarget, "bob");
}

TEST_F(AutoActingTest, AReferenceWithoutAPaletteClassIsReportedAndAFilteredRunKeepsTheOthersResources) {
    ChoreAgent *alice = Actor("alice");
    ChoreAgent *bob = Actor("bob");
    Line(alice, "a1.langres", 1.0f, 3.0f);
    Line(bob, "b1.langres", 4.0f, 5.0f);
    mChore.mLength = 6.0f;
    mChore.AutoAct(String());
    EXPECT_TRUE(Logged("AutoActGestures error: style guide reference provided for agent \"alice\" with no palette class"));
    EXPECT_TRUE(Logged("AutoActGestures error: style guide reference provided for agent \"bob\" with no palette class"));
    const std::vector<Look> aliceLooks = LooksOf("alice");
    ASSERT_FALSE(aliceLooks.empty());
    std::vector<ChoreResource *> aliceResources;
    for (int32_t id = 0; id < mChore.GetNumResources(); ++id)
        if (alice->HasResource(id) && mChore.GetResource(id)->mAAStatus == ChoreResource::eAAStatus_Generated)
            aliceResources.push_back(mChore.GetResource(id));
    const int32_t total = mChore.GetNumResources();
    const size_t bobLooks = LooksOf("bob").size();

    mChore.AutoAct(String("BOB"));
    // Alice's generated resources are the same objects; bob's were made anew, as many as before.
    int32_t kept = 0;
    for (int32_t id = 0; id < mChore.GetNumResources(); ++id)
        for (ChoreResource *resource : aliceResources)
            kept += mChore.GetResource(id) == resource;
    EXPECT_EQ(kept, static_cast<int32_t>(aliceResources.size()));
    EXPECT_EQ(mChore.GetNumResources(), total);
    EXPECT_EQ(LooksOf("bob").size(), bobLooks);

    // An unfiltered removal takes every generated resource and leaves the lines.
    mChore.RemoveAutoActResources(String());
    EXPECT_EQ(mChore.GetNumResources(), 2);
}

TEST_F(AutoActingTest, OneAgentGetsNoLookAtsButItsGestures) {
    CacheAnimation("nod.anm", 0.5f);
    ActingPaletteClass &calm = mpGuide->mPaletteClasses.Push_Back();
    ActingPalette &talking = calm.mPalettes.Push_Back();
    talking.mTimeBetweenActions = TRange<float>(1.0f, 1.0f);
    talking.mAnimsOrChores.Push_Back().SetFromName("nod.anm");
    ActingPalette &listening = calm.mPalettes.Push_Back();
    listening.mActiveDuring.mVal = ActingPalette::EnumActiveDuring::eListening;
    listening.mAnimsOrChores.Push_Back().SetFromName("nod.anm");
    ChoreAgent *alice = Actor("alice");
    (*mChore.GetStyleGuideRefs())[String("alice")].SetPaletteClassIndex(0);
    Line(alice, "a1.langres", 1.0f, 3.0f);
    mChore.mLength = 4.0f;
    mChore.AutoAct(String());
    EXPECT_TRUE(LooksOf("alice").empty());
    // Talking from the line's start (the next nod would end with the line); listening in the
    // second before the line and in the one after it.
    const int32_t nod = mChore.FindResource("nod.anm");
    ASSERT_GE(nod, 0);
    std::vector<float> starts;
    for (int32_t b = 0; b < mChore.GetResource(nod)->mBlocks.mSize; ++b)
        starts.push_back(mChore.GetResource(nod)->mBlocks.mpStorage[b].mStartTime);
    EXPECT_EQ(starts, (std::vector<float>{0.0f, 1.0f, 3.0f}));
}

TEST_F(AutoActingTest, AlwaysPalettesCoverTheWholeChoreAndKeywordLinesTakeTheirOwnClass) {
    CacheAnimation("nod.anm", 0.5f);
    CacheAnimation("wave.anm", 0.5f);
    CacheAnimation("shrug.anm", 0.5f);
    // Lines are found through the loaded language databases, by the number of their name.
    auto *database = new LanguageDatabase(); // the cache owns it
    mManager.AddCachedObject("game.langdb", database, Describe<LanguageDatabase>());
    LanguageResource &said = database->mLanguageResources[1];
    said.SetId(1);
    said.mText = "Halt! Who goes there?";
    // The agent's own class: a nod always, a wave while talking.
    ActingPaletteClass &calm = mpGuide->mPaletteClasses.Push_Back();
    ActingPalette &always = calm.mPalettes.Push_Back();
    always.mActiveDuring.mVal = ActingPalette::EnumActiveDuring::eAlways;
    always.mTimeBetweenActions = TRange<float>(1.0f, 1.0f);
    always.mAnimsOrChores.Push_Back().SetFromName("nod.anm");
    ActingPalette &talking = calm.mPalettes.Push_Back();
    talking.mAnimsOrChores.Push_Back().SetFromName("wave.anm");
    // A class of its own for lines that say "halt", in any case.
    ActingPaletteClass &alarmed = mpGuide->mPaletteClasses.Push_Back();
    alarmed.mKeywords.Push_Back() = "HALT";
    ActingPalette &shrugs = alarmed.mPalettes.Push_Back();
    shrugs.mTimeBetweenActions = TRange<float>(0.2f, 0.2f);
    shrugs.mAnimsOrChores.Push_Back().SetFromName("shrug.anm");

    ChoreAgent *alice = Actor("alice");
    (*mChore.GetStyleGuideRefs())[String("alice")].SetPaletteClassIndex(0);
    Line(alice, "1.langres", 1.0f, 3.0f);
    mChore.mLength = 4.0f;
    mChore.AutoAct(String());

    const auto startsOf = [this](const char *name) {
        std::vector<float> starts;
        const int32_t id = mChore.FindResource(name);
        if (id >= 0)
            for (int32_t b = 0; b < mChore.GetResource(id)->mBlocks.mSize; ++b)
                starts.push_back(mChore.GetResource(id)->mBlocks.mpStorage[b].mStartTime);
        return starts;
    };
    // Always: from 0 to the chore's end, a nod and a second between.
    EXPECT_EQ(startsOf("nod.anm"), (std::vector<float>{0.0f, 1.5f, 3.0f}));
    // The keyword line: shrugs from its start while they end within it.
    const std::vector<float> shrugStarts = startsOf("shrug.anm");
    ASSERT_EQ(shrugStarts.size(), 3u);
    EXPECT_NEAR(shrugStarts[0], 1.0f, 1e-5f);
    EXPECT_NEAR(shrugStarts[1], 1.7f, 1e-5f);
    EXPECT_NEAR(shrugStarts[2], 2.4f, 1e-5f);
    // The line went to the keyword class: the own class's talking palette has no line left.
    EXPECT_TRUE(startsOf("wave.anm").empty());
    for (const char *name : {"nod.anm", "shrug.anm"}) {
        const int32_t id = mChore.FindResource(name);
        ASSERT_GE(id, 0) << name;
        EXPECT_EQ(mChore.GetResource(id)->mAAStatus, ChoreResource::eAAStatus_Generated) << name;
        EXPECT_TRUE(alice->HasResource(id)) << name;
    }
}

} // namespace
