/*
 * Drives agents from creation to destruction and checks weak ids, name lookup, component order,
 * visibility, child hiding and script lookup. The tests work on process-wide state: the agent
 * list, the weak-pointer slots and the module setup steps outlive a single agent, so exact counts
 * depend on agents being destroyed again. Scene-based tests write their property sets and scene
 * first, then initialize it, which creates the agents and runs the setup steps. The component
 * types at the top report their own destruction to a shared log, which shows the order of
 * teardown.
 */
#include <lua.hpp>

#include <string>
#include <vector>

#include "meta/MetaHelpers.h"
#include "resource/WeakPtr.h"
#include "scene/Camera.h"
#include "script/ScriptObject.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

// Filled by the component destructors in the order they run. A test clears it right before the
// teardown it measures, so that earlier destructions don't count.
std::vector<std::string> gEvents;

// Components of the tests' own in the camera and navigation-camera slots.
struct TestCamera : Camera {
    ~TestCamera() override { gEvents.push_back("~camera"); }
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<TestCamera>([](MetaClassDescription &) {});
    }
};

// Keeps the camera it was given without owning it, so a test can see whether the camera already
// existed when this component was made.
struct TestNavCam {
    explicit TestNavCam(Camera *camera) : mpCamera(camera) {}
    ~TestNavCam() { gEvents.push_back("~navcam"); }
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<TestNavCam>([](MetaClassDescription &) {});
    }
    Camera *mpCamera;
};

// Can be run for any agent: one whose set does not inherit the camera module is left alone. The
// node's object data takes over the new camera, whose destructor runs at scene shutdown with no
// delete here.
void SetupCamera(Ptr<Agent> &agent) {
    if (agent->InheritsFrom("module_camera.prop"))
        agent->GetNode()->AddObjData(new TestCamera, String());
}

// Relies on SetupCamera having run for the same agent, because it looks up that TestCamera under
// the same empty name. Both modules are required, as this component is built around a camera.
void SetupNavCam(Ptr<Agent> &agent) {
    if (agent->InheritsFrom("module_nav_cam.prop") && agent->InheritsFrom("module_camera.prop"))
        agent->GetNode()->AddObjData(new TestNavCam(agent->GetNode()->GetObjData<TestCamera>(String(), false)),
                                     String());
}

class AgentTest : public SceneTest {};

TEST_F(AgentTest, WeakIdsAndWeakPointers) {
    // Ids are a slot (low half) and its generation (high half, never 0). The process's agents have
    // used slots before, so the test goes by the ids it is given.
    Ptr<Agent> first = Agent::Create("First", nullptr);
    Ptr<Agent> second = Agent::Create("Second", nullptr);
    const uint32_t firstId = first->GetWeakPointerID();
    EXPECT_NE(firstId >> 16, 0u);
    EXPECT_NE(second->GetWeakPointerID() >> 16, 0u);
    // Both agents are alive, so they must hold different slots; the generations may well be equal.
    EXPECT_NE(second->GetWeakPointerID() & 0xFFFFu, firstId & 0xFFFFu);
    WeakPtr<Agent> weak(first);
    EXPECT_EQ(weak.Get(), first.get());

    Agent::Destroy(first);
    EXPECT_EQ(first.get(), nullptr);
    // The released slot comes back first, one generation on (0xFFFF is followed by 1).
    Ptr<Agent> third = Agent::Create("Third", nullptr);
    // For example, a first id of 0x00030007 must be followed by 0x00040007, and 0xFFFF0007 by
    // 0x00010007: same slot, next generation, with 0 passed over.
    const uint32_t generation = firstId >> 16;
    EXPECT_EQ(third->GetWeakPointerID(), ((generation == 0xFFFFu ? 1u : generation + 1) << 16) | (firstId & 0xFFFFu));
    EXPECT_EQ(weak.Get(), nullptr);
    // Kept alive until the third agent has its id, so that the first agent's slot is the latest
    // one released when the third asks for a slot.
    Agent::Destroy(second);
    Agent::Destroy(third);
}

TEST_F(AgentTest, FindAgentTakesTheFirstOfTwoSameNames) {
    Ptr<Agent> older = Agent::Create("Twin", nullptr);
    Ptr<Agent> newer = Agent::Create("Twin", nullptr);
    EXPECT_EQ(Agent::FindAgent("Twin"), older.get());
    // The lookup tells upper from lower case.
    EXPECT_EQ(Agent::FindAgent("twin"), nullptr);
    EXPECT_EQ(older->GetNode()->mName, "Twin");
    EXPECT_EQ(older->GetNode()->mpAgent, older.get());
    Agent::Destroy(older);
    // With the older twin gone, the same name leads to the newer one.
    EXPECT_EQ(Agent::FindAgent("Twin"), newer.get());
    Agent::Destroy(newer);
}

TEST_F(AgentTest, AFullPoolSaysSoOnceAndEveryAgentGoesOnce) {
    std::vector<Ptr<Agent>> agents;
    // One agent more than the 4096 weak-pointer slots: i = 0 to 4095 takes them all, and i = 4096
    // is still created and listed, but with id 0.
    for (int i = 0; i < 4097; ++i)
        agents.push_back(Agent::Create(String(i), nullptr));
    const std::string full = std::string("Pool<") + PoolTypeName(typeid(Agent)) + "> is full!";
    EXPECT_EQ(CountLines(full), 1u);
    // The weak-pointer table is full too: the last agent has no id.
    EXPECT_EQ(agents.back()->GetWeakPointerID(), 0u);
    EXPECT_EQ(Agent::GetAgentList().mCount, 4097);
    // Taken by reference because Destroy clears the pointer it is given; a copy would leave the
    // vector's own entry holding the agent.
    for (Ptr<Agent> &agent : agents)
        Agent::Destroy(agent);
    EXPECT_EQ(Agent::GetAgentList().mCount, 0);
}

TEST_F(AgentTest, ComponentsAttachInModuleOrderAndGoNewestFirst) {
    AgentModules::SetSetupStep(AgentModules::eSetup_Camera, &SetupCamera);
    AgentModules::SetSetupStep(AgentModules::eSetup_NavCam, &SetupNavCam);
    WriteSet("module_camera.prop", {});
    WriteSet("module_nav_cam.prop", {});
    // The navigation-camera module is named first on purpose: the camera record must still come
    // out at the head, so the order of parents in the set does not decide the order of attachment.
    WriteSet("agent_cam.prop", {"module_nav_cam.prop", "module_camera.prop"});
    WriteScene("cams.scene", {{"Cam", "agent_cam.prop", Vector3(1, 2, 3)}});

    Handle<Scene> scene{String("cams.scene")};
    ASSERT_NE(scene.GetObject(), nullptr);
    scene->Initialize();
    Ptr<Agent> agent = Agent::FindAgent("Cam");
    ASSERT_NE(agent.get(), nullptr);
    const LinkedList<ObjOwner::ObjData> &records = agent->GetNode()->GetObjDataList();
    ASSERT_EQ(records.mCount, 2);
    EXPECT_EQ(records.mpHead->mpClassDescription, Describe<TestCamera>());
    EXPECT_EQ(records.mpTail->mpClassDescription, Describe<TestNavCam>());
    // Shows that the camera was already attached when the second step looked for it.
    EXPECT_EQ(static_cast<TestNavCam *>(records.mpTail->mpObject)->mpCamera, records.mpHead->mpObject);
    EXPECT_EQ(agent->GetNode()->mLocalTransform.mTrans, Vector3(1, 2, 3));

    gEvents.clear();
    scene->Shutdown();
    // Newest first matters here, since the navigation camera holds a plain pointer to the older
    // camera and must not outlive it.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"~navcam", "~camera"}));
}

TEST_F(AgentTest, VisibilityStartsFromTheChainAndFollowsItsKey) {
    WriteScene("vis.scene", {{"Shown", "", Vector3()}, {"Hidden", "", Vector3()}});
    Handle<Scene> handle{String("vis.scene")};
    Scene *scene = handle.GetObject();
    ASSERT_NE(scene, nullptr);
    // Has to be set before Initialize, which creates the agent and reads its starting visibility.
    scene->FindAgentInfo("Hidden")->mAgentSceneProps.SetKeyValue("Scene: Start Visibility", d_bool(false));
    std::vector<std::string> shown;
    // The handler captures nothing, so it reaches the local vector through this static pointer.
    static std::vector<std::string> *sShown = &shown;
    AgentModules::SetShownHandler([](Agent *agent, bool visible) {
        sShown->push_back(std::string(agent->GetName().c_str()) + (visible ? " shown" : " hidden"));
    });
    scene->Initialize();
    Ptr<Agent> visible = Agent::FindAgent("Shown");
    Ptr<Agent> hidden = Agent::FindAgent("Hidden");
    EXPECT_FALSE(visible->IsHidden());
    EXPECT_TRUE(hidden->IsHidden());
    // An agent that starts out visible causes no call; the one that starts hidden is reported
    // once.
    EXPECT_EQ(shown, std::vector<std::string>{"Hidden hidden"});
    // Showing a shown agent changes nothing.
    visible->SetVisible(true);
    EXPECT_EQ(shown.size(), 1u);
    // The key drives the agent through its callback.
    visible->GetProps()->SetKeyValue("Runtime: Visible", d_bool(false));
    // Delivers the key change written above, so the agent's state is checked after this call.
    PropertySet::CallPendingCallbacks();
    EXPECT_TRUE(visible->IsHidden());
    // Starts as true, the opposite of the expected value, so a lookup that finds nothing cannot
    // pass.
    d_bool stored = true;
    visible->GetProps()->GetKeyValue("Runtime: Visible", stored, false);
    EXPECT_FALSE(stored);
}

TEST_F(AgentTest, ARuntimeVisibleKeyInAParentIsNotCopied) {
    Scene scene;
    scene.mName = "x.scene";
    scene.AddAgentInfo("A", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Scene::AgentInfo *info = scene.FindAgentInfo("A");
    info->mAgentSceneProps.SetKeyValue("Runtime: Visible", d_bool(true));
    info->mAgentSceneProps.SetKeyValue("Scene: Start Visibility", d_bool(false));
    // Called directly instead of through Initialize, so the agent is also destroyed by hand at the
    // end of the test.
    scene.CreateAgent(*info);
    PropertySet *runtime = info->mhRuntimeProps.GetObject();
    ASSERT_NE(runtime, nullptr);
    // The false limits the search to the runtime set itself; the key does exist in its parent.
    // That inherited true still counts, as the agent is visible despite its start visibility of
    // false.
    EXPECT_FALSE(runtime->ExistKey("Runtime: Visible", false));
    EXPECT_FALSE(info->mpAgent->IsHidden());
    Agent::Destroy(info->mpAgent);
}

TEST_F(AgentTest, HideChildrenStopsAtSkeletonNodes) {
    Ptr<Agent> parent = Agent::Create("Parent", nullptr);
    Ptr<Agent> child = Agent::Create("Child", nullptr);
    Ptr<Agent> belowBone = Agent::Create("BelowBone", nullptr);
    // A bare node made without an agent. The tree is parent to child, and parent to bone to
    // belowBone, so belowBone can be reached only through this node.
    Ptr<Node> bone = Node::Allocate();
    bone->mName = "bone";
    child->GetNode()->AttachTo(parent->GetNode(), false);
    bone->AttachTo(parent->GetNode(), false);
    belowBone->GetNode()->AttachTo(bone, false);
    parent->HideChildren(true);
    EXPECT_FALSE(parent->IsHidden());
    EXPECT_TRUE(child->IsHidden());
    EXPECT_FALSE(belowBone->IsHidden());
    // The links are undone from the bottom up before the first Destroy, so no agent is destroyed
    // while its node is still attached to another.
    belowBone->GetNode()->Detach(false);
    bone->Detach(false);
    child->GetNode()->Detach(false);
    Agent::Destroy(belowBone);
    Agent::Destroy(child);
    Agent::Destroy(parent);
}

} // namespace

namespace {

// A slot's 16-bit generation passes over 0 when it wraps: no id is 0 and the slot stays usable.
TEST_F(AgentTest, WeakIdGenerationsSkipZeroWhenTheyWrap) {
    // One slot taken and released 0x10000 times runs through its 0xFFFF generations and is back at the
    // one it started with.
    uint32_t first = 0;
    uint32_t last = 0;
    // 65536 takes over 65535 generations bring the last round back to the first. Starting at
    // generation 5, i = 65530 gets 0xFFFF, i = 65531 gets 1 and i = 65535 gets 5 again.
    for (int i = 0; i < 0x10000; ++i) {
        Ptr<Agent> agent = Agent::Create("Cycled", nullptr);
        last = agent->GetWeakPointerID();
        if (i == 0)
            first = last;
        // An assertion that ends the test, so a broken wrap gives one failure and not thousands.
        ASSERT_NE(last >> 16, 0u) << i;
        ASSERT_EQ(WeakPointerDB<Agent>::Instance().Resolve(last), agent.get());
        Agent::Destroy(agent);
    }
    EXPECT_EQ(last, first);
    EXPECT_EQ(WeakPointerDB<Agent>::Instance().Resolve(0), nullptr);
    // Every slot can still be had.
    std::vector<Ptr<Agent>> agents;
    // Exactly as many agents as there are slots: the last one gets an id only if the cycled slot
    // was not lost.
    for (int i = 0; i < 4096; ++i)
        agents.push_back(Agent::Create("Many", nullptr));
    EXPECT_NE(agents.back()->GetWeakPointerID(), 0u);
    for (Ptr<Agent> &agent : agents)
        Agent::Destroy(agent);
}

// Script arguments name agents and scenes by name or by script object.
TEST_F(AgentTest, ScriptArgumentsResolveToAgentsAndScenes) {
    WriteScene("args.scene", {{"Guy", "", Vector3()}});
    Scene::QueueOpen("args.scene", "");
    // Carries out the open queued above; the agent can be found only afterwards.
    Scene::UpdateAll();
    Ptr<Agent> guy = Agent::FindAgent("Guy");
    ASSERT_NE(guy.get(), nullptr);
    lua_State *L = ScriptManager::GetLuaState();
    // The pushed values stay on the stack, index -1 being the newest each time, until the stack is
    // cut back to this height.
    const int base = lua_gettop(L);
    lua_pushstring(L, "Guy");
    EXPECT_EQ(ScriptManager::GetAgentObject(L, -1), guy.get());
    ScriptManager::GetOrCreateScriptObject(guy, Describe<Agent>())->PushTable(L);
    EXPECT_EQ(ScriptManager::GetAgentObject(L, -1), guy.get());
    // An agent's script object also serves as a scene argument and stands for the scene the agent
    // is in.
    EXPECT_EQ(ScriptManager::GetSceneObject(L, -1), guy->GetScene());
    lua_pushstring(L, "args");
    // The scene name was pushed without its extension and still finds "args.scene".
    EXPECT_EQ(ScriptManager::GetSceneObject(L, -1), Scene::FindActiveScene("args.scene"));
    lua_pushstring(L, "Nobody");
    EXPECT_EQ(ScriptManager::GetAgentObject(L, -1), nullptr);
    lua_settop(L, base);
}

} // namespace
