#pragma once
// An agent's posed skeleton: one scene-graph node per joint below a root node "Skeleton Instance"
// under the agent's node, and per node a position and a rotation mixer that the animations played
// on the agent feed. Once a frame the blended results become the nodes' local placements. It is
// the agent's unnamed object data; procedural animation may add extra nodes of its own.
#include <cstdint>

#include "animation/AnimationMixer.h"
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Handle.h"
#include "scene/Node.h"

class Agent;
class Skeleton;

class SkeletonInstance {
public:
    // Position flags of a node's mixer: the kind of positions it took first, kept for good.
    enum : int32_t {
        kScenePositions = 0x400,
        kHomogenizedPositions = 0x800,
    };

    // One driven node. A record owns its mixers' entries: moving it carries them along, while a
    // copy shares the node and starts with empty mixers, so no two records own one entry.
    class SklNodeData {
    public:
        SklNodeData() = default;
        SklNodeData(const SklNodeData &other);
        SklNodeData &operator=(const SklNodeData &other);
        SklNodeData(SklNodeData &&other) noexcept;
        SklNodeData &operator=(SklNodeData &&other) noexcept;

        // Blends the mixers into the node's local placement; positions not homogenized are scaled
        // per axis by scale.
        void ComputePose(const Vector3 &scale);

        Ptr<Node> mNode;
        float mBoneLength = 1.0f;
        AnimationMixer<Vector3, true> mPosMixer;
        AnimationMixer<Quaternion, true> mQuatMixer;
        // Blend from the node's current placement rather than from the identity.
        bool mbBlendFromCurrent = false;

        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    SkeletonInstance() = default;
    ~SkeletonInstance();
    SkeletonInstance(const SkeletonInstance &) = delete;
    SkeletonInstance &operator=(const SkeletonInstance &) = delete;

    // The skeleton step of an agent's set-up: an instance for the agent whose properties inherit
    // "module_skeleton.prop" and name a loadable "Skeleton File".
    static void SetupAgent(Ptr<Agent> &agent);
    // An instance below the node; it becomes the node's unnamed object data when the node has an
    // agent, otherwise the caller owns it.
    static SkeletonInstance *Create(Skeleton &skeleton, Ptr<Node> node);
    // Writes the default "module_skeleton.prop".
    static void CreateModuleProperties();

    // Routes a position or rotation value to the node of its name.
    void AddAnimatedValue(Ptr<PlaybackController> controller, Ptr<AnimationValueInterfaceBase> value);
    void RemoveAnimatedValue(Ptr<PlaybackController> controller);
    void ComputePose();
    // The first joint record whose node bears the name; null when none.
    SklNodeData *FindNodeData(const String &name);
    // The extra record of that name, made (with a new, unattached node) when there is none.
    SklNodeData *FindOrAddExtraNode(const String &name);

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    Ptr<Node> mpRootNode;
    Handle<Skeleton> mhSkeleton;
    DCArray<SklNodeData> mNodes;
    DCArray<SklNodeData> mExtraNodes;
};
