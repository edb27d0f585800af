#pragma once
// What the rule, game-logic and input-mapper tests share: the script test base with the program's
// name table, the built-in operations, the caches of property sets, rules and input mappers, and
// agents of the tests' own standing in for the scene subsystem's.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ObjCache_Typed.h"
#include "resource/PropertySet.h"
#include "resource/SaveGame.h"
#include "resource/WeakPointerDB.h"
#include "script/GameLogic.h"
#include "script/InputMapper.h"
#include "script/Rules.h"
#include "tests/script/ScriptTestSupport.h"

// An agent as the rules and the input mapper see one: a name, a property set and a weak id.
struct StandInAgent {
    StandInAgent(const char *name, const char *propertySet) : mName(name) {
        mProps = SaveGame::GetRuntimeProperties(String(propertySet));
        mWeakId = WeakPointerDB<Agent>::Instance().Allocate(AsAgent());
        sAgents.push_back(this);
    }
    ~StandInAgent() {
        WeakPointerDB<Agent>::Instance().Release(mWeakId, AsAgent());
        std::erase(sAgents, this);
    }
    StandInAgent(const StandInAgent &) = delete;
    StandInAgent &operator=(const StandInAgent &) = delete;

    Agent *AsAgent() { return reinterpret_cast<Agent *>(this); }
    static StandInAgent *Of(Agent *agent) { return reinterpret_cast<StandInAgent *>(agent); }

    String mName;
    Handle<PropertySet> mProps;
    uint32_t mWeakId = 0;
    static inline std::vector<StandInAgent *> sAgents;
};

class GameLogicTest : public ScriptTest {
protected:
    GameLogicTest() {
        RegisterIntrinsicSerializers();
        RegisterIntrinsicEquivalence();
        RegisterIntrinsicObjectState();
        mManager.AddCache(&mProps, "prop");
        mManager.AddCache(&mRules, "rules");
        mManager.AddCache(&mMappers, "imap");
    }

    void SetUp() override {
        ScriptTest::SetUp();
        ScriptHooks &hooks = ScriptHooks::Get();
        hooks.agentClass = [] { return MetaClassDescription_Typed<StandInAgent>::GetMetaClassDescription(); };
        hooks.findAgent = [](const char *name) -> Agent * {
            for (StandInAgent *agent : StandInAgent::sAgents)
                if (agent->mName == name)
                    return agent->AsAgent();
            return nullptr;
        };
        hooks.agentName = [](Agent *agent) { return StandInAgent::Of(agent)->mName.c_str(); };
        hooks.agentProperties = [](Agent *agent) { return StandInAgent::Of(agent)->mProps.GetHandleObjectInfo(); };
        hooks.agentWeakId = [](Agent *agent) { return StandInAgent::Of(agent)->mWeakId; };
    }
    void TearDown() override {
        ShutdownGameLogic();
        InputMapper::EnableInput(false);
        ScriptTest::TearDown();
    }

    // A runtime property set of the cache, with int keys.
    static Handle<PropertySet> MakeSet(const char *name, std::initializer_list<std::pair<const char *, int>> keys = {}) {
        Handle<PropertySet> set = SaveGame::GetRuntimeProperties(String(name));
        for (const auto &[key, value] : keys)
            set->SetKeyValue(key, value);
        return set;
    }
    // The scratch folder's path of a file name (file lookups move the working directory).
    std::string PathOf(const char *name) const { return (mScratch.Path() / name).string(); }
    // Writes an object as a meta stream file of the scratch folder, or reads one that the file
    // system finds; false when the stream fails.
    template <class T> bool Stream(const char *name, T &object, int32_t mode,
                                   MetaOperationFunction serializer = nullptr) const {
        MetaStream stream;
        const String path = mode == MetaStream::eMode_Write ? String(PathOf(name).c_str()) : String(name);
        if (!stream.Open(path, mode))
            return false;
        MetaClassDescription *description = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        if (serializer)
            serializer(&object, description, nullptr, &stream);
        else
            PerformMetaOperation(&object, description, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                                 &stream);
        return !stream.HasFailed() && stream.Close();
    }
    // The console lines without a channel since the last call.
    Lines Messages() { return Take(nullptr); }

    // Before any description is built, so that every one gets its engine type name.
    struct NamesOn {
        NamesOn() {
            NameTable::SetFileName(OwnNameTable());
            NameTable::Enable();
        }
    };

    NamesOn mNames;
    ObjCache_Typed<PropertySet> mProps;
    ObjCache_Typed<Rules> mRules;
    ObjCache_Typed<InputMapper> mMappers;
    ObjCacheMgr mManager;
};
