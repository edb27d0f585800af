#pragma once
// What the component tests share: a 640 x 480 game window whose client size a test may change or
// take away, the module prototypes written by their own writers, and agents made from class sets
// that inherit the modules a test names.
#include <lua.hpp>

#include <string>
#include <vector>

#include "scene/Camera.h"
#include "scene/SceneSubsystem.h"
#include "script/ScriptObject.h"
#include "tests/scene/SceneTestSupport.h"

class ComponentTest : public SceneTest {
protected:
    ComponentTest() {
        sWindow = true;
        sWidth = 640;
        sHeight = 480;
        Camera::SetClientSizeSource(&ClientSize);
        CreateDefaultModuleProperties();
    }
    ~ComponentTest() override { Camera::SetClientSizeSource(nullptr); }

    static bool ClientSize(int32_t &width, int32_t &height) {
        width = sWidth;
        height = sHeight;
        return sWindow;
    }

    struct AgentSpec {
        std::string name;
        std::vector<std::string> modules;
        Vector3 position;
    };
    // Records of agents whose class set inherits the named module prototypes.
    void AddAgents(Scene &scene, const std::vector<AgentSpec> &agents) {
        for (const AgentSpec &agent : agents) {
            const std::string classSet = std::string(scene.mName.c_str()) + "_" + agent.name + ".prop";
            WriteSet(classSet, agent.modules);
            scene.AddAgentInfo(agent.name.c_str(), Handle<PropertySet>(String(classSet.c_str())),
                               agent.position, Quaternion(), false);
        }
    }
    // Writes "room.scene" holding these agents and opens it; false when it could not be written.
    bool OpenRoom(const std::vector<AgentSpec> &agents) {
        Scene room;
        room.mName = "room.scene";
        AddAgents(room, agents);
        if (!WriteFile("room.scene", room))
            return false;
        Scene::QueueOpen("room.scene", "");
        Scene::UpdateAll();
        return true;
    }
    template <class T>
    static void SetStartKey(Scene &scene, const char *agent, const char *key, const T &value) {
        scene.FindAgentInfo(agent)->mAgentSceneProps.SetKeyValue(key, value);
    }
    // Writes a key of the agent's runtime set and delivers it.
    template <class T> static void SetKey(const char *agent, const char *key, const T &value) {
        Agent::FindAgent(agent)->GetProps()->SetKeyValue(key, value);
        PropertySet::CallPendingCallbacks();
    }
    template <class T> static T *Component(const char *agent) {
        return Agent::FindAgent(agent)->GetNode()->GetObjData<T>(String(), false);
    }
    static void Place(const char *agent, const Vector3 &position) {
        Agent::FindAgent(agent)->GetNode()->SetLocalPosition(position);
    }

    // Whether the Lua global holds the script object of the agent.
    static bool GlobalIsAgent(const char *global, Agent *agent) {
        lua_State *L = ScriptManager::GetLuaState();
        ScriptObject *object = ScriptManager::FindScriptObject(agent);
        if (!L || !object)
            return false;
        lua_getglobal(L, global);
        object->PushTable(L);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return same;
    }

    static inline bool sWindow = true;
    static inline int32_t sWidth = 640;
    static inline int32_t sHeight = 480;
};
