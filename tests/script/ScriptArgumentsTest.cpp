/*
 * Tests how ScriptManager turns a Lua argument into an agent, a scene, a resource handle or the
 * object behind a script object. The fixture points the ScriptHooks at fake types, gives the cache
 * manager a cache for scenes and one for chores, and publishes script objects as Lua globals. A
 * test puts the value of a Lua expression at stack index 1 with Argument and has ScriptManager
 * read it there. The console errors are checked beside the results, since some wrong arguments are
 * answered with null alone.
 */
#include <vector>

#include "meta/MetaHelpers.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ObjCache_Typed.h"
#include "tests/script/ScriptTestSupport.h"

// Stand-ins for the scene subsystem's types: scenes and chores are resources, agents live in scenes.
struct FakeScene {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<FakeScene>([](MetaClassDescription &description) { description.mpExt = "scene"; });
    }
};
struct FakeChore {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<FakeChore>([](MetaClassDescription &description) { description.mpExt = "chore"; });
    }
};
struct FakeAgent {
    std::string mName;
    FakeScene *mpScene = nullptr;
};

namespace {

template <class T>
MetaClassDescription *ClassOf() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// At namespace scope because the findAgent lambda captures nothing. It points at members of the
// running fixture, so it must be emptied before they go.
std::vector<FakeAgent *> gAgents;

class ScriptArgumentsTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        mManager.AddCache(&mScenes, "scene");
        mManager.AddCache(&mChores, "chore");
        ScriptHooks &hooks = ScriptHooks::Get();
        hooks.agentClass = &ClassOf<FakeAgent>;
        hooks.sceneClass = &ClassOf<FakeScene>;
        // Names compare exactly, case included: 'Guide' finds mAgent, 'guide' finds nothing. The
        // Agent pointer is really a FakeAgent's, which agentScene casts back.
        hooks.findAgent = [](const char *name) -> Agent * {
            for (FakeAgent *agent : gAgents)
                if (agent->mName == name)
                    return reinterpret_cast<Agent *>(agent);
            return nullptr;
        };
        hooks.agentScene = [](Agent *agent) {
            return reinterpret_cast<Scene *>(reinterpret_cast<FakeAgent *>(agent)->mpScene);
        };
        gAgents = {&mAgent, &mNumbered};
        Expose(ScriptManager::GetOrCreateScriptObject(&mAgent, ClassOf<FakeAgent>()), "agent");
        Expose(ScriptManager::GetOrCreateScriptObject(&mScene, ClassOf<FakeScene>()), "scene");
    }
    void TearDown() override {
        ScriptTest::TearDown();
        gAgents.clear();
    }

    static void Expose(ScriptObject *record, const char *name) {
        record->PushTable(L());
        lua_setglobal(L(), name);
    }
    // Pushes the value of a Lua expression as argument 1 of a fresh stack.
    static void Argument(const char *expression) {
        // The emptied stack puts the value at index 1, where the tests read it. A global carries
        // it over from the command, so an expression that gives nil still pushes a nil.
        lua_settop(L(), 0);
        ScriptManager::ExecuteCommand((std::string("argument = ") + expression).c_str());
        lua_getglobal(L(), "argument");
    }

    FakeScene mScene;
    FakeAgent mAgent{"Guide", &mScene};
    // A name of digits, so that the Lua number 12 can find an agent.
    FakeAgent mNumbered{"12", nullptr};
    // Both caches are declared before the manager, which is therefore destroyed first and does not
    // outlive them.
    ObjCache_Typed<FakeScene> mScenes;
    ObjCache_Typed<FakeChore> mChores;
    ObjCacheMgr mManager;
};

TEST_F(ScriptArgumentsTest, AgentsByNameOrScriptObject) {
    struct Case {
        const char *argument;
        FakeAgent *agent;
        // The error lines expected: one for a boolean, none for nil or for a script object of
        // another class.
        int noTableLines;
    };
    const Case cases[] = {
        {"'Guide'", &mAgent, 0}, {"12", &mNumbered, 0}, {"'guide'", nullptr, 0}, {"agent", &mAgent, 0},
        {"scene", nullptr, 0},   {"nil", nullptr, 0},   {"true", nullptr, 1},
    };
    for (const Case &c : cases) {
        Argument(c.argument);
        EXPECT_EQ(ScriptManager::GetAgentObject(L(), 1), reinterpret_cast<Agent *>(c.agent)) << c.argument;
        EXPECT_EQ(Take("ScriptError").size(), static_cast<size_t>(c.noTableLines)) << c.argument;
    }
}

TEST_F(ScriptArgumentsTest, ScenesByNameScriptObjectOrAgent) {
    Argument("scene");
    EXPECT_EQ(ScriptManager::GetSceneObject(L(), 1), reinterpret_cast<Scene *>(&mScene));
    Argument("agent");
    // An agent's script object is no scene, so the answer is the agent's mpScene, fetched through
    // the agentScene hook.
    EXPECT_EQ(ScriptManager::GetSceneObject(L(), 1), reinterpret_cast<Scene *>(&mScene));
    Argument("nil");
    EXPECT_EQ(ScriptManager::GetSceneObject(L(), 1), nullptr);
    EXPECT_TRUE(Take("ScriptError").empty());
    // A boolean is read twice, as a scene and as an agent.
    Argument("true");
    EXPECT_EQ(ScriptManager::GetSceneObject(L(), 1), nullptr);
    EXPECT_EQ(Take("ScriptError"), Lines(2, "Console: Parameter is not a valid Quorvane object! (no table)"));
    // A name is always a scene file's, an agent's name included; the record is made, not loaded.
    Argument("'Guide'");
    EXPECT_EQ(ScriptManager::GetSceneObject(L(), 1), nullptr);
    EXPECT_NE(mManager.FindCachedObject("Guide.scene"), nullptr);
}

TEST_F(ScriptArgumentsTest, ResourcesByNameTakeTheirTypesExtension) {
    // Only what follows the last dot gives way to the type's extension: 'a.b.c' becomes
    // "a.b.chore", while 'intro', with no dot, has it added.
    const std::pair<const char *, const char *> cases[] = {
        {"'intro.prop'", "intro.chore"}, {"'intro'", "intro.chore"}, {"'a.b.c'", "a.b.chore"},
        {"12", "12.chore"},              {"''", ".chore"},
    };
    for (const auto &[argument, name] : cases) {
        Argument(argument);
        Handle<FakeChore> handle = ScriptManager::GetResourceHandle<FakeChore>(L(), 1);
        ASSERT_FALSE(handle.IsEmpty()) << argument;
        EXPECT_EQ(handle.GetObjectName(), name);
        // 'intro.prop' and 'intro' come to the same name, so a count of 1 in the second round also
        // needs the first round's handle to have released its lock on leaving scope.
        EXPECT_EQ(handle.GetHandleObjectInfo()->mHandleLockCount, 1);
        EXPECT_EQ(lua_type(L(), 1), LUA_TSTRING) << "the argument stays, as text";
    }
    // The number argument was read as a name and stays on the stack as its text.
    Argument("nil");
    EXPECT_TRUE(ScriptManager::GetResourceHandle<FakeChore>(L(), 1).IsEmpty());
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptArgumentsTest, ResourceScriptObjectsStandForTheirRecordsOfTheirOwnType) {
    auto *chore = new FakeChore; // the cache's from now on
    CachedObjInterface *record = mChores.AddObject("walk.chore", chore, ClassOf<FakeChore>());
    Expose(ScriptManager::GetOrCreateScriptObject(record, ClassOf<CachedObjInterface>()), "walk");
    EXPECT_EQ(record->mHandleLockCount, 1);

    Argument("walk");
    EXPECT_EQ(ScriptManager::GetScriptObject<FakeChore>(L(), 1), chore);
    EXPECT_EQ(ScriptManager::GetResourceHandle<FakeChore>(L(), 1).GetHandleObjectInfo(), record);
    // Not a scene, and not an agent.
    EXPECT_EQ(ScriptManager::GetSceneObject(L(), 1), nullptr);
    // The record's own type decides: asked for as a scene, the chore's record gives an empty
    // handle, not a wrongly typed one.
    EXPECT_TRUE(ScriptManager::GetResourceHandle<FakeScene>(L(), 1).IsEmpty());
    EXPECT_EQ(ScriptManager::GetScriptObject<FakeScene>(L(), 1), nullptr);
    // The temporary handles above ended with their statements, so the count is back where it
    // started.
    EXPECT_EQ(record->mHandleLockCount, 1);
    EXPECT_TRUE(Take("ScriptError").empty());
}

} // namespace
