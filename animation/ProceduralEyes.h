#pragma once
// An animation without keys that makes a character's eyes dart and its eyelids blink by itself. It
// lives as the embedded object of a chore resource, takes its settings from that resource's
// property keys, and when a running chore builds the agent instance it makes one value per eye
// joint and per eyelid joint of the agent's skeleton. The values follow the game time, not the
// time they are asked for, so the eyes keep moving whatever the resource's controller does.
#include "animation/Animation.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "resource/WeakPtr.h"

class Agent;
class PropertySet;

class ProceduralEyes : public Animation {
public:
    // The resource's property keys.
    static constexpr const char *kEyeNodesKey = "Eye Nodes";
    static constexpr const char *kEyeLidNodesKey = "EyeLid Nodes";
    static constexpr const char *kRangeKey = "Range";
    static constexpr const char *kMinTimeKey = "Min Time";
    static constexpr const char *kMaxTimeKey = "Max Time";
    static constexpr const char *kBlinkFrequencyKey = "Blink Frequency";
    static constexpr const char *kBlinkTranslationKey = "Blink Translation";

    ProceduralEyes();
    ~ProceduralEyes() override;
    ProceduralEyes(const ProceduralEyes &) = delete;
    ProceduralEyes &operator=(const ProceduralEyes &) = delete;

    // The key callbacks. The node sets take effect at the next BuildValues, the numbers at the next
    // saccade (the translation at once).
    void SetEyeNodes(const Set<String> &nodes) { mEyeNodes = nodes; }
    void SetEyeLidNodes(const Set<String> &nodes) { mEyeLidNodes = nodes; }
    void SetEyeRange(float degrees) { mEyeRange = degrees; }
    void SetEyeMinTime(float seconds) { mEyeMinTime = seconds; }
    void SetEyeMaxTime(float seconds) { mEyeMaxTime = seconds; }
    void SetBlinkFrequency(float frequency) { mBlinkFrequency = frequency; }
    void SetBlinkTranslation(float translation) { mBlinkTranslation = translation; }

    // The rotation shared by every eye; a due saccade (and maybe a blink) happens first.
    Quaternion ComputeEyeRotation();
    // The eyelids' offset along their Y axis: the blink translation during a blink, else 0.
    float GetBlinkOffset() const;
    // One value per eye and eyelid joint the agent's skeleton instance has.
    void BuildValues();

    // The seven keys with their defaults, in order, into a chore resource's property set.
    static void WriteResourceProperties(PropertySet &props);
    // Binds to the agent and the resource's property set, takes the keys' values and rebuilds the
    // values: what building a chore agent instance does before the values are handed over.
    void BindToAgent(Agent *agent, PropertySet *props);

    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    // Only the Animation part is stored.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Set<String> mEyeNodes;
    Set<String> mEyeLidNodes;
    WeakPtr<Agent> mAgent;
    PropertySet *mpProps = nullptr; // not owned
    float mNextSaccadeTime = 0.0f;
    float mEyeRange = 10.0f;
    float mEyeMinTime = 3.0f;
    float mEyeMaxTime = 10.0f;
    float mBlinkEndTime = 0.0f;
    float mBlinkFrequency = 0.7f;
    float mBlinkTranslation = -0.014f;
    Quaternion mEyeRotation;
};
