#pragma once
// A scene ("scene" resource): a named list of agent records that becomes a living part of the world
// when it is initialized. An active scene owns the agents made from its records, a stack of camera
// layers that chooses the camera it is seen through, and the render list that draws it. Any number
// of scenes may be active; they stand on one global list in ascending render priority, which is
// the order they are drawn and updated in. Scripts only queue opens, adds and agent destructions;
// the once-a-frame UpdateAll carries them out.
#include <cstdint>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/CameraLayer.h"

class Agent;
class Camera;
class LightGroup;
class LightInstance;
class MetaStream;
class RenderObjectInterface;
class WalkBoxes;

class Scene : public ListNode<Scene> {
public:
    // One agent of the scene, whether or not the agent exists: its name, its scene property set
    // (the start keys; parents: the agent's class property sets), and once made, its runtime set.
    // The seven older fields are read once from older files, only to fill the keys.
    class AgentInfo : public ListNode<AgentInfo> {
    public:
        AgentInfo();
        // Clears the runtime set's link to the scene property set; the agent is not destroyed.
        ~AgentInfo();
        AgentInfo(const AgentInfo &) = delete;
        AgentInfo &operator=(const AgentInfo &) = delete;

        static MetaClassDescription *InternalGetMetaClassDescription();
        static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);

        Ptr<Agent> mpAgent;
        String mAgentName;
        Vector3 mStartPos;
        Quaternion mStartQuat;
        d_bool mbVisible = false;
        d_bool mbTransient = false;
        d_bool mbAttached = false;
        String mAttachAgent;
        String mAttachAgentNode;
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhRuntimeProps;
        bool mbSetupDone = false;
        d_bool mbMembersImportedIntoSceneProps = false;
    };

    // A queued add: the scene and the entry command run once it is initialized. A default entry
    // calls the global function named after the scene, when there is one.
    class AddSceneInfo {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        String mSceneName;
        String mEntryCommand;
        bool mbDefaultEntry = false;
    };

    Scene();
    ~Scene();
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // ---- Queues and the frame's update ----
    // The last open before an update wins. Without an entry command the entry is the default.
    static void QueueOpen(const String &sceneName, const String &entryCommand);
    static void QueueOpen(const String &sceneName);
    // An add of a scene name already queued is dropped.
    static void QueueAdd(const String &sceneName, const String &entryCommand);
    static void QueueAdd(const String &sceneName);
    // Once a frame: set-up calls, queued destructions, the pending open, the pending adds.
    static void UpdateAll();
    // Dialogs stopped (the layers above install that step), triggers emptied, rollover callbacks
    // cleared, script objects and threads destroyed, every active scene shut down.
    static void ResetGameWorld();
    static void SetWorldResetSteps(void (*steps)());

    void Initialize();
    void Shutdown();
    void QueueAgentDestroy(Ptr<Agent> agent);
    // Whether the agent waits for the next update to be destroyed.
    bool IsAgentDestroyQueued(const Agent *agent) const;
    // Whether an agent of any active scene waits for the next update to be destroyed.
    static bool AnyAgentDestroyQueued();
    void DestroyQueuedAgents();

    // ---- The active scenes ----
    static Scene *GetFirstActiveScene();
    static Scene *GetNextActiveScene(const Scene *scene) { return scene->mpNext; }
    static bool IsAnySceneActive();
    // True while an open or an add waits for the next update.
    static bool IsAnySceneQueued();
    static String GetBottomSceneName();
    // Compared without regard to case.
    static Scene *FindActiveScene(const String &name);
    static bool IsSceneActive(const String &name);

    // ---- Drawing ----
    void Render();
    void SetHidden(bool hidden) { mbHidden = hidden; }
    bool IsHidden() const { return mbHidden; }
    void SetRenderPriority(int priority);
    int32_t GetRenderPriority() const { return mRenderPriority; }
    // The render list: an object goes in front of the first object of a greater layer (behind every
    // object of its own layer); removing unlinks it. Render objects call these themselves.
    void AddRenderObject(RenderObjectInterface *object);
    void RemoveRenderObject(RenderObjectInterface *object);
    void SetAmbientColor(const Color &color) { mAmbientColor = color; }
    const Color &GetAmbientColor() const { return mAmbientColor; }
    // ---- Walk boxes ----
    // Takes the value's record; walk boxes that load on demand load at once.
    void SetWalkBoxes(Handle<WalkBoxes> walkBoxes);
    const Handle<WalkBoxes> &GetWalkBoxes() const { return mhWalkBoxes; }

    // ---- Cameras ----
    void OnActiveCameraChanged(const String &value);
    Camera *GetActiveCamera();
    CameraLayer *AddCameraLayer(const String &name);
    void RemoveCameraLayer(const String &name);
    void ActivateCamera(Camera *camera);
    // The layer that took a new entry of the camera; null when none did.
    CameraLayer *PushCamera(Camera *camera);
    void PopCamera(Camera *camera);
    const LinkedList<CameraLayer> &GetCameraLayers() const { return mCameraLayers; }

    // ---- Lights ----
    void AddLightInstance(LightInstance *light);
    // Unlinks the light and takes it out of the group of each of its group names, making any
    // group that is missing.
    void RemoveLightInstance(LightInstance *light);
    // The first group of exactly that name; without one, a new group when create is set.
    LightGroup *GetLightGroup(const String &name, bool create);
    LightGroup *CreateLightGroup(const String &name);
    void ClearLightGroups();
    const LinkedList<LightInstance> &GetLightInstances() const { return mLightInstances; }
    const LinkedList<LightGroup> &GetLightGroups() const { return mLightGroups; }

    // ---- Agent records ----
    AgentInfo *FindAgentInfo(const String &name) const;
    Ptr<Agent> GetSceneAgent() const;
    void AddAgentInfo(const String &name, const Handle<PropertySet> &classProps, const Vector3 &position,
                      const Quaternion &rotation, bool transient);
    Ptr<Agent> AddAgent(const String &name, const Handle<PropertySet> &classProps, const Vector3 &position,
                        const Quaternion &rotation, bool transient);
    void CreateAgent(AgentInfo &info);
    void SetAgentInfoParents(AgentInfo &info, const Handle<PropertySet> &classProps);
    Handle<PropertySet> GetAgentSceneProps(const String &name) const;
    Handle<PropertySet> GetAgentRuntimeProps(const String &name) const;
    // The object cache's name of the runtime set an agent of the name gets in this scene.
    String AgentRuntimePropsName(const String &name) const;
    void MoveAgentBefore(const String &name, const String &before);
    void RestoreAgent(Ptr<Agent> agent);
    void RestoreAllAgents();
    void RestoreAgentFromInfo(AgentInfo &info);
    void ReattachAndRestoreAgent(Ptr<Agent> agent);
    void CaptureAgentInfo(Ptr<Agent> agent);
    void CaptureAllAgentsInfo();
    void Import(const Handle<Scene> &other);
    void PrintAgentInfos() const;
    void GetAgentNames(Set<String> &names) const;
    void GetCameraAgentNames(Set<String> &names) const;
    const LinkedList<AgentInfo> &GetAgentList() const { return mAgentList; }

    // ---- Reflection ----
    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);

    float mTimeScale = 1.0f;
    d_bool mbActive = false;
    d_bool mbHidden = false;
    String mName;
    LinkedList<AgentInfo> mAgentList;

private:
    // Removes the record from the list and frees it; its agent is destroyed first.
    void DeleteAgentInfo(AgentInfo *info);
    void DestroyRecordAgent(AgentInfo &info);
    CameraLayer *OwnLayer() const { return mCameraLayers.mpTail; }
    // Puts the scene in its place on the active-scene list.
    void PlaceOnActiveList();
    // The record's scene property set, through a handle of no cache that bears the name.
    Handle<PropertySet> ScenePropsHandle(AgentInfo &info, const String &name) const;

    Color mAmbientColor;
    int32_t mRenderPriority = 0;
    Handle<WalkBoxes> mhWalkBoxes;
    DCArray<Ptr<Agent>> mAgentsToDestroy;
    LinkedList<CameraLayer> mCameraLayers;
    LinkedList<LightInstance> mLightInstances;
    LinkedList<LightGroup> mLightGroups;
    LinkedList<RenderObjectInterface> mRenderObjects;
    // Set from Initialize to Shutdown: the scene holds one lock of its cache record.
    bool mbHoldsCacheLock = false;
};
