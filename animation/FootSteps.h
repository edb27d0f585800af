#pragma once
// Makes a walking character's steps audible. A monitor per foot node watches the foot's height in
// the frame of the agent's node: a raised foot that sinks below the touch-down height steps, and
// must rise above the lift-off height before it can step again. A frame in which any foot stepped
// plays one sound of the agent's list, the sounds taken in list order and cycling. While the agent
// has a walk animator, feet count only while its walk clip is blended in to at least 0.9. It is the
// agent's unnamed object data and updates itself once per frame as a periodic object.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "dialog/AudioData.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"
#include "scene/Node.h"
#include "script/Periodic.h"

class Agent;

class FootSteps : public Periodic {
public:
    static constexpr const char *kFootNodesKey = "Footsteps - Foot Nodes";
    static constexpr const char *kSoundFilesKey = "Footsteps - Sound files";
    static constexpr const char *kVolumeAdjustKey = "Footsteps - Volume Adjust";
    static constexpr const char *kMinHeightKey = "Footsteps - Min Height";
    static constexpr const char *kMaxHeightKey = "Footsteps - Max Height";

    // One watched foot.
    class FootStepMonitor {
    public:
        // Watches the node, raised, from its present position.
        void SetNode(Ptr<Node> node);
        // True when the foot touched down in this test.
        bool Update();

        Ptr<Node> mpNode;
        float mMinHeight = 0.0f;
        float mMaxHeight = 0.0f;
        bool mbDown = false;
        Vector3 mLocalPos;
    };

    FootSteps();
    ~FootSteps() override;

    // Attaches footsteps to an agent whose properties inherit "module_footsteps.prop".
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes the default "module_footsteps.prop".
    static void CreateModuleProperties();

    // Binds to the agent, registers the key callbacks and applies the keys.
    void SetAgent(Ptr<Agent> agent);

    // The key callbacks. The heights reach only the monitors that the next foot-node list builds.
    void SetFootNodes(const DCArray<String> &nodes);
    void SetSoundFiles(const DCArray<Handle<AudioData>> &sounds);
    void SetFootStepVolumeAdjust(const float &volume) { mFootStepVolumeAdjust = volume; }
    void SetMinHeight(const float &height) { mMinHeight = height; }
    void SetMaxHeight(const float &height) { mMaxHeight = height; }

    // Tests every foot; one sound when any stepped.
    void Update() override;
    // Plays the next sound of the play order and moves the order on.
    void PlayFootStep();
    // The play order back to 0 .. n - 1 of the sound list, from its start.
    void ResetSoundOrder();

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    int32_t mNextSound = 0;
    float mFootStepVolumeAdjust = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    DCArray<int32_t> mSoundOrder;
    DCArray<String> mFootNodes;
    DCArray<Handle<AudioData>> mSoundFiles;
    DCArray<FootStepMonitor> mFootStepMonitors;
};
