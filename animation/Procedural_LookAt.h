#pragma once
// An animation without keys that turns one joint of an agent (its head, normally) toward a point
// on another agent. It lives as the embedded object of a chore resource, takes its settings from
// that resource's property keys and holds exactly one value, named after the turned joint, so that
// it feeds that joint's rotation mixer; the resource's contribution curve weights it.
#include "animation/Animation.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "resource/WeakPtr.h"

class Agent;
class Node;
class Procedural_LookAt_Value;
class PropertySet;

class Procedural_LookAt : public Animation {
public:
    // The resource's property keys.
    static constexpr const char *kTargetAgentKey = "Target Agent";
    static constexpr const char *kTargetNodeKey = "Target Agent Node";
    static constexpr const char *kTargetOffsetKey = "Target Agent Node Offset";
    static constexpr const char *kHostNodeKey = "Host Agent Node";
    // The suffix of the node inserted above the turned joint.
    static constexpr const char *kLookNodeSuffix = ":procedual look";

    // Every look-at holds its one value from the start, however it is made.
    Procedural_LookAt();
    ~Procedural_LookAt() override;
    Procedural_LookAt(const Procedural_LookAt &) = delete;
    Procedural_LookAt &operator=(const Procedural_LookAt &) = delete;

    static Ptr<Procedural_LookAt> Create();

    // The key callbacks.
    void SetTargetAgent(const String &name) { mTargetAgent = name; }
    void SetTargetNode(const String &name) { mTargetNode = name; }
    void SetTargetOffset(const Vector3 &offset) { mTargetOffset = offset; }
    // Also renames the value, so that it feeds that joint's mixer from the next agent instance on.
    void SetHostNode(const String &name);

    // The looking agent's joint named by the host node; null when it has none.
    Ptr<Node> GetHostNode();
    // The local rotation that turns the host joint toward the target point; the identity without
    // agent or target agent. The joint itself keeps its pose.
    Quaternion ComputeLookRotation();
    // Puts the node "<host>:procedual look" between the host joint and its parent, once.
    void InsertLookNode();

    // The four keys with their defaults, in order, into a chore resource's property set.
    static void WriteResourceProperties(PropertySet &props);
    // Binds to the agent and the resource's property set, takes the keys' values and inserts the
    // look node: what building a chore agent instance does before the value is handed over.
    void BindToAgent(Agent *agent, PropertySet *props);

    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    // Only the Animation part is stored; a read replaces the value by the file's.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    PropertySet *mpProps = nullptr; // not owned
    WeakPtr<Agent> mAgent;
    String mHostNode;
    String mTargetAgent;
    String mTargetNode;
    Vector3 mTargetOffset;

private:
    // The first value as a look-at value, owned by this object; null when the first value is
    // something else.
    Procedural_LookAt_Value *FirstValue();
    void AddOwnValue();
};
