// The category "LuaShader": script functions that change how an agent's mesh is drawn (its
// per-vertex alpha, the texture each texture instance draws, whether it is shown, how its texture
// coordinates move, scale and turn, and the light group of its textures) and which light groups a
// light agent belongs to. The texture instances belong to the agent's mesh render object; the
// alpha values to the shared mesh; the light groups live in keys of the agent's scene property set.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/Vector3.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/RenderObject_Mesh.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaShader, ShaderAdjustAlphaBuffer, "nil ShaderAdjustAlphaBuffer(agent,world_pos,radius,amount)",
                    "-");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderGetAverageAlphaBuffer, "float ShaderGetAverageAlphaBuffer(agent)", "-");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetAlphaBuffer, "nil ShaderSetAlphaBuffer(agent,value)", "-");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSwapTexture, "nil ShaderSwapTexture(agent,cur_texture,new_texture)",
                    "Swap the given texture with the new texture");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderOverrideTexture, "nil ShaderOverrideTexture(agent,orig_texture,new_texture)",
                    "Override the original texture (or whatever texture is currently overriding it) with the new "
                    "texture");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderHideTexture, "nil ShaderHideTexture(agent,texture,onOff)",
                    "Hide or show the given texture");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetRotate, "nil ShaderSetRotate(agent,texture,degrees)",
                    "Set the degress of rotation for the given texutre");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetScaleV, "nil ShaderSetScaleV(agent,texture,v_scale_value)",
                    "Set the scale value for the V direction in the given texutre");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetScaleU, "nil ShaderSetScaleU(agent,texture,u_scale_value)",
                    "Set the scale value for the U direction in the given texutre");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetMoveV, "nil ShaderSetMoveV(agent,texture,v_move_value)",
                    "Set the move (translate) value for the V direction in the given texutre");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetMoveU, "nil ShaderSetMoveU(agent,texture,u_move_value)",
                    "Set the move (translate) value for the U direction in the given texutre");
LUA_SCRIPT_FUNCTION(LuaShader, ShaderSetLightGroup, "nil ShaderSetLightGroup(agent,lightGroup)",
                    "Add light group to agent");
LUA_SCRIPT_FUNCTION(LuaShader, LightRemoveGroup, "nil LightRemoveGroup(agent,lightGroup)",
                    "Revmove light agent from light group.");
LUA_SCRIPT_FUNCTION(LuaShader, LightAddGroup, "nil LightAddGroup(agent,lightGroup)", "Add light agent to light group.");

namespace {

constexpr const char *kLightingGroupsKey = "Render Lighting Groups";
constexpr const char *kLightGroupsKey = "Light Groups";
// What a tree node of a set of names costs beside the name's bytes.
constexpr size_t kGroupNodeBytes = 4 * sizeof(void *) + sizeof(String);
// What the average alpha reads when there is no mesh to ask.
constexpr float kNoMeshAverageAlpha = 0.9f;

using TextureInstance = RenderObject_Mesh::TextureInstance;

RenderObject_Mesh *MeshObjectOf(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<RenderObject_Mesh>(String(), false) : nullptr;
}

// The agent's mesh, loaded on demand; null without agent, render object or loadable mesh.
D3DMesh *MeshOf(Agent *agent) {
    RenderObject_Mesh *object = MeshObjectOf(agent);
    return object ? object->mhD3DMesh.GetObject() : nullptr;
}

// The first texture instance of the agent that now draws the texture; null when the texture does
// not load or no instance draws it.
TextureInstance *InstanceDrawing(Agent *agent, const Handle<D3DTexture> &texture) {
    RenderObject_Mesh *object = MeshObjectOf(agent);
    if (!object || !texture.GetObject())
        return nullptr;
    return object->FindTextureInstance(texture);
}

// The texture-coordinate setters: one float field of the instance that draws the texture.
template <float TextureInstance::*Field> int SetInstanceValue(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(3))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const Handle<D3DTexture> texture = ScriptManager::GetResourceHandle<D3DTexture>(L, 2);
    const float value = LuaArguments::ReadFloat(L, 3);
    lua_settop(L, 0);
    if (TextureInstance *instance = InstanceDrawing(agent, texture))
        instance->*Field = value;
    return frame.Return(0);
}

void WriteLine(const char *text, const String &value) {
    if (ConsoleBase *console = ScriptManager::Console("ScriptOutput"))
        *console << text << value << "\n";
}

// The bytes a set of group names holds: each name and its tree node.
size_t LightGroupBytes(const Set<String> &groups) {
    size_t bytes = 0;
    for (const String &group : groups)
        bytes += kGroupNodeBytes + group.size();
    return bytes;
}

// The two light-group functions: the diagnostic lines, then the group added to or removed from
// the set the agent's scene property set holds; the set is written back only when it changed.
// False when the scripts' memory limit refuses a new name (nothing changed, the frame's work not
// yet done); else the function's result count is in `results`.
bool ChangeLightGroupsHeld(lua_State *L, const LuaFunctionRegObject &reg, bool add, int &results) {
    LuaCallFrame frame(L, reg);
    results = 0;
    if (!frame.Expect(2))
        return true;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    if (!agent) {
        lua_settop(L, 0);
        results = frame.Return(0);
        return true;
    }
    WriteLine(add ? "light agent name in  LightAddGroup  is: " : "light agent name in  LightRemoveGroup is: ",
              agent->GetName());
    const String group = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    WriteLine(add ? "light group name in  LightAddGroup  is: " : "light group name in  LightRemoveGroup is: ",
              group);
    Handle<PropertySet> sceneProps = agent->GetSceneProperties();
    PropertySet *props = sceneProps.GetObject();
    if (!props) {
        results = frame.Return(0);
        return true;
    }
    Set<String> groups;
    props->GetKeyValue(kLightGroupsKey, groups, true);
    const bool present = groups.count(group) != 0;
    if (add && !present) {
        // The set's own key holds the names scripts gave it.
        groups.insert(group);
        const size_t bytes = LightGroupBytes(groups);
        if (!LuaArguments::MayHoldInKey(L, props, kLightGroupsKey, bytes))
            return false;
        props->SetKeyValue(kLightGroupsKey, groups);
        LuaArguments::HoldInKey(props, kLightGroupsKey, bytes);
    } else if (!add && present) {
        groups.erase(group);
        props->SetKeyValue(kLightGroupsKey, groups);
        LuaArguments::HoldInKey(props, kLightGroupsKey, LightGroupBytes(groups));
    }
    results = frame.Return(0);
    return true;
}

int ChangeLightGroups(lua_State *L, const LuaFunctionRegObject &reg, bool add) {
    int results;
    if (ChangeLightGroupsHeld(L, reg, add, results))
        return results;
    ScriptMemory::RaiseRefused(L);
}

} // namespace

// ---- The alpha buffer ----

static int luaShaderAdjustAlphaBuffer(lua_State *L) {
    LuaCallFrame frame(L, sShaderAdjustAlphaBufferReg);
    if (!frame.Expect(4))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Vector3 point(0.0f, 0.0f, 0.0f);
    ScriptManager::GetVector3(L, 2, point);
    const float radius = LuaArguments::ReadFloat(L, 3);
    const float amount = LuaArguments::ReadFloat(L, 4);
    lua_settop(L, 0);
    if (D3DMesh *mesh = MeshOf(agent)) {
        // The point in the agent's own space, where the mesh's positions are.
        const Vector3 local = agent->GetNode()->GetWorldTransform().ApplyInverse(point);
        mesh->AdjustAlphaBuffer(local, radius, amount);
    }
    return frame.Return(0);
}

static int luaShaderGetAverageAlphaBuffer(lua_State *L) {
    LuaCallFrame frame(L, sShaderGetAverageAlphaBufferReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    D3DMesh *mesh = MeshOf(agent);
    // A mesh without vertices averages 1, the value every vertex starts with.
    lua_pushnumber(L, mesh ? mesh->GetAverageAlphaBuffer() : kNoMeshAverageAlpha);
    return frame.Return(1);
}

static int luaShaderSetAlphaBuffer(lua_State *L) {
    LuaCallFrame frame(L, sShaderSetAlphaBufferReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const float value = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    if (D3DMesh *mesh = MeshOf(agent))
        mesh->SetAlphaBuffer(value);
    return frame.Return(0);
}

// ---- Texture instances ----

static int luaShaderSwapTexture(lua_State *L) {
    LuaCallFrame frame(L, sShaderSwapTextureReg);
    if (!frame.Expect(3))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const Handle<D3DTexture> current = ScriptManager::GetResourceHandle<D3DTexture>(L, 2);
    const Handle<D3DTexture> replacement = ScriptManager::GetResourceHandle<D3DTexture>(L, 3);
    lua_settop(L, 0);
    if (replacement.GetObject())
        if (TextureInstance *instance = InstanceDrawing(agent, current))
            instance->mhTexture = replacement;
    return frame.Return(0);
}

static int luaShaderOverrideTexture(lua_State *L) {
    LuaCallFrame frame(L, sShaderOverrideTextureReg);
    if (!frame.Expect(3))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const Handle<D3DTexture> original = ScriptManager::GetResourceHandle<D3DTexture>(L, 2);
    const Handle<D3DTexture> replacement = ScriptManager::GetResourceHandle<D3DTexture>(L, 3);
    lua_settop(L, 0);
    RenderObject_Mesh *object = MeshObjectOf(agent);
    D3DMesh *mesh = object ? object->mhD3DMesh.GetObject() : nullptr;
    if (!mesh || !original.GetObject() || !replacement.GetObject())
        return frame.Return(0);
    // By the mesh's own texture names, so the instance is found whatever it draws now; the last
    // equal name wins.
    const String &name = original.GetObjectName();
    int32_t found = -1;
    for (int32_t i = 0; i < mesh->mTextureList.mSize; ++i)
        if (mesh->mTextureList.mpStorage[i] == name)
            found = i;
    if (found >= 0 && found < object->mTextureInstances.mSize)
        object->mTextureInstances.mpStorage[found].mhTexture = replacement;
    return frame.Return(0);
}

static int luaShaderHideTexture(lua_State *L) {
    LuaCallFrame frame(L, sShaderHideTextureReg);
    if (!frame.Expect(3))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const Handle<D3DTexture> texture = ScriptManager::GetResourceHandle<D3DTexture>(L, 2);
    const bool hidden = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (TextureInstance *instance = InstanceDrawing(agent, texture))
        instance->mbHidden = d_bool(hidden);
    return frame.Return(0);
}

static int luaShaderSetRotate(lua_State *L) {
    return SetInstanceValue<&TextureInstance::mRotate>(L, sShaderSetRotateReg);
}
static int luaShaderSetScaleV(lua_State *L) {
    return SetInstanceValue<&TextureInstance::mScaleV>(L, sShaderSetScaleVReg);
}
static int luaShaderSetScaleU(lua_State *L) {
    return SetInstanceValue<&TextureInstance::mScaleU>(L, sShaderSetScaleUReg);
}
static int luaShaderSetMoveV(lua_State *L) {
    return SetInstanceValue<&TextureInstance::mXlateV>(L, sShaderSetMoveVReg);
}
static int luaShaderSetMoveU(lua_State *L) {
    return SetInstanceValue<&TextureInstance::mXlateU>(L, sShaderSetMoveUReg);
}

// ---- Light groups ----

static int luaShaderSetLightGroup(lua_State *L) {
    LuaCallFrame frame(L, sShaderSetLightGroupReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const String group = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    D3DMesh *mesh = MeshOf(agent);
    Handle<PropertySet> sceneProps = mesh ? agent->GetSceneProperties() : Handle<PropertySet>();
    PropertySet *props = sceneProps.GetObject();
    if (!props)
        return frame.Return(0);
    Map<String, String> groups;
    props->GetKeyValue(kLightingGroupsKey, groups, true);
    if (ConsoleBase *console = ScriptManager::Console("ScriptOutput"))
        *console << "numDiffuseMaps: " << mesh->mTextureList.mSize << "\n";
    for (int32_t i = 0; i < mesh->mTextureList.mSize; ++i) {
        const String &name = mesh->mTextureList.mpStorage[i];
        WriteLine("texture name : ", name);
        groups[name] = group;
    }
    props->SetKeyValue(kLightingGroupsKey, groups);
    return frame.Return(0);
}

static int luaLightRemoveGroup(lua_State *L) { return ChangeLightGroups(L, sLightRemoveGroupReg, false); }
static int luaLightAddGroup(lua_State *L) { return ChangeLightGroups(L, sLightAddGroupReg, true); }
