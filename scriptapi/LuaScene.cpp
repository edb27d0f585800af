// The category "LuaScene": script functions that open and add scenes, write new scene files, find
// scenes with their scene agents and cameras, hide them, set their render priority and walk boxes,
// and edit the start records of their agents.
#include <lua.hpp>

#include <cmath>

#include "core/ConsoleBase.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/Handle.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"

// Gives Lua scripts control over scenes, either by acting on a Scene directly or by writing keys
// into a property set. Functions with a fixed number of arguments check it with Expect, copy the
// arguments off the Lua stack, clear the stack and then act, so an argument has to be read before
// lua_settop(L, 0). The scene argument is resolved in one of two ways, ReadScene for an object or
// ReadSceneHandle for a resource, and the two accept different things. A scene that can't be found
// is no script error: setters then change nothing and SceneIsHidden answers nil.
LUA_SCRIPT_FUNCTION(LuaScene, SceneCreate, "nil SceneCreate(fileName)",
                    "Creates a new scene file that is empty, fileName should include path\nOptional 2nd param is the "
                    "prop file for the scene agent to use");
LUA_SCRIPT_FUNCTION(LuaScene, SceneOpen, "nil SceneOpen(fileName)",
                    "Open the scene file.\nOptional 2nd parameter is the name of the entry function.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneAdd, "nil SceneAdd(fileName)",
                    "Add the scene file.\nOptional 2nd parameter is the name of the entry function.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneAddAgent, "nil SceneAddAgent(scene,agent_name,agent_props)",
                    "Add an agent to the scene.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneSetAgentStartPosition, "nil SceneSetAgentStartPosition(scene,agent_name,x,y,z)",
                    "Set the start position for an agent in the scene");
LUA_SCRIPT_FUNCTION(LuaScene, SceneSetAgentStartQuaternion,
                    "nil SceneSetAgentStartQuaternion(scene,agent_name,x,y,z,w)",
                    "Set the start quaternion for an agent in the scene");
LUA_SCRIPT_FUNCTION(LuaScene, SceneSetWalkBoxes, "nil SceneSetWalkBoxes(scene,walkboxes)",
                    "Set the walkboxes used by the scene.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneHide, "nil SceneHide(scene,bHide)",
                    "Hide or show the scene.  scene can be the scene name, scene agent, or a proper scene object.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneIsHidden, "d_bool SceneIsHidden(scene)",
                    "Is the scene hidden?  scene can be the scene name, scene agent, or a proper scene object.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneGetCamera, "agent SceneGetCamera(scene)",
                    "Get the scene's current view camera.  scene can be the scene name, scene agent, or a proper "
                    "scene object.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneGetSceneAgent, "agent SceneGetSceneAgent(scene)",
                    "Get the scene's scene agent.  scene can be the scene name, scene agent, or a proper scene "
                    "object.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneFind, "scene SceneFind(name)", "Get the scene from the name or from the scene agent.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneGetAgentSceneProps, "properties SceneGetAgentSceneProps(scene,agent_name)",
                    "Get the scene properties for the given agent.");
LUA_SCRIPT_FUNCTION(LuaScene, SceneGetBottomScene, "scene SceneGetBottomScene()", "");
LUA_SCRIPT_FUNCTION(LuaScene, SceneSetRenderPriority, "nil SceneSetRenderPriority(scene,newPriority)", "");
LUA_SCRIPT_FUNCTION(LuaScene, SceneRestoreAllAgents, "nil SceneRestoreAllAgents(scene)",
                    "Restores all agents in a scene to their initial states.");

namespace {

// A scene argument read as an object: a name, a scene, a scene's resource or an agent standing for
// its scene.
Scene *ReadScene(lua_State *L, int index) { return ScriptManager::GetSceneObject(L, index); }

// A scene argument read as a resource handle: a scene file name or a scene resource's script object.
// A scene's own script object (SceneFind's result) and an agent's script object name no resource
// and give an empty handle.
Handle<Scene> ReadSceneHandle(lua_State *L, int index) { return ScriptManager::GetResourceHandle<Scene>(L, index); }

// The runtime set of the scene's live scene agent; null without one.
PropertySet *SceneAgentProps(Scene *scene) {
    // Both steps may come up empty: a null scene skips the lookup, and a scene may have no agent
    // at the moment.
    Ptr<Agent> agent = scene ? scene->GetSceneAgent() : nullptr;
    // The set is borrowed, not owned. Callers write one key and return, and should not keep the
    // pointer, because the agent reference held here ends with this function.
    return agent ? agent->GetProps().GetObject() : nullptr;
}

// The open and add functions: the file name unchanged, and the entry text given or, without one,
// the scene's default entry (its function named after the file-name part).
template <void (*Queue)(const String &, const String &), void (*QueueDefault)(const String &)>
int QueueScene(lua_State *L, LuaCallFrame &frame) {
    // Expect is not used here because the entry name is optional, so the argument count has to
    // stay open.
    frame.Trace();
    // Taken before the stack is cleared, since the count is what later tells a missing entry name
    // from a given one.
    const int count = lua_gettop(L);
    // Only a text names a scene file (a number has no ".scene" extension); anything else opens
    // nothing, and the script's line is named here, where the later failure could not name it.
    if (lua_type(L, 1) != LUA_TSTRING) [[unlikely]]
        ScriptArguments::WarnExpected(L, 1, "a scene file name");
    // The warning above does not stop the call; a wrong first argument still passes through here
    // and is queued as whatever text ReadString makes of it.
    const String name = LuaArguments::ReadString(L, 1);
    const String entry = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // The choice rests on the number of arguments, not on the entry text. One argument takes the
    // default entry, while two arguments pass the second on even when it is nil or empty.
    if (count < 2)
        QueueDefault(name);
    else
        Queue(name, entry);
    return frame.Return(0);
}

// These four wrappers give QueueScene functions of exactly the pointer types its template
// parameters name. Scene::QueueOpen and Scene::QueueAdd are called with one or two arguments, so
// they can't serve directly for both parameters.
void QueueOpenDefault(const String &name) { Scene::QueueOpen(name); }
void QueueAddDefault(const String &name) { Scene::QueueAdd(name); }
void QueueOpenWith(const String &name, const String &entry) { Scene::QueueOpen(name, entry); }
void QueueAddWith(const String &name, const String &entry) { Scene::QueueAdd(name, entry); }

} // namespace

// Builds a Scene in memory that holds a single agent record, serializes it into the stream opened
// for the file name, and discards it. Nothing is queued or opened, so a script that wants the new
// scene running must still call SceneOpen or SceneAdd.
static int luaSceneCreate(lua_State *L) {
    LuaCallFrame frame(L, sSceneCreateReg);
    frame.Trace();
    const int count = lua_gettop(L);
    const String fileName = LuaArguments::ReadString(L, 1);
    // The default set applies only when exactly one argument was passed; an explicit nil as second
    // argument goes through ReadString instead.
    const String propsName = count == 1 ? String("module_scene.prop") : LuaArguments::ReadString(L, 2);
    // A script writes only inside the game's folders.
    if (!LuaArguments::StaysInside(frame, fileName)) {
        lua_settop(L, 0);
        return frame.Return(0);
    }
    // The stream is declared outside the inner block, so it outlives the temporary scene and is
    // closed after that scene is gone.
    MetaStream stream;
    if (!stream.Open(fileName, MetaStream::eMode_Write)) {
        lua_settop(L, 0);
        return frame.Return(0);
    }
    {
        Scene scene;
        // The folder part is dropped for the scene's name, while the stream keeps the full path it
        // was opened with.
        scene.mName = String::GetFileName(fileName);
        Handle<PropertySet> props(propsName);
        // The one record carries the scene's own name, which is what makes it the record of the
        // scene agent. It starts at the origin with a default rotation.
        scene.AddAgentInfo(scene.mName, props, Vector3(0.0f, 0.0f, 0.0f), Quaternion(), false);
        PerformMetaOperation(&scene, MetaClassDescription_Typed<Scene>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        if (ConsoleBase *console = FileSysBase::Console())
            *console << "Created \"" << fileName << "\".\n";
    }
    lua_settop(L, 0);
    stream.Close();
    return frame.Return(0);
}

static int luaSceneOpen(lua_State *L) {
    LuaCallFrame frame(L, sSceneOpenReg);
    // The pair of queue functions is chosen at compile time; SceneAdd differs from this function
    // only in that pair and in its registration object.
    return QueueScene<&QueueOpenWith, &QueueOpenDefault>(L, frame);
}

static int luaSceneAdd(lua_State *L) {
    LuaCallFrame frame(L, sSceneAddReg);
    return QueueScene<&QueueAddWith, &QueueAddDefault>(L, frame);
}

// Adds an agent record at the origin with a default rotation. SceneSetAgentStartPosition and
// SceneSetAgentStartQuaternion find that record by the same name, so they have to come after this
// call.
static int luaSceneAddAgent(lua_State *L) {
    LuaCallFrame frame(L, sSceneAddAgentReg);
    if (!frame.Expect(3))
        return 0;
    Scene *scene = ReadScene(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    Handle<PropertySet> props = ScriptManager::GetResourceHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    // An agent name already in the scene is left as it is, so a second call with other properties
    // does not replace the first record. Properties that do not load add nothing.
    if (scene && props.GetObject() && !scene->FindAgentInfo(name))
        scene->AddAgentInfo(name, props, Vector3(0.0f, 0.0f, 0.0f), Quaternion(), false);
    return frame.Return(0);
}

static int luaSceneSetAgentStartPosition(lua_State *L) {
    LuaCallFrame frame(L, sSceneSetAgentStartPositionReg);
    if (!frame.Expect(5))
        return 0;
    Scene *scene = ReadScene(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    // Each read names its own stack index, so the order in which the compiler evaluates the
    // constructor arguments does not matter.
    const Vector3 position(LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4),
                           LuaArguments::ReadFloat(L, 5));
    lua_settop(L, 0);
    // The position goes into the record's own scene properties. An unknown scene or agent name
    // ends the call without a change or a message.
    if (Scene::AgentInfo *info = scene ? scene->FindAgentInfo(name) : nullptr)
        info->mAgentSceneProps.SetKeyValue("Scene: Start Position", position);
    return frame.Return(0);
}

static int luaSceneSetAgentStartQuaternion(lua_State *L) {
    LuaCallFrame frame(L, sSceneSetAgentStartQuaternionReg);
    if (!frame.Expect(6))
        return 0;
    Scene *scene = ReadScene(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    // The components are taken in the order x, y, z, w and stored as given; nothing here
    // normalizes them.
    const Quaternion rotation(LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4),
                              LuaArguments::ReadFloat(L, 5), LuaArguments::ReadFloat(L, 6));
    lua_settop(L, 0);
    if (Scene::AgentInfo *info = scene ? scene->FindAgentInfo(name) : nullptr)
        info->mAgentSceneProps.SetKeyValue("Scene: Start Quaterion", rotation);
    return frame.Return(0);
}

static int luaSceneSetWalkBoxes(lua_State *L) {
    LuaCallFrame frame(L, sSceneSetWalkBoxesReg);
    if (!frame.Expect(2))
        return 0;
    Scene *scene = ReadScene(L, 1);
    // The handle itself becomes the key's value. The object is asked for below only to make sure
    // the walk boxes load, so a bad name leaves the current ones in place.
    Handle<WalkBoxes> boxes = ScriptManager::GetResourceHandle<WalkBoxes>(L, 2);
    lua_settop(L, 0);
    // Without a live scene agent there is no set to carry the key to the scene.
    if (PropertySet *props = boxes.GetObject() ? SceneAgentProps(scene) : nullptr)
        props->SetKeyValue("Walk Boxes", boxes);
    return frame.Return(0);
}

static int luaSceneHide(lua_State *L) {
    LuaCallFrame frame(L, sSceneHideReg);
    if (!frame.Expect(2))
        return 0;
    Scene *scene = ReadScene(L, 1);
    // Lua counts only nil and false as false, so SceneHide(scene, 0) hides the scene just as true
    // does.
    const bool hide = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (scene)
        scene->SetHidden(hide);
    return frame.Return(0);
}

static int luaSceneIsHidden(lua_State *L) {
    LuaCallFrame frame(L, sSceneIsHiddenReg);
    if (!frame.Expect(1))
        return 0;
    Scene *scene = ReadScene(L, 1);
    lua_settop(L, 0);
    // A script can tell three cases apart: true, false, and nil for a scene that was not found. In
    // a plain Lua condition nil reads as not hidden.
    if (scene)
        lua_pushboolean(L, scene->IsHidden());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaSceneGetCamera(lua_State *L) {
    LuaCallFrame frame(L, sSceneGetCameraReg);
    if (!frame.Expect(1))
        return 0;
    Scene *scene = ReadScene(L, 1);
    lua_settop(L, 0);
    // The script receives the agent the camera belongs to, not the camera. A missing scene and a
    // scene without an active camera both end in a null agent here.
    Camera *camera = scene ? scene->GetActiveCamera() : nullptr;
    LuaArguments::PushObject<Agent>(L, camera ? camera->mpAgent.get() : nullptr);
    return frame.Return(1);
}

static int luaSceneGetSceneAgent(lua_State *L) {
    LuaCallFrame frame(L, sSceneGetSceneAgentReg);
    if (!frame.Expect(1))
        return 0;
    Scene *scene = ReadScene(L, 1);
    lua_settop(L, 0);
    // The local reference holds the agent until it has been pushed.
    Ptr<Agent> agent = scene ? scene->GetSceneAgent() : nullptr;
    LuaArguments::PushObject<Agent>(L, agent.get());
    return frame.Return(1);
}

static int luaSceneFind(lua_State *L) {
    LuaCallFrame frame(L, sSceneFindReg, LuaCallFrame::kQuery);
    if (!frame.Expect(1))
        return 0;
    // ReadScene does the whole search, so a name, a scene or an agent standing for its scene leads
    // to the same object.
    Scene *scene = ReadScene(L, 1);
    lua_settop(L, 0);
    LuaArguments::PushObject<Scene>(L, scene);
    return frame.Return(1);
}

static int luaSceneGetAgentSceneProps(lua_State *L) {
    LuaCallFrame frame(L, sSceneGetAgentScenePropsReg);
    if (!frame.Expect(2))
        return 0;
    // This goes through the resource handle, so a scene file name works, while the object returned
    // by SceneFind gives an empty handle and the answer nil.
    const Handle<Scene> sceneHandle = ReadSceneHandle(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    Scene *scene = sceneHandle.GetObject();
    Handle<PropertySet> props = scene ? scene->GetAgentSceneProps(name) : Handle<PropertySet>();
    // Tests whether the handle names a resource, not whether the set behind it is loaded, because
    // the handle is what the script receives.
    if (props.GetHandleObjectInfo())
        ScriptManager::PushValue(L, &props, MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaSceneGetBottomScene(lua_State *L) {
    LuaCallFrame frame(L, sSceneGetBottomSceneReg);
    if (!frame.Expect(0))
        return 0;
    // The first active scene counts as the bottom one. With no arguments to read, the stack needs
    // no clearing first.
    LuaArguments::PushObject<Scene>(L, Scene::GetFirstActiveScene());
    return frame.Return(1);
}

static int luaSceneSetRenderPriority(lua_State *L) {
    LuaCallFrame frame(L, sSceneSetRenderPriorityReg);
    if (!frame.Expect(2))
        return 0;
    const Handle<Scene> sceneHandle = ReadSceneHandle(L, 1);
    // Dropping the fraction before the range test means the tested value is the one stored: 2.9
    // gives 2 and -2.9 gives -2.
    const float value = std::trunc(LuaArguments::ReadFloat(L, 2));
    lua_settop(L, 0);
    Scene *scene = sceneHandle.GetObject();
    // Truncated toward zero; a value no int holds is no priority.
    const bool valid = value >= -2147483648.0f && value < 2147483648.0f;
    // The cast is reached only for values an int can hold, since converting others is undefined.
    // The upper bound is exclusive because 2147483647 has no exact float and would round up to
    // 2147483648; -2147483648 is exact and allowed. NaN fails both comparisons. As with the walk
    // boxes, the key goes to the live scene agent's set.
    if (PropertySet *props = valid ? SceneAgentProps(scene) : nullptr)
        props->SetKeyValue("Scene Render Priority", static_cast<int>(value));
    return frame.Return(0);
}

static int luaSceneRestoreAllAgents(lua_State *L) {
    LuaCallFrame frame(L, sSceneRestoreAllAgentsReg);
    if (!frame.Expect(1))
        return 0;
    Scene *scene = ReadScene(L, 1);
    lua_settop(L, 0);
    // The scene does the restoring itself; an unknown scene is passed over quietly.
    if (scene)
        scene->RestoreAllAgents();
    return frame.Return(0);
}
