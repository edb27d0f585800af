/*
 * Keeps the running scenes and the agents in them. The Queue calls only note opens, adds and agent
 * removals; UpdateAll carries them out, after the set-up calls of new agents. Initialize turns a
 * scene's agent records into live agents and puts the scene on the shared list of active scenes;
 * Shutdown destroys the agents and takes the scene off, while the records stay. An agent's
 * properties form a chain: its runtime set, the record's scene set, then the class properties.
 * Loading and saving deal with the records, not with live agents.
 */
#include "scene/Scene.h"

#include "Shared/Elements/PathCaseResolver.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "resource/ResourceRequester.h"
#include "render/RenderObjectInterface.h"
#include "resource/SaveGame.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/CursorRollover.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/SceneEntryReport.h"
#include "scene/Trigger.h"
#include "scene/WalkBoxes.h"
#include "script/LuaCompat.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

RESOURCE_CACHE(Scene, "scene");

namespace {

// The scenes whose mbActive is set, in ascending render priority.
LinkedList<Scene> &ActiveScenes() {
    // The links are the scene's own mpPrev and mpNext, so a scene can be on this list only once,
    // and Shutdown can tell from them whether it is.
    static LinkedList<Scene> list;
    return list;
}

// The pending open: both strings empty when none is pending.
struct PendingOpen {
    String mSceneName;
    String mEntryCommand;
    bool mbDefaultEntry = false;
};

PendingOpen &Open() {
    static PendingOpen open;
    return open;
}

DCArray<Scene::AddSceneInfo> &PendingAdds() {
    static DCArray<Scene::AddSceneInfo> adds;
    return adds;
}

// Called first by ResetGameWorld when set; while it is null, the reset goes straight to its own
// steps.
void (*sWorldResetSteps)() = nullptr;

// Keys of a record's scene property set. They are saved with the scene, so the exact spelling
// matters: a changed string would no longer find the values stored under the old one.
constexpr const char *kStartPosition = "Scene: Start Position";
constexpr const char *kStartRotation = "Scene: Start Quaterion";
constexpr const char *kStartVisibility = "Scene: Start Visibility";
constexpr const char *kTransient = "Scene: Transient";
constexpr const char *kAttached = "Scene: Attached";
constexpr const char *kAttachAgent = "Scene: Attach Agent";
constexpr const char *kAttachNode = "Scene: Attach Node";

template <class T> T KeyOr(PropertySet &set, const char *key, const T &fallback) {
    // The result of GetKeyValue is not looked at: a key that is not found leaves the fallback in
    // place.
    T value = fallback;
    set.GetKeyValue(key, value, true);
    return value;
}

// The scene of the name through the scene cache, loaded on demand; null, with an error line (a
// damaged file has said what is wrong with it before), when it gives none.
Scene *LookUpScene(const String &name, Handle<Scene> &handle) {
    // The handle belongs to the caller, so it lasts as long as the caller works with the returned
    // pointer.
    handle = name;
    Scene *scene = handle.GetObject();
    if (!scene)
        if (ConsoleBase *console = ConsoleFor(nullptr, ConsoleBase::kError))
            *console << "Scene \"" << name << "\" could not be loaded; it is not opened.\n";
    return scene;
}

// The default entry calls the global function named after the scene (its file name up to the last
// '.'), when a script defines it (else a warning names the scene); a command given by a script
// runs as a command line.
void RunEntry(const String &sceneName, const String &command, bool defaultEntry) {
    if (defaultEntry) {
        String function = String::GetFileName(sceneName);
        // Only the last dot counts: "cave.night.scene" calls "cave.night". A name like ".scene"
        // leaves nothing to call and ends quietly.
        const size_t dot = function.rfind('.');
        if (dot != String::npos)
            function.erase(dot);
        if (function.empty())
            return;
        if (ScriptManager::FunctionExists(function))
            ScriptManager::CallFunction(function, nullptr, nullptr);
        else
            SceneEntryReport::Write(sceneName, function);
        return;
    }
    if (!command.empty())
        ScriptManager::ExecuteCommand(command);
}

// The script of the preference "LUA System File", read through the engine's script loader from the
// data folders; a name that leaves them is refused.
void RunSystemFile() {
    Handle<PropertySet> prefs{String("prefs.prop")};
    PropertySet *set = prefs.GetObject();
    String name;
    // Having no system file is allowed, so a missing preference set, a missing key and an empty
    // name all end here without a message.
    if (!set || !set->GetKeyValue("LUA System File", name, true) || name.empty())
        return;
    if (!SaveGame::IsSafeName(name)) {
        if (ConsoleBase *console = ConsoleFor("ScriptError"))
            *console << "\"LUA System File\" \"" << name << "\" is not a file of the data folders\n";
        return;
    }
    if (lua_State *L = ScriptManager::GetLuaState())
        LuaCompat::DoFile(L, name.c_str());
}

// Null when there is no cache manager or it has no record of the scene; Initialize then takes no
// lock and Shutdown has none to give back.
Ptr<CachedObjInterface> CacheRecordOf(const Scene *scene) {
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    return manager ? manager->FindCachedObject<Scene>(scene) : Ptr<CachedObjInterface>();
}

} // namespace

// ---- Construction ----

Scene::Scene() { CreateLightGroup(String("default")); }

Scene::~Scene() {
    // Comes before the records are deleted, because it finds the live agents through them.
    Shutdown();
    ClearLightGroups();
    while (AgentInfo *info = mAgentList.mpHead)
        DeleteAgentInfo(info);
    // Shutdown empties the queue before it destroys the remaining agents, so what their
    // destruction queued is released here.
    for (int32_t i = 0; i < mAgentsToDestroy.mSize; ++i)
        mAgentsToDestroy.mpStorage[i] = nullptr;
    // Objects that outlive their scene are in no list any more.
    while (RenderObjectInterface *object = mRenderObjects.RemoveHead())
        object->mpScene = nullptr;
    mhWalkBoxes.ClearHandle();
}

// ---- Queues ----

void Scene::QueueOpen(const String &sceneName, const String &entryCommand) {
    // There is room for one open only: a later call in the same frame replaces the earlier one,
    // entry command included.
    PendingOpen &open = Open();
    open.mSceneName = sceneName;
    open.mEntryCommand = entryCommand;
    open.mbDefaultEntry = false;
}

void Scene::QueueOpen(const String &sceneName) {
    QueueOpen(sceneName, String());
    // Set after the call, which clears the flag.
    Open().mbDefaultEntry = true;
}

void Scene::QueueAdd(const String &sceneName, const String &entryCommand) {
    DCArray<AddSceneInfo> &adds = PendingAdds();
    // A scene is added once per pass. The first request wins, and the entry command of a repeated
    // one is dropped.
    for (int32_t i = 0; i < adds.mSize; ++i)
        if (adds.mpStorage[i].mSceneName == sceneName)
            return;
    AddSceneInfo &info = adds.Push_Back();
    info.mSceneName = sceneName;
    info.mEntryCommand = entryCommand;
}

void Scene::QueueAdd(const String &sceneName) {
    const int32_t before = PendingAdds().mSize;
    QueueAdd(sceneName, String());
    // The array grows only if the name was new. With two adds pending, a new one lands at index 2,
    // the old count; for a repeated name nothing grows, and the entry queued first keeps its own
    // flag.
    if (PendingAdds().mSize > before)
        PendingAdds().mpStorage[before].mbDefaultEntry = true;
}

// The queue keeps a reference, so the agent's memory lasts until the pass. Queueing an agent twice
// is allowed; DestroyQueuedAgents acts on it once.
void Scene::QueueAgentDestroy(Ptr<Agent> agent) {
    if (agent)
        mAgentsToDestroy.Push_Back(agent);
}

bool Scene::IsAgentDestroyQueued(const Agent *agent) const {
    for (int32_t i = 0; i < mAgentsToDestroy.mSize; ++i)
        if (mAgentsToDestroy.mpStorage[i].get() == agent)
            return true;
    return false;
}

bool Scene::AnyAgentDestroyQueued() {
    // Scenes that are not active are not asked. UpdateAll does not visit their queues either;
    // those are worked off by Shutdown.
    for (const Scene *scene = ActiveScenes().mpHead; scene; scene = scene->mpNext)
        if (scene->mAgentsToDestroy.mSize > 0)
            return true;
    return false;
}

// ---- The frame's update ----

void Scene::UpdateAll() {
    // Set-up calls, for the records that exist now: agents made by these calls wait for the next
    // update.
    for (Scene *scene = ActiveScenes().mpHead; scene; scene = scene->mpNext) {
        AgentInfo *last = scene->mAgentList.mpTail;
        for (AgentInfo *info = scene->mAgentList.mpHead; info; info = info == last ? nullptr : info->mpNext) {
            // While no script defines OnSetupAgent the record is not marked, so it is tried again
            // at each update and gets its call once the function exists.
            if (info->mbSetupDone || !info->mpAgent || !ScriptManager::FunctionExists("OnSetupAgent"))
                continue;
            ScriptObject *object = ScriptManager::GetOrCreateScriptObject(
                info->mpAgent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription());
            // Marked before the call, so the record counts as done whatever the script does.
            // CreateAgent clears the mark when it makes the agent anew.
            info->mbSetupDone = true;
            ScriptManager::CallFunction("OnSetupAgent", object, nullptr);
        }
    }

    // Follows the set-up calls, so an agent that its own set-up script queues for removal is gone
    // in the same update, and comes before the open, which shuts these scenes down.
    for (Scene *scene = ActiveScenes().mpHead; scene; scene = scene->mpNext)
        scene->DestroyQueuedAgents();

    // The open is taken off the queue before its scripts run, so an open they queue waits for the
    // next update instead of being lost.
    if (!Open().mSceneName.empty()) {
        const PendingOpen open = Open();
        Open() = PendingOpen();
        // The room's files are found by names that repeat: each is resolved on disk once.
        PathCaseResolver::LoadScope load;
        Handle<Scene> handle;
        if (Scene *scene = LookUpScene(open.mSceneName, handle)) {
            // Reset only once the new scene is loaded: if it cannot be, the running scenes carry
            // on. The reset also shuts this scene down if it was active, so reopening a running
            // scene passes the check in Initialize.
            ResetGameWorld();
            scene->Initialize();
            // Runs between Initialize and the entry, so the entry can use what the system file
            // defines. Added scenes do not run it again.
            RunSystemFile();
            RunEntry(open.mSceneName, open.mEntryCommand, open.mbDefaultEntry);
        }
    }

    // Each add is copied before its scripts run: they may queue more adds, which grow the array and
    // are carried out in this same pass.
    for (int32_t i = 0; i < PendingAdds().mSize; ++i) {
        const AddSceneInfo add = PendingAdds().mpStorage[i];
        PathCaseResolver::LoadScope load;
        Handle<Scene> handle;
        if (Scene *scene = LookUpScene(add.mSceneName, handle)) {
            // Unlike an open, an add resets nothing: the active scenes stay, and this one takes
            // its place among them by render priority.
            scene->Initialize();
            RunEntry(add.mSceneName, add.mEntryCommand, add.mbDefaultEntry);
        }
    }
    // The entries stay until the whole pass is done, so QueueAdd turns away a scene that was
    // already handled in this pass, which keeps two scenes whose scripts add each other from
    // looping forever.
    DCArray<AddSceneInfo> &adds = PendingAdds();
    while (adds.mSize > 0)
        adds.RemoveElement(adds.mSize - 1);
}

bool Scene::IsAnySceneQueued() { return !Open().mSceneName.empty() || PendingAdds().mSize > 0; }

void Scene::SetWorldResetSteps(void (*steps)()) { sWorldResetSteps = steps; }

void Scene::ResetGameWorld() {
    // Everything that may refer to agents is cleared first: the trigger lists, the rollover
    // callbacks and the script objects all go while the scenes and their agents still exist.
    if (sWorldResetSteps)
        sWorldResetSteps();
    Trigger::ClearAllInsideLists();
    CursorRollover::SetRolledOnCallback(String());
    CursorRollover::SetRolledOffCallback(String());
    ScriptManager::ExecuteCommand("InputMapperDeactivateAll()");
    ScriptManager::DestroyAllObjects();
    // Shutdown takes the scene off the list, so the head changes each time and the loop ends.
    while (Scene *scene = ActiveScenes().mpHead)
        scene->Shutdown();
}

// ---- Initialization and shutdown ----

void Scene::Initialize() {
    if (mbActive) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Scene \"" << mName << "\" is already active, can't initialize twice!\n";
        return;
    }
    if (Ptr<CachedObjInterface> record = CacheRecordOf(this)) {
        // The flag records that this lock was taken, so Shutdown gives back one lock for each one
        // taken, and none for a scene that had no cache record.
        ++record->mHandleLockCount;
        mbHoldsCacheLock = true;
    }
    // Camera calls do nothing while OwnLayer gives null, so the layer named after the scene is
    // made before the agents.
    AddCameraLayer(mName);

    // Records marked transient get no agent here; theirs are made on request by AddAgent.
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
        if (!KeyOr<d_bool>(info->mAgentSceneProps, kTransient, false))
            CreateAgent(*info);

    // Attaching needs a pass of its own: the agent to attach to may stand later in the list, and
    // all of them have to exist first.
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext) {
        PropertySet &props = info->mAgentSceneProps;
        if (!info->mpAgent || KeyOr<d_bool>(props, kTransient, false) || !KeyOr<d_bool>(props, kAttached, false))
            continue;
        const String attachAgent = KeyOr<String>(props, kAttachAgent, String());
        const String attachNode = KeyOr<String>(props, kAttachNode, String());
        AgentInfo *target = FindAgentInfo(attachAgent);
        // An agent whose target has no record, no live agent or no node of that name stays
        // unattached, and nothing is reported.
        if (!target || !target->mpAgent)
            continue;
        Ptr<Node> parent = target->mpAgent->GetNode()->FindNode(attachNode);
        if (parent)
            info->mpAgent->GetNode()->AttachTo(parent, false);
    }

    // The flag comes first because SetRenderPriority only stores the number while the scene is
    // inactive. The scene is put at the tail just to be on the list; SetRenderPriority then moves
    // it to its place.
    mbActive = true;
    ActiveScenes().AddTail(this);
    SetRenderPriority(mRenderPriority);
    // Comes last, when the agents made from the records exist and the scene is on the active list.
    SaveGame::ApplyAgentInfo();
}

// Can be called on a scene that is not active, as the destructor may do: each step first checks
// what there is to undo. The records are kept, so a later Initialize can make the agents again.
void Scene::Shutdown() {
    // Only an active scene holds a lock of its cache record.
    if (mbHoldsCacheLock) {
        if (Ptr<CachedObjInterface> record = CacheRecordOf(this))
            if (record->mHandleLockCount > 0)
                --record->mHandleLockCount;
        mbHoldsCacheLock = false;
    }
    // A queued removal deletes the record along with the agent, which the loops below do not, so a
    // removed agent does not come back when the scene is initialized again.
    DestroyQueuedAgents();
    // Nodes are detached from their parents and their children moved away first, so no node keeps
    // a link to a node that goes with its agent.
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
        if (info->mpAgent)
            if (Node *node = info->mpAgent->GetNode()) {
                node->Detach(true);
                // Detaching takes the first child off the node, so the next one moves up until
                // none is left.
                while (node->mpFirstChild)
                    node->mpFirstChild->Detach(true);
            }
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
        if (info->mpAgent)
            Agent::Destroy(info->mpAgent);
    // After the agents: their lights leave the groups as they go, and a group deleted first would
    // be made again by a departing light. No group is left, not even "default".
    ClearLightGroups();
    // A scene that is alone on the list has neither neighbour, so the links are not enough and the
    // head is compared too. A scene that is not on the list passes none of the three tests and is
    // left alone.
    if (mpPrev || mpNext || ActiveScenes().mpHead == this)
        ActiveScenes().Remove(this);
    while (CameraLayer *layer = mCameraLayers.RemoveHead())
        delete layer;
    mbActive = false;
}

// The record must have a live agent. The node's children outlive it and move up one level: in a
// chain A, B, C, destroying B leaves C attached to A, and if B has no parent, C becomes a root.
void Scene::DestroyRecordAgent(AgentInfo &info) {
    Node *node = info.mpAgent->GetNode();
    if (node) {
        while (Node *child = node->mpFirstChild) {
            if (node->mpParent)
                child->AttachTo(node->mpParent, true);
            else
                child->Detach(true);
        }
        node->Detach(true);
    }
    Agent::Destroy(info.mpAgent);
}

void Scene::DestroyQueuedAgents() {
    // The count is read at each step: a destroyed agent's components may queue more. Queued agents
    // are compared by address only, so one destroyed earlier in the pass is never touched again.
    for (int32_t i = 0; i < mAgentsToDestroy.mSize; ++i) {
        Agent *agent = mAgentsToDestroy.mpStorage[i];
        bool seen = !agent;
        // Skips an agent already handled in this pass. With A, B, A queued, the third entry
        // matches the first and is passed over.
        for (int32_t j = 0; j < i && !seen; ++j)
            seen = mAgentsToDestroy.mpStorage[j].get() == agent;
        if (seen)
            continue;
        for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
            if (info->mpAgent.get() == agent) {
                DeleteAgentInfo(info);
                // The record is deleted by now, so the loop must not step on through its link.
                break;
            }
    }
    // Taken from the end, so no remaining entry has to move.
    while (mAgentsToDestroy.mSize > 0)
        mAgentsToDestroy.RemoveElement(mAgentsToDestroy.mSize - 1);
}

// The record leaves the list before its agent is destroyed, so nothing that runs during the
// destruction can find it by name.
void Scene::DeleteAgentInfo(AgentInfo *info) {
    mAgentList.Remove(info);
    if (info->mpAgent)
        DestroyRecordAgent(*info);
    delete info;
}

// ---- The active scenes ----

Scene *Scene::GetFirstActiveScene() { return ActiveScenes().mpHead; }

bool Scene::IsAnySceneActive() { return ActiveScenes().mCount > 0; }

// The list ascends by render priority, so its head is the bottom scene. Gives an empty name when
// no scene is active.
String Scene::GetBottomSceneName() {
    Scene *bottom = ActiveScenes().mpHead;
    return bottom ? bottom->mName : String();
}

// Ignores case, unlike the exact match of agent names in FindAgentInfo.
Scene *Scene::FindActiveScene(const String &name) {
    for (Scene *scene = ActiveScenes().mpHead; scene; scene = scene->mpNext)
        if (String::IsEqualNoCase(scene->mName, name))
            return scene;
    return nullptr;
}

bool Scene::IsSceneActive(const String &name) { return FindActiveScene(name) != nullptr; }

void Scene::SetWalkBoxes(Handle<WalkBoxes> walkBoxes) {
    mhWalkBoxes = walkBoxes;
    // The result is not needed: the call has the walk boxes loaded now rather than when they are
    // first used.
    mhWalkBoxes.GetObject();
}

void Scene::SetRenderPriority(int priority) {
    mRenderPriority = priority;
    // An inactive scene is on no list; it only keeps the number, which Initialize uses to place
    // it.
    if (!mbActive)
        return;
    PlaceOnActiveList();
}

void Scene::PlaceOnActiveList() {
    LinkedList<Scene> &list = ActiveScenes();
    list.Remove(this);
    // The scene goes before the first one of strictly higher priority, so among equals it comes
    // last. With 0, 10 and 20 on the list, another 10 goes between the 10 and the 20.
    for (Scene *scene = list.mpHead; scene; scene = scene->mpNext)
        if (scene->mRenderPriority > mRenderPriority) {
            list.InsertBefore(this, scene);
            return;
        }
    list.AddTail(this);
}

// ---- Drawing ----

void Scene::AddRenderObject(RenderObjectInterface *object) {
    // Refuses an object that is already on a list. The head is compared too, because a lone object
    // has no neighbours.
    if (!object || object->mpPrev || object->mpNext || mRenderObjects.mpHead == object)
        return;
    object->mpScene = this;
    // The list ascends by layer, and objects of the same layer keep the order they were added in.
    // With layers 0 and 5 on the list, a 3 goes between them and another 5 goes last.
    for (RenderObjectInterface *other = mRenderObjects.mpHead; other; other = other->mpNext)
        if (other->mRenderLayer > object->mRenderLayer) {
            mRenderObjects.InsertBefore(object, other);
            return;
        }
    mRenderObjects.AddTail(object);
}

void Scene::RemoveRenderObject(RenderObjectInterface *object) {
    // An object that belongs to another scene is on that scene's list and must not be unlinked
    // through this one.
    if (!object || object->mpScene != this)
        return;
    mRenderObjects.Remove(object);
}

void Scene::Render() {
    if (mbHidden)
        return;
    // The whole list is walked once for each pass, so nothing of pass 1 is drawn before the last
    // object has had pass 0. Objects without an agent have nothing to hide them but the scene.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (RenderObjectInterface *object = mRenderObjects.mpHead; object; object = object->mpNext)
            if (!object->mpAgent || !object->mpAgent->IsHidden())
                object->Render(pass);
}

// ---- Cameras ----

CameraLayer *Scene::AddCameraLayer(const String &name) {
    auto *layer = new CameraLayer;
    layer->mpScene = this;
    layer->mName = name;
    // The newest layer goes to the front, so GetActiveCamera asks it before the older ones.
    mCameraLayers.AddHead(layer);
    return layer;
}

void Scene::RemoveCameraLayer(const String &name) {
    // Removes one layer only; when several share the name, it is the newest.
    for (CameraLayer *layer = mCameraLayers.mpHead; layer; layer = layer->mpNext)
        if (layer->mName == name) {
            mCameraLayers.Remove(layer);
            delete layer;
            return;
        }
}

void Scene::ActivateCamera(Camera *camera) {
    if (CameraLayer *layer = OwnLayer())
        layer->SetOnlyCamera(camera);
}

CameraLayer *Scene::PushCamera(Camera *camera) {
    CameraLayer *layer = OwnLayer();
    // Null tells the caller that the camera was not pushed, whether for want of a layer or because
    // the layer refused it.
    return layer && layer->PushCamera(camera) ? layer : nullptr;
}

void Scene::PopCamera(Camera *camera) {
    if (CameraLayer *layer = OwnLayer())
        layer->RemoveCamera(camera);
}

// The first layer that has a camera decides. Layers without one are passed over, so an empty layer
// at the front does not hide the cameras behind it.
Camera *Scene::GetActiveCamera() {
    for (CameraLayer *layer = mCameraLayers.mpHead; layer; layer = layer->mpNext)
        if (Camera *camera = layer->GetTopCamera())
            return camera;
    return nullptr;
}

void Scene::OnActiveCameraChanged(const String &value) {
    CameraLayer *own = OwnLayer();
    if (!own)
        return;
    // Without a colon the whole text serves both as layer name and as agent name. "ui:cam" sets
    // agent "cam" on layer "ui"; plain "cam" sets it on the scene's own layer unless a layer is
    // called "cam". The first colon splits, so "ui:a:b" gives the agent "a:b".
    String layerName = value;
    String agentName = value;
    const size_t colon = value.find(':');
    if (colon != String::npos) {
        layerName = value.substr(0, colon);
        agentName = value.substr(colon + 1);
    }
    CameraLayer *chosen = nullptr;
    if (!layerName.empty())
        for (CameraLayer *layer = mCameraLayers.mpHead; layer && !chosen; layer = layer->mpNext)
            if (layer->mName == layerName)
                chosen = layer;
    // An unknown or empty layer name falls back to the scene's own layer, so ":cam" sets "cam"
    // there.
    if (!chosen)
        chosen = own;
    // An empty agent name changes nothing on the own layer, but is passed on to a layer that was
    // named, as in "ui:".
    if (chosen == own && agentName.empty())
        return;
    chosen->SetCameraAgent(agentName);
}

// ---- Lights ----

void Scene::AddLightInstance(LightInstance *light) {
    if (light)
        mLightInstances.AddTail(light);
}

void Scene::RemoveLightInstance(LightInstance *light) {
    if (!light)
        return;
    mLightInstances.Remove(light);
    // A light can be in several groups, and each would keep a pointer to it if it were not taken
    // out here.
    for (const String &name : light->mGroups)
        if (LightGroup *group = GetLightGroup(name, true))
            group->RemoveLight(light);
}

// With create set the result is not null. Without it, null tells that no group has this exact
// name.
LightGroup *Scene::GetLightGroup(const String &name, bool create) {
    for (LightGroup *group = mLightGroups.mpHead; group; group = group->mpNext)
        if (group->mName == name)
            return group;
    return create ? CreateLightGroup(name) : nullptr;
}

// Does not look for an existing group of the name; GetLightGroup does that first, and with two of
// one name it would find only the older.
LightGroup *Scene::CreateLightGroup(const String &name) {
    auto *group = new LightGroup;
    group->mName = name;
    mLightGroups.AddTail(group);
    return group;
}

void Scene::ClearLightGroups() {
    while (LightGroup *group = mLightGroups.RemoveHead())
        delete group;
}

// ---- Reflection ----

MetaClassDescription *Scene::AddSceneInfo::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<AddSceneInfo>([](MetaClassDescription &) {});
}

MetaClassDescription *Scene::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Scene>([](MetaClassDescription &description) {
        description.mpExt = "scene";
        description.mpDescription = "Scene File";
        // Static, as are the member entries below, because the class description goes on using
        // them after this function has returned.
        static MetaOperationDescription length, lock, unlock, serialize, setName;
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &Scene::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, lock, MetaOp_ScriptLockID, &Scene::MetaOperation_ScriptLock);
        MetaHelpers::InstallOperation(description, unlock, MetaOp_ScriptUnlockID, &Scene::MetaOperation_ScriptUnlock);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &Scene::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, setName, MetaOp_SetObjectNameID,
                                      &Scene::MetaOperation_SetObjectName);
        static MetaHelpers::MemberStorage<float> timeScale;
        static MetaHelpers::MemberStorage<d_bool> active, hidden;
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<LinkedList<AgentInfo>> agents;
        MetaHelpers::AddMember(description, timeScale, "mTimeScale", MetaHelpers::MemberOffset<Scene>(&Scene::mTimeScale))
            .mFlags |= MetaMemberDescription::kNotSerialized;
        // Not saved: a scene read with this flag set would be refused by Initialize as already
        // active.
        MetaHelpers::AddMember(description, active, "mbActive", MetaHelpers::MemberOffset<Scene>(&Scene::mbActive))
            .mFlags |= MetaMemberDescription::kNotSerialized;
        MetaHelpers::AddMember(description, hidden, "mbHidden", MetaHelpers::MemberOffset<Scene>(&Scene::mbHidden));
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<Scene>(&Scene::mName));
        // Left out of the member-by-member saving because MetaOperation_Serialize writes the
        // records itself, in a block after the members.
        MetaHelpers::AddMember(description, agents, "mAgentList", MetaHelpers::MemberOffset<Scene>(&Scene::mAgentList))
            .mFlags |= MetaMemberDescription::kNotSerialized;
    });
}

void Scene::MetaOperation_GetLength(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                    void *pArgs) {
    if (pArgs)
        *static_cast<float *>(pArgs) = 1.0f;
}

// Script locks have no effect on a scene; what holds its cache record is the lock taken in
// Initialize.
void Scene::MetaOperation_ScriptLock(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

void Scene::MetaOperation_ScriptUnlock(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

// The name is more than a label: the scene's camera layer, the names of its agents' runtime
// properties and the lookup of the scene agent are all built on it.
void Scene::MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    if (pObj && pArgs)
        static_cast<Scene *>(pObj)->mName = *static_cast<const String *>(pArgs);
}

void Scene::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                    const MetaMemberDescription *pMember, void *pArgs) {
    auto *scene = static_cast<Scene *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!scene || !stream)
        return;
    // The plain members come first, then a block with the record count and the records. Reading
    // has to follow the same order.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    MetaClassDescription *infoClass = MetaClassDescription_Typed<AgentInfo>::GetMetaClassDescription();
    stream->BeginBlock();
    if (stream->mMode == MetaStream::eMode_Write) {
        int32_t count = scene->mAgentList.mCount;
        stream->serialize_number(count);
        for (AgentInfo *info = scene->mAgentList.mpHead; info; info = info->mpNext)
            PerformMetaOperation(info, infoClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, stream);
    } else {
        int32_t count = 0;
        stream->serialize_number(count);
        // Every record takes at least one byte of the block, so the count cannot pass its end.
        const SimpleDCArray<MetaStream::BlockInfo> &blocks = stream->mBlockStack;
        // While reading, the top of the block stack holds the position where the block ends. With
        // 12 bytes left a count of 12 passes and 13 is refused; with no open block only a count of
        // 0 does.
        const int32_t left = blocks.mSize > 0 ? blocks.mpStorage[blocks.mSize - 1].mPosition - stream->GetPos() : 0;
        if (count < 0 || count > left) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Scene \"" << scene->mName << "\": " << count << " agent records cannot fit in "
                         << left << " bytes\n";
            stream->Fail("agent record count");
        } else {
            for (int32_t i = 0; i < count && !stream->HasFailed(); ++i) {
                auto *info = new AgentInfo;
                PerformMetaOperation(info, infoClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                                     stream);
                // Added even if reading it failed, so the scene owns the record and deletes it
                // like the others.
                scene->mAgentList.AddTail(info);
            }
        }
    }
    stream->EndBlock();
    if (stream->mMode != MetaStream::eMode_Write) {
        // Writing stores transient records too; they are dropped here, after reading. The next
        // record is fetched first because DeleteAgentInfo frees the current one.
        for (AgentInfo *info = scene->mAgentList.mpHead; info;) {
            AgentInfo *next = info->mpNext;
            if (KeyOr<d_bool>(info->mAgentSceneProps, kTransient, false))
                scene->DeleteAgentInfo(info);
            info = next;
        }
    }
}

// ---- Agent records ----

Scene::AgentInfo *Scene::FindAgentInfo(const String &name) const {
    // Names are compared exactly and the first match in list order is taken. AddAgentInfo and
    // Import look here before they add, so they do not bring in a second record of the same name.
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
        if (info->mAgentName == name)
            return info;
    return nullptr;
}

// The scene agent is the one that bears the scene's own name. Null when there is no such record or
// it has no live agent.
Ptr<Agent> Scene::GetSceneAgent() const {
    AgentInfo *info = FindAgentInfo(mName);
    return info ? info->mpAgent : Ptr<Agent>();
}

Handle<PropertySet> Scene::ScenePropsHandle(AgentInfo &info, const String &name) const {
    // The set is part of the record, so the handle points into the record and not at a resource of
    // its own.
    return Handle<PropertySet>(&info.mAgentSceneProps, name, 0);
}

void Scene::SetAgentInfoParents(AgentInfo &info, const Handle<PropertySet> &classProps) {
    // The old parents go first, so a record moved to another class keeps nothing of the former
    // one. If the new class properties cannot be loaded, the record is left without parents.
    info.mAgentSceneProps.ClearParents();
    PropertySet *classSet = classProps.GetObject();
    if (!classSet)
        return;
    // A class set with this flag is not linked itself; the record takes over that set's parents in
    // its place.
    if (classSet->mPropertyFlags.mFlags & 2) {
        Set<Handle<PropertySet>> parents;
        classSet->GetParents(parents, false);
        for (const Handle<PropertySet> &parent : parents)
            info.mAgentSceneProps.AddParent(parent);
    } else {
        info.mAgentSceneProps.AddParent(classProps);
    }
}

void Scene::AddAgentInfo(const String &name, const Handle<PropertySet> &classProps, const Vector3 &position,
                         const Quaternion &rotation, bool transient) {
    AgentInfo *info = FindAgentInfo(name);
    if (!info) {
        info = new AgentInfo;
        info->mAgentName = name;
        info->mAgentSceneProps.SetKeyValue(kStartPosition, position);
        info->mAgentSceneProps.SetKeyValue(kStartRotation, rotation);
        info->mAgentSceneProps.SetKeyValue(kTransient, d_bool(transient));
        // The start values went straight into the property set above, and the record's own start
        // members are not filled.
        info->mbMembersImportedIntoSceneProps = true;
        SetAgentInfoParents(*info, classProps);
        mAgentList.AddTail(info);
        return;
    }
    // A request that is not transient leaves an existing record untouched, position and class
    // included.
    if (!transient)
        return;
    // A transient request moves an existing record, but never makes a kept record transient: that
    // would drop it from the scene at its next save.
    info->mAgentSceneProps.SetKeyValue(kStartPosition, position);
    info->mAgentSceneProps.SetKeyValue(kStartRotation, rotation);
    SetAgentInfoParents(*info, classProps);
}

Ptr<Agent> Scene::AddAgent(const String &name, const Handle<PropertySet> &classProps, const Vector3 &position,
                           const Quaternion &rotation, bool transient) {
    // A live agent keeps its record as it is: its start values must not jump under it.
    if (AgentInfo *existing = FindAgentInfo(name); existing && existing->mpAgent) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "An agent named \"" << name << "\" already exists!\n";
        return existing->mpAgent;
    }
    // A record without a live agent may exist already. If the request is not transient, its stored
    // start counts: with (1, 0, 0) in the record and (5, 0, 0) asked for, the record still says
    // (1, 0, 0).
    AddAgentInfo(name, classProps, position, rotation, transient);
    AgentInfo *info = FindAgentInfo(name);
    if (!info)
        return nullptr;
    CreateAgent(*info);
    return info->mpAgent;
}

void Scene::CreateAgent(AgentInfo &info) {
    // Makes UpdateAll call OnSetupAgent for the new agent, also when an earlier agent of this
    // record had its call.
    info.mbSetupDone = false;
    info.mpAgent = Agent::Create(info.mAgentName, this);
    info.mAgentSceneProps.mPropertyFlags.mFlags |= 1;
    // Asked for only when the record has no runtime set yet, so an agent made again goes on with
    // the values it had.
    if (!info.mhRuntimeProps.GetObject())
        info.mhRuntimeProps = SaveGame::GetRuntimeProperties(AgentRuntimePropsName(info.mAgentName));
    PropertySet *runtime = info.mhRuntimeProps.GetObject();
    if (runtime) {
        // The set can come with parents from an earlier agent. Clearing them leaves the record's
        // scene set as the only one, and the class properties are reached through that.
        runtime->ClearParents();
        runtime->AddParent(ScenePropsHandle(info, mName));
    }
    // The agent gets the set only after its parents are linked, so whatever reads it from here on
    // also finds the scene and class keys.
    info.mpAgent->SetProps(info.mhRuntimeProps);
    Node *node = info.mpAgent->GetNode();
    // Read through the runtime set, so a start value kept there is used before the one in the
    // scene. Without a runtime set the scene's own values serve.
    PropertySet &props = runtime ? *runtime : info.mAgentSceneProps;
    node->SetLocalPosition(KeyOr<Vector3>(props, kStartPosition, Vector3()));
    node->SetLocalRotation(KeyOr<Quaternion>(props, kStartRotation, Quaternion()));
}

Handle<PropertySet> Scene::GetAgentSceneProps(const String &name) const {
    AgentInfo *info = FindAgentInfo(name);
    return info ? ScenePropsHandle(*info, String()) : Handle<PropertySet>();
}

Handle<PropertySet> Scene::GetAgentRuntimeProps(const String &name) const {
    // CreateAgent fills this handle, so it can still be empty for a record whose agent has not
    // been made.
    AgentInfo *info = FindAgentInfo(name);
    return info ? info->mhRuntimeProps : Handle<PropertySet>();
}

String Scene::AgentRuntimePropsName(const String &name) const {
    // For scene "cave" and agent "Bat" this is "cave:Bat - Runtime Properties.prop". The scene
    // name keeps agents of the same name in two scenes from sharing a set.
    return mName + ":" + name + " - Runtime Properties.prop";
}

void Scene::MoveAgentBefore(const String &name, const String &before) {
    AgentInfo *moved = FindAgentInfo(name);
    AgentInfo *target = FindAgentInfo(before);
    // Moving a record before itself has to be refused: once removed, it would no longer be on the
    // list to insert before.
    if (!moved || !target || moved == target)
        return;
    // The order of the list is the order in which Initialize makes the agents and in which the
    // records are saved.
    mAgentList.Remove(moved);
    mAgentList.InsertBefore(moved, target);
}

void Scene::RestoreAgentFromInfo(AgentInfo &info) {
    if (!info.mpAgent)
        return;
    PropertySet *runtime = info.mhRuntimeProps.GetObject();
    PropertySet &props = runtime ? *runtime : info.mAgentSceneProps;
    Node *node = info.mpAgent->GetNode();
    node->SetLocalPosition(KeyOr<Vector3>(props, kStartPosition, Vector3()));
    node->SetLocalRotation(KeyOr<Quaternion>(props, kStartRotation, Quaternion()));
    // An agent for which no visibility was ever stored counts as not visible and is hidden.
    // CreateAgent does not read this key, so it takes effect only on a restore.
    const d_bool visible = KeyOr<d_bool>(props, kStartVisibility, false);
    info.mpAgent->Hide(!visible);
}

void Scene::RestoreAgent(Ptr<Agent> agent) {
    if (!agent)
        return;
    if (AgentInfo *info = FindAgentInfo(agent->GetName()))
        RestoreAgentFromInfo(*info);
}

void Scene::RestoreAllAgents() {
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
        if (info->mpAgent)
            if (AgentInfo *found = FindAgentInfo(info->mpAgent->GetName()))
                RestoreAgentFromInfo(*found);
}

void Scene::ReattachAndRestoreAgent(Ptr<Agent> agent) {
    if (!agent)
        return;
    // The components are attached again first, so the restored position and visibility are set on
    // the complete agent.
    Agent::ReattachComponents(agent);
    RestoreAgent(agent);
}

void Scene::CaptureAgentInfo(Ptr<Agent> agent) {
    if (!agent)
        return;
    AgentInfo *info = nullptr;
    // Searched by address and not by name, since the agent may have been renamed; its present name
    // is copied into the record below.
    for (AgentInfo *candidate = mAgentList.mpHead; candidate && !info; candidate = candidate->mpNext)
        if (candidate->mpAgent.get() == agent.get())
            info = candidate;
    if (!info)
        return;
    Node *node = agent->GetNode();
    PropertySet &props = info->mAgentSceneProps;
    info->mAgentName = agent->GetName();
    // Local values, as CreateAgent sets them again. For an attached agent they are relative to the
    // parent, which fits because Initialize attaches after the start position is set.
    props.SetKeyValue(kStartPosition, node->mLocalTransform.mTrans);
    props.SetKeyValue(kStartRotation, node->mLocalTransform.mRot);
    props.SetKeyValue(kStartVisibility, d_bool(!agent->IsHidden()));
    props.SetKeyValue(kAttached, d_bool(node->mpParent != nullptr));
    // Without a parent the two attach keys keep what they held before; Initialize reads them only
    // when the attached key is set.
    if (Node *parent = node->mpParent) {
        // Under a skeleton node the parent has no agent of its own: the nearest agent above it
        // owns it, and the node to attach to is the parent itself.
        Agent *owner = parent->GetOwningAgent();
        props.SetKeyValue(kAttachAgent, owner ? owner->GetName() : String());
        props.SetKeyValue(kAttachNode, parent->mName);
    }
    if (ConsoleBase *console = ConsoleFor())
        *console << "CaptureAgentInfo" << ": Captured \"" << agent->GetName() << "\"\n";
}

void Scene::CaptureAllAgentsInfo() {
    for (AgentInfo *info = mAgentList.mpHead; info;) {
        AgentInfo *next = info->mpNext;
        // Records without a live agent are deleted, so after this the list matches the agents that
        // exist now. A record whose agent was merely not created yet goes as well.
        if (info->mpAgent) {
            CaptureAgentInfo(info->mpAgent);
        } else {
            if (ConsoleBase *console = ConsoleFor())
                *console << "CaptureAllAgentsInfo" << ": Removed \"" << info->mAgentName << "\"\n";
            DeleteAgentInfo(info);
        }
        info = next;
    }
}

void Scene::Import(const Handle<Scene> &other) {
    Scene *source = other.GetObject();
    // Importing a scene into itself would only report a name clash for each record.
    if (!source || source == this)
        return;
    for (AgentInfo *from = source->mAgentList.mpHead; from; from = from->mpNext) {
        // The record already here wins. The rest of the import goes on, and the source scene keeps
        // all its records.
        if (FindAgentInfo(from->mAgentName)) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Import" << ": Can't import \"" << from->mAgentName
                         << "\", an agent with the same name already exists in \"" << mName << "\".\n";
            continue;
        }
        auto *copy = new AgentInfo;
        copy->mAgentName = from->mAgentName;
        copy->mStartPos = from->mStartPos;
        copy->mStartQuat = from->mStartQuat;
        copy->mbVisible = from->mbVisible;
        copy->mbTransient = from->mbTransient;
        copy->mbAttached = from->mbAttached;
        copy->mAttachAgent = from->mAttachAgent;
        copy->mAttachAgentNode = from->mAttachAgentNode;
        copy->mAgentSceneProps.ImportKeys(from->mAgentSceneProps, false, true);
        copy->mhRuntimeProps = from->mhRuntimeProps;
        copy->mbMembersImportedIntoSceneProps = from->mbMembersImportedIntoSceneProps;
        mAgentList.AddTail(copy);
        // The agent is made at once, even if this scene is not active, and without the attaching
        // that Initialize does in its second pass.
        CreateAgent(*copy);
    }
}

void Scene::PrintAgentInfos() const {
    ConsoleBase *console = ConsoleFor();
    if (!console)
        return;
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext) {
        *console << "==========================\n" << info->mAgentName << "\n";
        // The line reads "exist in scene" for a live agent and "does not exist in scene" for a
        // bare record.
        if (!info->mpAgent)
            *console << "does not ";
        *console << "exist in scene\n";
        Set<Handle<PropertySet>> ancestors;
        // Asks for the whole line of ancestors, where SetAgentInfoParents takes only the direct
        // parents.
        info->mAgentSceneProps.GetParents(ancestors, true);
        for (const Handle<PropertySet> &ancestor : ancestors)
            *console << "Derived from: " << ancestor.GetObjectName() << "\n";
    }
}

// Adds to what the set already holds, so the names of several scenes can be gathered with one set.
// Records without a live agent count too.
void Scene::GetAgentNames(Set<String> &names) const {
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext)
        names.insert(info->mAgentName);
}

void Scene::GetCameraAgentNames(Set<String> &names) const {
    // A game without cameras may do without the camera prototype.
    const ResourceRequester::Scope optional(ResourceRequester::Optional());
    const Handle<PropertySet> cameraModule{String("module_camera.prop")};
    for (AgentInfo *info = mAgentList.mpHead; info; info = info->mpNext) {
        // A live agent counts by what its node really carries. A record without one can only be
        // judged by whether its properties descend from the camera prototype, directly or through
        // other sets.
        if (info->mpAgent) {
            if (info->mpAgent->GetNode()->GetObjData<Camera>(String(), false))
                names.insert(info->mAgentName);
        } else if (info->mAgentSceneProps.IsMyParent(cameraModule, true)) {
            names.insert(info->mAgentName);
        }
    }
}
