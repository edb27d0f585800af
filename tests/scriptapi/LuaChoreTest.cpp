// The chore functions: playing with priorities and remapped agents, waiting, the queries, and the
// editing of a cached chore (agents, resources, blocks, length, time, nested chores, attachments,
// blocking animations) and its automatic acting.
#include <algorithm>
#include <string>
#include <vector>

#include "animation/KeyframedValue.h"
#include "animation/StyleGuide.h"
#include "animation/StyleGuideRef.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "core/Random.h"
#include "chore/ChoreInst.h"
#include "script/LuaCallFrame.h"
#include "tests/scriptapi/MediaTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Results = std::vector<std::string>;

// The chore names the agents "A" and "Other", while the live agents are "A" and "B". So "A" plays
// straight away, "B" is free as the target of a remapping, and "Other" has nobody to move unless a
// test remaps it. Several tests below count on exactly this mismatch.
class LuaChoreTest : public MediaTest {
protected:
    LuaChoreTest() {
        auto *nod = new Animation();
        nod->mName = "nod.anm";
        // The 2 seconds reappear throughout the expected values: as the chore's length, as the
        // time a waiting thread sleeps, and as the end of a block added without one.
        nod->mLength = 2.0f;
        Cache("nod.anm", nod);
        mChore = MakeChore("talk.chore", {"A", "Other"});
        mA = Agent::Create("A", nullptr);
        mB = Agent::Create("B", nullptr);
    }
    ~LuaChoreTest() override {
        // Playback ends before the agents go, so no controller is left running for an agent that
        // has been destroyed.
        PlaybackController::KillAll();
        Agent::Destroy(mA);
        Agent::Destroy(mB);
    }

    // A cached chore whose agents each use one resource of the nod, in a block at 0.
    Chore *MakeChore(const char *name, const std::vector<const char *> &agents) {
        auto *chore = Cache(name, new Chore());
        chore->mName = name;
        for (const char *agent : agents) {
            // A resource is added per agent, not shared, so the ids follow the agent order: in
            // "talk.chore", 0 belongs to "A" and 1 to "Other". The tests use these numbers
            // directly.
            const int32_t id = chore->AddResource("nod.anm");
            chore->GetResource(id)->AddBlock(0.0f, 0.0f);
            chore->GetAgent(chore->AddAgent(agent, {}))->AddResource(id);
        }
        // A negative length means "as long as the blocks": with the nod's block from 0 to 2 the
        // chore becomes 2 seconds long. It has to come after the blocks are added.
        chore->SetLength(-1.0f);
        return chore;
    }
    static PlaybackController *Newest() { return PlaybackController::GetList().mpTail; }
    // New instances join the list at its tail, so right after a ChorePlay the tail is the one that
    // call made.
    static ChoreInst *NewestInstance() { return ChoreInst::GetList().mpTail; }

    Chore *mChore = nullptr;
    Ptr<Agent> mA;
    Ptr<Agent> mB;
};

TEST_F(LuaChoreTest, PlayTakesPriorityAndRemapsAgents) {
    // With no priority given, the controller gets 100 and plays once, without looping.
    EXPECT_EQ(Run("c = ChorePlay('talk') return ControllerIsPlaying(c), ControllerGetLength(c)"),
              (Results{"true", "2"}));
    PlaybackController *controller = NewestInstance()->mpController;
    EXPECT_EQ(controller->mPriority, 100);
    EXPECT_EQ(controller->mName, "talk.chore");
    EXPECT_FALSE(controller->mFlags.mFlags & PlaybackController::kLooping);
    EXPECT_NE(NewestInstance()->FindAgentInst("A"), nullptr);

    // A fractional priority is cut toward zero, not rounded: 50.9 gives 50, and below, -3.7 gives
    // -3 where rounding down would give -4.
    Run("ChorePlay('talk', 50.9)");
    EXPECT_EQ(NewestInstance()->mpController->mPriority, 50);
    Run("ChorePlay('talk', -3.7)");
    EXPECT_EQ(NewestInstance()->mpController->mPriority, -3);

    // Chore agent A plays on live agent B; the odd trailing name is ignored, and a pair whose
    // first name differs in case remaps nothing.
    EXPECT_EQ(Run("return ChorePlay('talk', 100, 'A', 'B', 'C') ~= nil"), Results{"true"});
    // The instance files its agents under the live name after remapping, so "B" is found and the
    // chore's own name "A" is not.
    EXPECT_NE(NewestInstance()->FindAgentInst("B"), nullptr);
    EXPECT_EQ(NewestInstance()->FindAgentInst("A"), nullptr);
    Run("ChorePlay('talk', 100, 'a', 'B')");
    EXPECT_NE(NewestInstance()->FindAgentInst("A"), nullptr);

    // Nothing plays for a missing chore or a priority no integer holds.
    ChoreInst *last = NewestInstance();
    // Empties the channel, so the count below covers only the next script. Of its three failing
    // calls, two leave a line there, though each one returns nil.
    Take("ScriptError");
    EXPECT_EQ(Run("return ChorePlay('missing'), ChorePlay('talk', 1e10), ChorePlay('talk', 0/0)"),
              (Results{"nil", "nil", "nil"}));
    EXPECT_EQ(Take("ScriptError").size(), 2u);
    // The tail is still the instance noted before, which shows that none of the three calls
    // created one.
    EXPECT_EQ(NewestInstance(), last);
}

TEST_F(LuaChoreTest, PlayAndWaitResumesWhenTheChoreCompletes) {
    // Each step writes to done after its wait, so the global shows how far the thread has come.
    Run("done = '' function f() ChorePlayAndWait('missing') done = 'a' ChorePlayAndWait('talk') done = 'b' end");
    Run("ThreadStart(f)");
    // A missing chore causes no wait: the thread has already passed it within ThreadStart and now
    // sleeps on "talk".
    EXPECT_EQ(Run("return done"), Results{"a"});
    // After 0.1 and 1.0 the chore stands at 1.1 of its 2 seconds, so done must still be "a".
    Frame(0.1f);
    Frame(1.0f);
    EXPECT_EQ(Run("return done"), Results{"a"});
    // This frame takes the time to 2.6, past the end. The short frame after it gives the thread a
    // turn to resume before done is read.
    Frame(1.5f);
    Frame(0.1f);
    EXPECT_EQ(Run("return done"), Results{"b"});
}

// A chore played for agents that do not exist (after the remapping) moves nobody there: the
// warning names the chore, the agents and the function with the script's line, once a place.
TEST_F(LuaChoreTest, AChorePlayedForAnAgentThatDoesNotExistIsNamedOnceAPlace) {
    MakeChore("gone.chore", {"Gone"});
    struct Case {
        const char *script;
        std::vector<std::string> warnings;
    };
    // A remapped agent is named by its live target with the chore's own name in brackets. The loop
    // plays three times from one line yet expects a single warning, and the last case maps "Other"
    // to "B" so that nobody is missing.
    const Case cases[] = {
        {"ChorePlay('talk')",
         {"WARNING [Script] ChorePlay (case.lua:1): argument 1 plays \"talk.chore\" for the agent \"Other\", "
          "which does not exist: the chore plays without it"}},
        {"ChorePlay('talk', 100, 'A', 'Nobody')",
         {"WARNING [Script] ChorePlay (case.lua:1): argument 1 plays \"talk.chore\" for the agents "
          "\"Nobody\" (for its agent \"A\"), \"Other\", which do not exist: the chore plays without them"}},
        {"for i = 1, 3 do\nChorePlay('gone')\nend",
         {"WARNING [Script] ChorePlay (case.lua:2): argument 1 plays \"gone.chore\" for the agent \"Gone\", "
          "which does not exist: the chore plays without it"}},
        {"ThreadStart(function()\nChorePlayAndWait('gone')\nend)",
         {"WARNING [Script] ChorePlayAndWait (case.lua:2): argument 1 plays \"gone.chore\" for the agent "
          "\"Gone\", which does not exist: the chore plays without it"}},
        // Every agent there.
        {"ChorePlay('talk', 100, 'Other', 'B')", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // The first two cases both warn from case.lua:1. Ending the run between cases lets the
        // same place warn again; otherwise the second would count as already reported.
        LuaCallFrame::EndRun();
        // The script goes through a file because the warning quotes a file name and line, which
        // the expected texts spell out.
        ScratchFolder::Write("case.lua", std::string(c.script) + "\n");
        LogCapture log;
        Run("dofile('case.lua')");
        // The whole list is compared, so a surplus line fails as well, and the case with every
        // agent present must stay silent.
        EXPECT_EQ(log.Lines(), c.warnings);
    }
    LuaCallFrame::EndRun();
}

TEST_F(LuaChoreTest, Queries) {
    mChore->GetResource(1)->SetPriority(7);
    // The resource index is cut to an integer, so 1.9 reads resource 1 and its priority 7. Index 2
    // is past the two resources and answers 0, as does the length of a missing chore.
    EXPECT_EQ(Run("return ChoreGetLength('talk'), ChoreGetLength('missing'), ChoreGetResourcePriority('talk', 1.9), "
                  "ChoreGetResourcePriority('talk', 2)"),
              (Results{"2", "0", "7", "0"}));
    // These are two functions whose names differ by one letter. ChoreExistsResource looks through
    // the whole chore and ignores letter case. ChoreExistResource asks about one agent, whose name
    // may differ in case, while the resource name must match exactly.
    EXPECT_EQ(Run("return ChoreExistsResource('talk', 'NOD.anm'), ChoreExistsResource('talk'), "
                  "ChoreExistResource('talk', 'a', 'nod.anm'), ChoreExistResource('talk', 'A', 'NOD.anm')"),
              (Results{"true", "false", "true", "false"}));
}

TEST_F(LuaChoreTest, AgentsAndResources) {
    Take("ScriptError");
    // Agent names are compared without regard to case, so "a" collides with "A" and is refused.
    EXPECT_EQ(Run("return ChoreAddAgent('talk', 'a'), ChoreAddAgent('talk', 'New', 'x.prop', 'y.prop')"),
              (Results{"false", "true"}));
    EXPECT_TRUE(Contains(Take("ScriptError"), "(ChoreAddAgent)Agent \"a\" already exists!"));
    EXPECT_EQ(mChore->GetAgent(mChore->GetNumAgents() - 1)->mAgentName, "New");

    // Adding the same file twice makes two resources, ids 2 and 3, instead of reusing the first.
    // An unknown agent yields -1.
    EXPECT_EQ(Run("return ChoreAddResource('talk', 'New', 'nod.anm'), ChoreAddResource('talk', 'New', 'nod.anm'), "
                  "ChoreAddResource('talk', 'Nobody', 'nod.anm')"),
              (Results{"2", "3", "-1"}));
    // Removing resource 2 from its only user renumbers the later one.
    EXPECT_EQ(Run("return ChoreRemoveResource('talk', 'New', 2), ChoreRemoveResource('talk', 'Nobody', 0)"),
              (Results{"true", "false"}));
    // Four resources less one leaves ids 0 to 2, so the entry of "New" that read 3 must now read
    // 2. A stale id would point past the end.
    EXPECT_EQ(mChore->GetNumResources(), 3);
    EXPECT_EQ(mChore->GetAgent(2)->mResources.mpStorage[0], 2);

    // A rename answers true and takes the agent's own resource along.
    mChore->GetAgent(0)->GetAgentResource(true);
    EXPECT_EQ(Run("return ChoreRenameAgent('talk', 'A', 'Hero'), ChoreRenameAgent('talk', 'Nobody', 'X')"),
              (Results{"true", "false"}));
    // The agent's own resource is found by the agent's name, so it has to follow the rename.
    EXPECT_GE(mChore->FindResource("Hero"), 0);
    EXPECT_EQ(Run("return ChoreRemoveAgent('talk', 'new'), ChoreRemoveAgent('talk', 'new')"),
              (Results{"true", "false"}));

    // The group weights lie on either side of a cut-off: 0.01 is stored, while 0.005 counts as
    // none and leaves the second resource's map empty.
    Run("ChoreSetResourceGroup('talk', 0, 'face', 0.01) ChoreSetResourceGroup('talk', 1, 'face', 0.005) "
        "ChoreSetResourcePriority('talk', 0, 4.8) ChoreEnableResource('talk', 0, 0) "
        "ChoreSetResourceFilterMoverData('talk', 0, true) ChoreSetResourceNoPose('talk', 0, true)");
    ChoreResource *first = mChore->GetResource(0);
    EXPECT_EQ(first->mResourceGroupInclude.size(), 1u);
    EXPECT_TRUE(mChore->GetResource(1)->mResourceGroupInclude.empty());
    EXPECT_EQ(first->mPriority, 4);
    // The script passed 0 to enable it, and in Lua 0 is true; only nil and false would be false.
    EXPECT_TRUE(first->mbEnabled);
    EXPECT_TRUE(first->mFlags.mFlags & ChoreResource::kFilterMoverData);
    EXPECT_TRUE(first->mbNoPose);
    EXPECT_EQ(Run("return ChoreSetResourcePriority('talk', 9, 1)"), Results{"false"});
}

TEST_F(LuaChoreTest, BlocksLengthAndTime) {
    ChoreResource *resource = mChore->GetResource(0);
    // A block cut below half a second by the block after it is refused, and answered so.
    Run("ChoreRemoveBlock('talk', 0, 1)");
    // The last argument of ChoreRemoveBlock is a time, not an index: 1 falls inside the block from
    // 0 to 2, which is removed.
    EXPECT_EQ(resource->mBlocks.mSize, 0);
    // The first block starts at 1 and, with an end of 0, runs for the nod's 2 seconds. One at 0.7
    // would have only 0.3 seconds before it, so it is refused. The last two calls name a resource
    // and a chore that do not exist.
    EXPECT_EQ(Run("return ChoreAddBlock('talk', 0, 1, 0), ChoreAddBlock('talk', 0, 0.7), "
                  "ChoreAddBlock('talk', 5, 0), ChoreAddBlock('missing', 0, 0)"),
              (Results{"true", "false", "false", "false"}));
    EXPECT_EQ(resource->mBlocks.mSize, 1);
    // Time 50 hits no block, yet the answer is true and the block stays. The length then follows
    // from it: 1 + 2 = 3.
    EXPECT_EQ(Run("return ChoreRemoveBlock('talk', 0, 50), ChoreSetLength('talk', -1)"), (Results{"true", "true"}));
    EXPECT_FLOAT_EQ(mChore->mLength, 3.0f);
    // Two seconds go in ahead of the block, so its start moves from 1 to 3 and the chore grows
    // from 3 to 5.
    Run("ChoreInsertTime('talk', 2)");
    EXPECT_FLOAT_EQ(resource->mBlocks.mpStorage[0].mStartTime, 3.0f);
    EXPECT_FLOAT_EQ(mChore->mLength, 5.0f);
    // A positive length is taken as given, even though 2.5 ends the chore before its block starts
    // at 3.
    Run("ChoreSetLength('talk', 2.5)");
    EXPECT_FLOAT_EQ(mChore->mLength, 2.5f);
}

TEST_F(LuaChoreTest, NestedChoresRefuseLoops) {
    // Its agents are ones "talk.chore" lacks, so finding "Extra" there afterwards shows that
    // nesting brings the inner chore's agents along.
    Chore *inner = MakeChore("inner.chore", {"B", "Extra"});
    Run("ChoreAddChore('talk', 'inner', 1)");
    const int32_t id = mChore->FindResource("inner.chore");
    ASSERT_GE(id, 0);
    EXPECT_TRUE(mChore->GetAgent(mChore->FindAgent("extra"))->HasResource(id));
    EXPECT_EQ(mChore->GetResource(id)->mBlocks.mSize, 1);
    const int32_t count = mChore->GetNumResources();
    // The nested chore is recognised in any letter case, so adding it again makes no second
    // resource.
    Run("ChoreAddChore('talk', 'INNER', 3)");
    EXPECT_EQ(mChore->GetNumResources(), count);

    // Into itself, or into a chore it holds: refused.
    Take("ScriptError");
    // "talk" already holds "inner", so putting "talk" into "inner" would close a circle just as
    // putting it into itself would. Each attempt leaves one error and changes neither chore.
    Run("ChoreAddChore('talk', 'talk', 0) ChoreAddChore('inner', 'talk', 0)");
    EXPECT_EQ(Take("ScriptError").size(), 2u);
    EXPECT_EQ(mChore->GetNumResources(), count);
    EXPECT_LT(inner->FindResource("talk.chore"), 0);
}

TEST_F(LuaChoreTest, AttachmentsAndBlockingAnimations) {
    Run("ChoreSetAttachmentPosition('talk', 'a', 1, 2, 3) ChoreSetAttachmentQuaternion('talk', 'A', 0, 0, 0, 2)");
    ChoreAgent::Attachment &attachment = mChore->GetAgent(0)->mAttachment;
    EXPECT_FALSE(attachment.mbDoAttach);
    EXPECT_EQ(attachment.mAttachPos.y, 2.0f);
    // The quaternion given as (0, 0, 0, 2) is stored at unit length, so w becomes 1.
    EXPECT_EQ(attachment.mAttachQuat.w, 1.0f);
    // Naming an agent is what turns the attachment on; the position and rotation set earlier did
    // not, and an empty node name does no harm. The 0 for leaving it attached is again true in
    // Lua.
    Run("ChoreSetAttachmentAgent('talk', 'A', 'B', '') ChoreSetAttachmentLeaveAttached('talk', 'A', 0)");
    EXPECT_TRUE(attachment.mbDoAttach);
    EXPECT_TRUE(attachment.mbLeaveAttachedWhenComplete);
    // An empty agent name switches the attachment off, even with a node given.
    Run("ChoreSetAttachmentAgent('talk', 'A', '', 'node')");
    EXPECT_FALSE(attachment.mbDoAttach);

    // An agent takes one blocking animation at a time: the second call answers false and adds
    // nothing.
    EXPECT_EQ(Run("return ChoreAddBlockingAnim('talk', 'A'), ChoreAddBlockingAnim('talk', 'A'), "
                  "ChoreAddBlockingAnim('talk', 'Nobody')"),
              (Results{"true", "false", "false"}));
    ChoreResource *own = mChore->GetAgent(0)->GetAgentResource(false);
    ASSERT_NE(own, nullptr);
    // One blocking animation consists of two values in the agent's own resource, and removing it
    // below must take out both.
    EXPECT_EQ(own->mControlAnimation.mValues.mSize, 2);
    EXPECT_EQ(own->mControlAnimation.mValues.mpStorage[0]->mFlags,
              AnimationValueInterfaceBase::kNeverOptimized | AnimationValueInterfaceBase::kMoverValue);
    Run("ChoreRemoveBlockingAnim('talk', 'A')");
    EXPECT_EQ(own->mControlAnimation.mValues.mSize, 0);
}

// Automatic acting from a script: every agent of the chore's style-guide references gets its acting,
// a later run replaces what the earlier one generated, and the chore's length follows the blocks.
TEST_F(LuaChoreTest, AutoActGeneratesActingForEveryAgentAndAnotherRunReplacesIt) {
    // Every random draw takes its range's minimum, so each run times the looks alike.
    struct ZeroDraws {
        // The source is global to the program, so the destructor puts the default back even if an
        // assertion leaves the test early.
        ZeroDraws() { Random::SetSource([]() -> int32_t { return 0; }); }
        ~ZeroDraws() { Random::SetSource(nullptr); }
    } zeroDraws;
    // The guide is left empty, which is why the run reports a missing palette class for both
    // agents.
    Cache("acting.style", new StyleGuide);
    Chore *chore = Cache("acting.chore", new Chore());
    // The chore holds a handle on the style guide: it leaves the caches before they go.
    struct Uncache {
        ObjCacheMgr &manager;
        ~Uncache() { manager.RemoveCachedObject("acting.chore"); }
    } uncache{mManager};
    chore->mName = "acting.chore";
    float start = 1.0f;
    for (const char *agent : {"alice", "bob"}) {
        const int32_t id = chore->AddResource((std::string(agent) + "_line.langres").c_str());
        // The length is set by hand because the test caches nothing under the line's name.
        chore->GetResource(id)->mResLength = 2.0f;
        chore->GetResource(id)->AddBlock(start, 0.25f);
        chore->GetAgent(chore->AddAgent(agent, {}))->AddResource(id);
        (*chore->GetStyleGuideRefs())[String(agent)].mhStyleGuide = Handle<StyleGuide>(String("acting.style"));
        start += 3.0f;
    }
    // A fixed length that the generated blocks will not match, so the later check can tell that
    // the run replaced it.
    chore->SetLength(20.0f);
    // The generated resources of each agent.
    const auto generated = [chore](const char *agent) {
        // Only resources marked as generated are collected, which leaves out the spoken lines the
        // test added itself.
        std::vector<ChoreResource *> found;
        const ChoreAgent *owner = chore->GetAgent(chore->FindAgent(agent));
        for (int32_t id = 0; id < chore->GetNumResources(); ++id)
            if (owner->HasResource(id) && chore->GetResource(id)->mAAStatus == ChoreResource::eAAStatus_Generated)
                found.push_back(chore->GetResource(id));
        return found;
    };
    const auto lastBlockEnd = [chore] {
        float end = 0.0f;
        for (int32_t id = 0; id < chore->GetNumResources(); ++id)
            for (int32_t b = 0; b < chore->GetResource(id)->mBlocks.mSize; ++b)
                end = std::max(end, chore->GetResource(id)->mBlocks.mpStorage[b].mEndTime);
        return end;
    };

    Take(nullptr);
    Run("ChoreAutoAct('acting')");
    const std::vector<std::string> lines = Take(nullptr);
    EXPECT_TRUE(Contains(lines, "style guide reference provided for agent \"alice\" with no palette class"));
    EXPECT_TRUE(Contains(lines, "style guide reference provided for agent \"bob\" with no palette class"));
    const std::vector<ChoreResource *> alice = generated("alice");
    EXPECT_FALSE(alice.empty()) << "alice looks at bob";
    EXPECT_FALSE(generated("bob").empty()) << "bob looks at alice";
    const int32_t total = chore->GetNumResources();
    // The sum also shows that no generated resource is shared by both agents and that nothing else
    // was added.
    EXPECT_EQ(total, 2 + static_cast<int32_t>(alice.size() + generated("bob").size())) << "the lines stay";
    EXPECT_NE(chore->mLength, 20.0f);
    EXPECT_FLOAT_EQ(chore->mLength, lastBlockEnd()) << "the length follows the blocks";

    Run("ChoreAutoAct('acting')");
    // Equal counts prove replacement only because the draws are fixed; with real random numbers
    // two runs could generate different amounts.
    EXPECT_EQ(chore->GetNumResources(), total) << "the earlier run's resources are replaced, not added to";

    // One agent by name in any letter case: the other's generated resources stay the same objects.
    const std::vector<ChoreResource *> aliceBefore = generated("alice");
    Run("ChoreAutoActAgent('acting', 'BOB')");
    EXPECT_EQ(generated("alice"), aliceBefore);
    EXPECT_EQ(chore->GetNumResources(), total);
    Take(nullptr);
    Run("ChoreAutoActAgent('acting', 'Nobody') ChoreAutoAct('missing')");
    EXPECT_TRUE(Take(nullptr).empty()) << "no agent or no chore: nothing runs";
    EXPECT_EQ(generated("alice"), aliceBefore);

    Take("ScriptError");
    Run("ChoreAutoAct('acting', 'alice')");
    // The surplus argument is refused before any acting runs, so alice keeps the very same
    // resources.
    EXPECT_TRUE(Contains(Take("ScriptError"), "(ChoreAutoAct)Expected 1 arguments, but received 2 arguments"));
    EXPECT_EQ(generated("alice"), aliceBefore);
}

} // namespace
