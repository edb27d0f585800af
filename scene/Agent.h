#pragma once
// An agent: a named object of a scene (a character, a prop, a camera, a light, the scene's own
// settings holder). It owns its scene-graph node, reads its settings through its runtime property
// set and that set's parents, and carries the components its properties ask for as records of its
// node. Scenes create and destroy agents; every live agent is on one global list, in creation order.
#include <cstdint>

#include "core/HeldForScripts.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Pool.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"
#include "resource/WeakPointerID.h"
#include "scene/Node.h"

class Camera;
class PropertySet;
class Scene;

class Agent : public WeakPointerID, public ListNode<Agent> {
public:
    DECLARE_POOL_OPERATORS();

    // A new agent of that scene, with a node of the same name; no properties, no components.
    static Ptr<Agent> Create(const String &name, Scene *scene);
    // Destroys the agent and clears the caller's pointer. The caller has detached the node and
    // moved its children away.
    static void Destroy(Ptr<Agent> &agent);
    // The first agent of the global list with exactly that name; null when none.
    static Ptr<Agent> FindAgent(const String &name);
    static const LinkedList<Agent> &GetAgentList();

    void SetName(const String &name);
    // Binds the runtime set, attaches the components and sets the visibility up.
    void SetProps(const Handle<PropertySet> &runtimeProps);
    // Gives the runtime set its first "Runtime: Visible" when no set of its chain holds the key.
    void InitRuntimeVisible(const Handle<PropertySet> &runtimeProps);
    // Releases every component, then SetProps again with the present runtime set.
    static void ReattachComponents(Ptr<Agent> &agent);
    // The key callback of "Runtime: Visible".
    void SetVisible(d_bool visible);
    void Hide(d_bool hide) { SetVisible(!hide); }
    // Shows or hides the agents hanging below this one (not below a skeleton node).
    void HideChildren(d_bool hide);
    Camera *GetViewCamera() const;
    // The first direct parent of the runtime set: the scene property set.
    Handle<PropertySet> GetSceneProperties();
    // The direct parents of the scene property set.
    Set<Handle<PropertySet>> GetClassProperties();
    // Whether the runtime set inherits the property set of that file name at any depth.
    bool InheritsFrom(const char *propertySetName);

    const String &GetName() const { return mName; }
    Node *GetNode() const { return mpNode; }
    Scene *GetScene() const { return mpScene; }
    const Handle<PropertySet> &GetProps() const { return mhProps; }
    bool IsHidden() const { return mbHidden; }

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs);

    String mName;
    d_bool mbHidden = false;
    // Kept out of picking: the selection pick passes over the agent and its selection volume is
    // not drawn. Not reflected; nothing of the game sets it.
    bool mbPickExcluded = false;
    Ptr<Node> mpNode;
    Ptr<Scene> mpScene;
    Handle<PropertySet> mhProps;
    // What the scripts' memory limit counts for an agent a script made, given back with the agent.
    HeldForScripts::Holding mHeldForScripts;

    // Made only through Create; destroyed only through Destroy.
    Agent();
    ~Agent();
    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;

    // The agent is a script object's engine object but never made through its description.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::Inert;
};
