// The agent lifetime, lookup and state functions, on scenes of the tests' own.
#include <cmath>
#include <string>
#include <vector>

#include "scene/Mover.h"
#include "scene/Node.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

class LuaAgentTest : public SceneTest {
protected:
    void SetUp() override {
        WriteSet("guy.prop", {});
        WriteScene("room.scene", {{"Guy", "guy.prop", Vector3(1.0f, 2.0f, 3.0f)}});
        // QueueOpen only queues the scene; the update opens it, and the agent can be found only
        // after that. If the assertion fails, the test body is not run.
        Scene::QueueOpen("room.scene", "");
        Scene::UpdateAll();
        ASSERT_TRUE(Agent::FindAgent("Guy"));
    }
    // The lines of "ScriptError" that contain the text.
    size_t Errors(const std::string &text) const {
        // A line counts once, however often it contains the text.
        size_t count = 0;
        for (const std::string &line : Lines("ScriptError"))
            count += line.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(LuaAgentTest, CreateReadsItsOptionalArgumentsOnlyForThreeToFive) {
    // Four arguments, so the rotation is read although the position is nil, which gives the
    // origin. With no scene named, the agent goes to the first active one.
    Run("AgentCreate('a', 'guy', nil, {x = 0, y = 90, z = 0})");
    Ptr<Agent> a = Agent::FindAgent("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetScene(), Scene::GetFirstActiveScene());
    const Transform &world = a->GetNode()->GetWorldTransform();
    EXPECT_EQ(world.mTrans.x, 0.0f);
    const Vector3 forward = Vector3(0.0f, 0.0f, 1.0f) * world.mRot;
    // A turn of 90 degrees about Y takes the forward axis from Z to X; the absolute value leaves
    // the direction of the turn open.
    EXPECT_NEAR(std::fabs(forward.x), 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);

    // A sixth argument makes the function pass over the optional ones: x stays 0 instead of 5, and
    // the unknown scene does no harm.
    Run("AgentCreate('b', 'guy', {x = 5, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'nowhere', 1)");
    ASSERT_TRUE(Agent::FindAgent("b"));
    EXPECT_EQ(Agent::FindAgent("b")->GetNode()->GetWorldTransform().mTrans.x, 0.0f);
    // Three arguments are in range, but a text is no position, so the agent starts at the origin.
    Run("AgentCreate('c', 'guy', 'text')");
    EXPECT_EQ(Agent::FindAgent("c")->GetNode()->GetWorldTransform().mTrans.x, 0.0f);

    EXPECT_EQ(Run("return AgentCreate('d')"), std::vector<std::string>{"nil"});
    EXPECT_EQ(Errors("(AgentCreate)Unable to create agent \"d\""), 1u);
}

TEST_F(LuaAgentTest, CreatingAnExistingNameGivesThatAgentAndLeavesItsRecord) {
    Ptr<Agent> guy = Agent::FindAgent("Guy");
    EXPECT_EQ(Run("return AgentGetName(AgentCreate('Guy', 'guy', {x = 9, y = 9, z = 9}))"),
              std::vector<std::string>{"Guy"});
    EXPECT_EQ(CountLines("An agent named \"Guy\" already exists!"), 1u);
    // Restoring shows what the scene's record holds. Had the second create overwritten it, the
    // agent would go to x = 9; it goes back to 1. Renaming an agent to its own name must not
    // disturb the record either.
    Run("AgentSetName('Guy', 'Guy') AgentRestore('Guy')");
    EXPECT_EQ(guy->GetNode()->GetWorldTransform().mTrans.x, 1.0f);
}

TEST_F(LuaAgentTest, RestoreInsertAndRestoreAllWorkOnTheScenesRecords) {
    WriteScene("hall.scene", {{"A", "guy.prop", Vector3(1, 0, 0)},
                              {"B", "guy.prop", Vector3(2, 0, 0)},
                              {"C", "guy.prop", Vector3(3, 0, 0)}});
    Scene::QueueOpen("hall.scene", "");
    Scene::UpdateAll();
    Ptr<Agent> a = Agent::FindAgent("A"), b = Agent::FindAgent("B");
    ASSERT_TRUE(a && b);
    Scene *hall = a->GetScene();
    // Reads the order from the scene's linked list of records, since that list is what AgentInsert
    // rearranges.
    const auto order = [hall] {
        std::vector<std::string> names;
        for (Scene::AgentInfo *info = hall->mAgentList.mpHead; info; info = info->mpNext)
            names.emplace_back(info->mAgentName.c_str());
        return names;
    };
    const std::vector<std::string> start = order();
    ASSERT_EQ(start, (std::vector<std::string>{"A", "B", "C"}));
    // The first agent is moved to stand directly before the second: A, B, C becomes C, A, B.
    Run("AgentInsert('C', 'A')");
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "A", "B"}));
    Run("AgentInsert('C', 'Nobody') AgentInsert('A', 'A')");
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "A", "B"})) << "an unknown or the same agent moves nothing";

    // Restoring takes the start position and visibility of the agent's record again.
    a->GetNode()->SetLocalPosition(Vector3(9, 9, 9));
    a->Hide(true);
    b->GetNode()->SetLocalPosition(Vector3(8, 8, 8));
    Run("AgentRestore('A')");
    EXPECT_EQ(a->GetNode()->GetWorldTransform().mTrans, Vector3(1, 0, 0));
    EXPECT_FALSE(a->IsHidden());
    EXPECT_EQ(b->GetNode()->GetWorldTransform().mTrans, Vector3(8, 8, 8)) << "only the one agent";
    a->GetNode()->SetLocalPosition(Vector3(9, 9, 9));
    // B still stands at (8, 8, 8) from before, so this call has to bring back both agents.
    Run("SceneRestoreAllAgents('hall.scene')");
    EXPECT_EQ(a->GetNode()->GetWorldTransform().mTrans, Vector3(1, 0, 0));
    EXPECT_EQ(b->GetNode()->GetWorldTransform().mTrans, Vector3(2, 0, 0));
    // Unknown names are passed here only to show that the calls survive them.
    Run("AgentRestore('Nobody') SceneRestoreAllAgents('nowhere.scene')");
}

TEST_F(LuaAgentTest, FindNameHideAndDestroy) {
    // For an unknown agent the answers differ: the name is an empty text, while the hidden state
    // is nil, not false.
    EXPECT_EQ(Run("return AgentExists('Guy'), AgentGetName('Nobody'), AgentIsHidden('Nobody'), AgentFind(nil)"),
              (std::vector<std::string>{"true", "", "nil", "nil"}));
    Run("AgentFind('Nobody')");
    EXPECT_EQ(Errors("(AgentFind)Unable to find an agent named \"Nobody\""), 1u);

    // Without its second argument AgentHide shows the agent again. The states go into globals
    // because the next command reads them.
    Run("AgentHide('Guy', true) h1 = AgentIsHidden('Guy') AgentHide('Guy') h2 = AgentIsHidden('Guy')");
    EXPECT_EQ(Run("return h1, h2"), (std::vector<std::string>{"true", "false"}));

    Run("AgentSetName('Guy', 'Gal')");
    EXPECT_EQ(Run("return AgentExists('Guy'), AgentExists('Gal')"), (std::vector<std::string>{"false", "true"}));
    // That line has no line break of its own: the next error finishes it.
    Run("AgentSetName('Nobody', 'x') AgentFind()");
    EXPECT_EQ(Errors("AgentSetName() -- agent is invalid or nil."), 1u);

    // Destruction waits for the scene update, and twice destroys once.
    Run("AgentDestroy('Gal') AgentDestroy('Gal')");
    // The agent is still found after both destroy calls; only the update removes it, so scripts
    // can go on using it until then.
    EXPECT_EQ(Run("return AgentExists('Gal')"), std::vector<std::string>{"true"});
    Scene::UpdateAll();
    EXPECT_EQ(Run("return AgentExists('Gal')"), std::vector<std::string>{"false"});
}

TEST_F(LuaAgentTest, DuplicateStartsAtTheSourcesWorldPose) {
    Run("AgentDuplicate('Twin', 'Guy')");
    Ptr<Agent> twin = Agent::FindAgent("Twin");
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->GetNode()->GetWorldTransform().mTrans.z, 3.0f);
    // The scene test inside gives 'Twin' only when AgentGetScene finds a scene; otherwise nil
    // would be passed on and the name would not come back.
    EXPECT_EQ(Run("return AgentGetName(AgentGetScene('Twin') and 'Twin'), AgentDuplicate('x', 'Nobody')"),
              (std::vector<std::string>{"Twin", "nil"}));
    EXPECT_EQ(Errors("(AgentDuplicate)Unable to create agent \"x\""), 1u);
}

TEST_F(LuaAgentTest, SelectableAndMover) {
    Run("AgentSetSelectable('Guy', true) AgentEnableMover('Guy', false)");
    Ptr<Agent> guy = Agent::FindAgent("Guy");
    // The value is looked up in the agent's own property set, which is where AgentSetSelectable
    // has to write it.
    const d_bool *selectable = guy->GetProps()->GetKeyValue<d_bool>("Game Selectable", false);
    ASSERT_NE(selectable, nullptr);
    EXPECT_TRUE(*selectable);
    Mover *mover = guy->GetNode()->GetObjData<Mover>(String(), false);
    // Switching the mover off leaves it on the node; only mbEnabled turns false.
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(mover->mbEnabled);
    Run("AgentEnableMover('Nobody', true)");
    EXPECT_EQ(Errors("(AgentEnableMover)Unable to find agent"), 1u);
    EXPECT_EQ(Run("return AgentGetCamera('Guy')"), std::vector<std::string>{"nil"});
}

TEST_F(LuaAgentTest, AttachmentKeepsTheWorldPoseOrTheLocalOne) {
    Run("AgentCreate('P', 'guy', {x = 10, y = 0, z = 0}) AgentCreate('C', 'guy', {x = 1, y = 0, z = 0})");
    Ptr<Agent> child = Agent::FindAgent("C");
    ASSERT_TRUE(child);
    Run("AgentAttach('C', 'P')");
    EXPECT_EQ(child->GetNode()->GetWorldTransform().mTrans.x, 1.0f);
    // By default attaching keeps the world pose: the child stays at x = 1 under a parent at 10, so
    // its local x becomes 1 - 10 = -9.
    EXPECT_EQ(child->GetNode()->mLocalTransform.mTrans.x, -9.0f);
    // Detaching brings the local x back to 1. An explicit nil as third argument is not the same as
    // leaving it out: it keeps the local pose, so the child lands at 10 + 1 = 11.
    Run("AgentDetach('C') AgentAttach('C', 'P', nil)");
    EXPECT_EQ(child->GetNode()->GetWorldTransform().mTrans.x, 11.0f);
    // AgentIsAncestor takes the lower agent first and the supposed ancestor second. An agent is
    // not its own ancestor, and an unknown one gives nil instead of false.
    EXPECT_EQ(Run("return AgentGetName(AgentGetParent('C')), AgentGetName(AgentGetChild('P')), AgentHasChild('C'), "
                  "AgentIsAncestor('C', 'P'), AgentIsAncestor('P', 'P'), AgentIsAncestor('Nobody', 'P')"),
              (std::vector<std::string>{"P", "C", "false", "true", "false", "nil"}));
    // A parent cannot go below its own child.
    Run("AgentAttach('P', 'C')");
    EXPECT_EQ(Agent::FindAgent("P")->GetNode()->mpParent, nullptr);
    // A node is looked for only below the target.
    Run("AgentDetach('C', false) AgentAttachToNode('C', 'P', 'Guy')");
    EXPECT_EQ(child->GetNode()->mpParent, nullptr);
    // The search includes the target's own node, so naming P itself attaches the child directly to
    // it.
    Run("AgentAttachToNode('C', 'P', 'P')");
    EXPECT_EQ(child->GetNode()->mpParent, Agent::FindAgent("P")->GetNode());
}

class LuaAgentPlacementTest : public LuaAgentTest {
protected:
    // Lua's numbers of an expression list, to thousandths, so that single-precision results compare.
    static std::vector<std::string> Rounded(const char *expression) {
        // Builds a Lua chunk that rounds each value before formatting it. Adding 0.5 and rounding
        // down also removes negative zero: -0.0001 becomes 0.4, then 0, and prints as 0.000 where
        // formatting alone gives -0.000. ipairs stops at the first nil, so an expression that may
        // give nil goes through Run instead.
        return Run((std::string("local t = {") + expression +
                    "} local r = {} for i, v in ipairs(t) do r[i] = string.format('%.3f', math.floor(v * 1000 + 0.5) / 1000) end return unpack(r)")
                       .c_str());
    }
};

TEST_F(LuaAgentPlacementTest, PositionsAndRotationsLocalAndInTheWorld) {
    Run("AgentCreate('P', 'guy', {x = 10, y = 0, z = 0}, {x = 0, y = 90, z = 0}) AgentCreate('C', 'guy') "
        "AgentAttach('C', 'P', false)");
    Run("AgentSetWorldPos('C', {x = 10, y = 0, z = 5})");
    // The child is 5 along world Z from a parent turned 90 degrees about Y. That turn takes local
    // X to world -Z, so the local position is x = -5.
    EXPECT_EQ(Rounded("AgentGetWorldPos('C').x, AgentGetWorldPos('C').z, AgentGetPos('C').x, AgentGetPos('C').z"),
              (std::vector<std::string>{"10.000", "5.000", "-5.000", "0.000"}));
    Run("AgentSetRot('C', {x = 10, y = 20, z = 30})");
    EXPECT_EQ(Rounded("AgentGetRot('C').x, AgentGetRot('C').y, AgentGetRot('C').z"),
              (std::vector<std::string>{"10.000", "20.000", "30.000"}));
    Run("AgentSetRot('C', {x = 0, y = 100, z = 0})");
    // 100 degrees comes back as 180 - 100 = 80 with half turns about X and Z, which is the same
    // rotation in other angles. The sign of the half turns is left open by math.abs.
    EXPECT_EQ(Rounded("AgentGetRot('C').y, math.abs(AgentGetRot('C').x), math.abs(AgentGetRot('C').z)"),
              (std::vector<std::string>{"80.000", "180.000", "180.000"}));
    // The forward vector ignores the parent's turn.
    Run("AgentSetRot('C', {x = 0, y = 0, z = 0}) AgentIncYRot('C', 45) AgentIncYRot('C', 45)");
    // Two steps of 45 degrees add up to 90, which points forward along X. With the parent's 90
    // degrees added it would point along -Z.
    EXPECT_EQ(Rounded("AgentGetForwardVec('C').x, AgentGetForwardVec('C').z"),
              (std::vector<std::string>{"1.000", "0.000"}));
    Run("AgentSetWorldRot('C', {x = 0, y = 0, z = 0})");
    EXPECT_EQ(Rounded("AgentGetWorldRot('C').y"), std::vector<std::string>{"0.000"});
    // An unknown agent gives distance 0, just as an agent to itself does, so a script cannot tell
    // the two apart by the result.
    EXPECT_EQ(Rounded("AgentDistanceToAgent('C', 'P'), AgentDistanceToAgent('C', 'C'), AgentDistanceToAgent('C', 'x')"),
              (std::vector<std::string>{"5.000", "0.000", "0.000"}));
    // The target is 10 straight above the agent at (1, 2, 3), where no heading is defined: the
    // pitch becomes -90 and the yaw must come out as 0.
    Run("AgentFacePos('Guy', {x = 1, y = 12, z = 3})");
    EXPECT_EQ(Rounded("AgentGetRot('Guy').x, AgentGetRot('Guy').y"), (std::vector<std::string>{"-90.000", "0.000"}));
    EXPECT_EQ(Run("return AgentGetPos('Nobody'), AgentGetForwardVec('Nobody')"),
              (std::vector<std::string>{"nil", "nil"}));
}

class LuaAgentPropertiesTest : public LuaAgentTest {
protected:
    // Replaces the setup of LuaAgentTest without calling it, so the agent Guy and his scene do not
    // exist in these tests. Ann gets speed and mood from her class set, Bob gets extra from his,
    // and other.prop belongs to neither.
    void SetUp() override {
        PropertySet base;
        base.SetKeyValue("speed", 2);
        base.SetKeyValue("mood", 1);
        ASSERT_TRUE(WriteFile("base.prop", base));
        PropertySet extra;
        extra.SetKeyValue("extra", 7);
        ASSERT_TRUE(WriteFile("zextra.prop", extra));
        PropertySet other;
        other.SetKeyValue("speed", 9);
        ASSERT_TRUE(WriteFile("other.prop", other));
        WriteScene("props.scene", {{"Ann", "base.prop", Vector3()}, {"Bob", "zextra.prop", Vector3()}});
        Scene::QueueOpen("props.scene", "");
        Scene::UpdateAll();
        ASSERT_TRUE(Agent::FindAgent("Ann"));
    }
};

TEST_F(LuaAgentPropertiesTest, ValuesComeFromTheClassSetAndWritesStayTheAgents) {
    EXPECT_EQ(Run("return AgentGetProperty('Ann', 'speed'), AgentHasProperty('Ann', 'nothing')"),
              (std::vector<std::string>{"2", "false"}));
    Run("AgentSetProperty('Ann', 'speed', 5)");
    EXPECT_EQ(Run("return AgentGetProperty('Ann', 'speed')"), std::vector<std::string>{"5"});
    // The class set is shared by the agents made from it, so a write through one agent must leave
    // its value at 2.
    EXPECT_EQ(*Handle<PropertySet>(String("base.prop"))->GetKeyValue<int>("speed", false), 2);
    // The agent's own set counts as one of its parents here. Names work without their .prop
    // ending.
    EXPECT_EQ(Run("return AgentIsParentProperty('Ann', AgentGetProperties('Ann')), AgentIsParentProperty('Ann', 'base'), "
                  "AgentIsParentProperty('Ann', 'other'), AgentGetClassProperties('Nobody')"),
              (std::vector<std::string>{"true", "true", "false", "nil"}));
}

TEST_F(LuaAgentPropertiesTest, ImportAndRemoveByKeySet) {
    Run("AgentImportPropertyKeyValues('Ann', 'other')");
    Ptr<Agent> ann = Agent::FindAgent("Ann");
    EXPECT_EQ(*ann->GetProps()->GetKeyValue<int>("speed", false), 9);
    // The named set supplies only the keys to remove, not values: Ann loses her own speed of 9,
    // and the 2 of her class set shows through again.
    Run("AgentRemovePropertyKeyValues('Ann', 'other')");
    EXPECT_FALSE(ann->GetProps()->ExistKey("speed", false));
    EXPECT_EQ(Run("return AgentGetProperty('Ann', 'speed')"), std::vector<std::string>{"2"});

    // Keys of an unrelated key source: the line, then the keys the source's chain has.
    Run("AgentImportPropertyKeyValues('Ann', 'other', 'base')");
    EXPECT_EQ(Errors("(AgentImportPropertyKeyValues)From property set is not a parent of source property set."), 1u);
    EXPECT_EQ(*ann->GetProps()->GetKeyValue<int>("speed", false), 9);
    // The key source has speed and mood, but only speed is in the set the values come from, so
    // mood is not copied and Ann goes on inheriting it.
    EXPECT_FALSE(ann->GetProps()->ExistKey("mood", false));

    Run("AgentImportPropertyKeyValues('Ann', AgentGetProperties('Ann')) AgentImportAgentPropertyKeyValues('Bob', 'Bob')");
    EXPECT_EQ(Errors("Source and destination properties are the same!"), 2u);
    Run("AgentImportAgentPropertyKeyValues('Bob', 'Ann', 'zextra')");
    // The key source asks for extra, which Ann does not have, so Bob gets no copy of his own and
    // only inherits it.
    EXPECT_FALSE(Agent::FindAgent("Bob")->GetProps()->ExistKey("extra", false));
    Run("AgentImportAgentPropertyKeyValues('Bob', 'Ann')");
    // Without a key source, inherited values are copied too: Ann has mood only from base.prop, yet
    // Bob now owns it with the value 1.
    EXPECT_EQ(*Agent::FindAgent("Bob")->GetProps()->GetKeyValue<int>("mood", false), 1);
}

} // namespace
