#pragma once
// The script layer around one fuzz input: the resource layer with the caches of rule sets and input
// mappers beside the property sets, the script manager's Lua state, the game-logic set, and one
// agent of the target's own that the script hooks find by name ("Hero"), with a property set of
// keys the seeds name. All of it is made fresh for each input and gone after it.
#include "resource/SaveGame.h"
#include "resource/WeakPointerDB.h"
#include "script/GameLogic.h"
#include "script/InputMapper.h"
#include "script/Rules.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "tests/fuzz/FuzzResources.h"

namespace fuzz {

// The agent the hooks know: a name, a runtime property set and a weak id.
struct StandInAgent {
    String mName{"Hero"};
    Handle<PropertySet> mProps;
    uint32_t mWeakId = 0;

    Agent *AsAgent() { return reinterpret_cast<Agent *>(this); }
    static StandInAgent *Of(Agent *agent) { return reinterpret_cast<StandInAgent *>(agent); }
};

// The keys of the game-logic set and of the agent's set: one of each class the seeds' rules test
// and write.
inline void SetLogicKeys(PropertySet &set) {
    SetSampleKeys(set);
    set.SetKeyValue("door open", d_bool(false));
    set.SetKeyValue("visits", int32_t(0));
}

struct Script {
    Script() : mFolder(FolderPath(), true) {
        DescribeKeyClasses();
        mFileSys.AddDirectory(&mFolder);
        mFileSys.SetHomeDirectory(&mFolder);
        mManager.AddCache(&mProps, "prop");
        mManager.AddCache(&mRules, "rules");
        mManager.AddCache(&mMappers, "imap");
        ScriptManager::Initialize();
        InitGameLogic();
        if (PropertySet *logic = GetGameLogicProps().GetObject())
            SetLogicKeys(*logic);
        mAgent.mProps = SaveGame::GetRuntimeProperties(String("agent_Hero.prop"));
        if (PropertySet *props = mAgent.mProps.GetObject())
            SetLogicKeys(*props);
        mAgent.mWeakId = WeakPointerDB<Agent>::Instance().Allocate(mAgent.AsAgent());
        sAgent = &mAgent;
        ScriptHooks &hooks = ScriptHooks::Get();
        hooks.findAgent = [](const char *name) -> Agent * {
            return sAgent && sAgent->mName == name ? sAgent->AsAgent() : nullptr;
        };
        hooks.agentName = [](Agent *agent) { return StandInAgent::Of(agent)->mName.c_str(); };
        hooks.agentProperties = [](Agent *agent) { return StandInAgent::Of(agent)->mProps.GetHandleObjectInfo(); };
        hooks.agentWeakId = [](Agent *agent) { return StandInAgent::Of(agent)->mWeakId; };
    }
    ~Script() {
        ScriptHooks::Get() = ScriptHooks();
        sAgent = nullptr;
        WeakPointerDB<Agent>::Instance().Release(mAgent.mWeakId, mAgent.AsAgent());
        ScriptManager::DestroyAllObjects();
        ScriptManager::Shutdown();
        ShutdownGameLogic();
        mAgent.mProps.ClearHandle();
        mManager.PurgeCachedObjects();
    }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    FileSysBase mFileSys;
    DirectoryWin32 mFolder;
    ObjCache_Typed<PropertySet> mProps;
    ObjCache_Typed<Rules> mRules;
    ObjCache_Typed<InputMapper> mMappers;
    ObjCacheMgr mManager;
    StandInAgent mAgent;
    static inline StandInAgent *sAgent = nullptr;
};

} // namespace fuzz
