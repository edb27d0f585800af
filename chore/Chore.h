#pragma once
// A chore ("chore" resource): a timed bundle of resources for agents. It owns its resources (each
// resource's id is its index in the resource list) and its agents (each lists the ids of the
// resources acting on it), and knows its length, editor data, background switches and the scene
// it was made in. Playing it builds a running instance on a playback controller.
#include <cstdint>
#include <vector>

#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "core/DCArray.h"
#include "core/HeldForScripts.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/TRange.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "resource/PropertySet.h"

class ActingPalette;
class Agent;
class ChoreAgentInst;
class ChoreInst;
class PlaybackController;
class StyleGuideRef;

class Chore {
public:
    // One block of one resource of one agent.
    struct BlockRecord {
        String mAgentName;
        ChoreResource *mpResource = nullptr;
        ChoreResource::Block *mpBlock = nullptr;
    };

    // A look-at that automatic acting placed: who looks at whom, from when to when.
    struct LookAtRecord {
        static MetaClassDescription *InternalGetMetaClassDescription();

        Ptr<ChoreAgent> mpAgent;
        String mLookAtAgentName;
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
    };

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;

    Chore() = default;
    ~Chore();
    Chore(const Chore &) = delete;
    Chore &operator=(const Chore &) = delete;

    // ---- Look-ups ----
    int32_t GetNumResources() const { return mResourceList.mSize; }
    int32_t GetNumAgents() const { return mAgentList.mSize; }
    // The id or index must be valid.
    ChoreResource *GetResource(int32_t id) const { return mResourceList.mpStorage[id]; }
    ChoreAgent *GetAgent(int32_t index) const { return mAgentList.mpStorage[index]; }
    // By name, ignoring case; -1 when none.
    int32_t FindResource(const String &name) const;
    int32_t GetResourceId(const ChoreResource *resource) const;
    int32_t FindAgent(const String &name) const;
    void GetAgentNames(DCArray<String> &names) const;
    static float GetBackgroundFadeTime() { return 0.25f; }
    // The agents' style-guide references of the editor data; the key is made when no set has it.
    // Null when the key holds a value of another type.
    Map<String, StyleGuideRef> *GetStyleGuideRefs();
    bool HasStyleGuideRefs();
    void GetStyleGuideRefAgents(DCArray<Ptr<ChoreAgent>> &agents);
    // Every block of the enabled resources of the agent (every agent when empty) whose names have
    // the extension (any when empty), with those held before, by start time.
    void GetBlockRecords(std::vector<BlockRecord> &records, const String &agentName, const String &extension);

    // ---- Editing ----
    int32_t AddResource(const String &name);
    void RemoveResource(int32_t id);
    void RemoveOrphanedResources();
    void RemoveResourcesWithoutBlocks();
    int32_t AddAgent(const String &name, const Set<String> &propertySetNames);
    void RemoveAgent(int32_t index);
    void Clear();
    // A length above 0 is taken; any other makes it the end of the last block.
    void SetLength(float length);
    void InsertTime(float seconds);
    // A look-at of the agent at the target agent's joint: a new resource that embeds it, with one
    // block from start for length seconds that fades in and out over fade.
    ChoreResource *AddLookAtResource(ChoreAgent *agent, float start, float length, const String &targetAgent,
                                     const String &targetNode, float fade);
    // ---- Automatic acting ----
    // Generated look-ats and gestures for the agents of the style-guide references, talking in the
    // chore's language lines: earlier results go, look-ats and gestures are made anew, and the chore
    // ends with its last block. An agent name (compared ignoring case) limits it to that agent.
    void AutoAct(const String &agentName);
    // The generated resources: all of them, or those that belong to that agent alone.
    void RemoveAutoActResources(const String &agentName);
    void GenerateLookAtRecords(const String &agentName);
    // The look-at resources of the records, per agent in name order, merged and cross-faded.
    void AddLookAtResources(Map<String, DCArray<LookAtRecord>> &records);
    void AutoActGestures(const String &agentName);
    // The gestures of the palette classes whose keywords the agent's lines name; the lines acted so
    // are added to handled.
    void AddKeywordGestures(ChoreAgent *agent, StyleGuideRef &ref, const std::vector<BlockRecord> &lines,
                            std::vector<const ChoreResource::Block *> &handled, float firstDelayMax);
    // Fills each range with gestures of the palette.
    void AddPaletteGestures(ChoreAgent *agent, ActingPalette &palette, const DCArray<TRange<float>> &ranges,
                            const TRange<float> &firstDelay);

    void MoveSelectedBlocks(float offset);
    void TrimSelectedBlocksStart(float offset);
    void TrimSelectedBlocksEnd(float offset);
    void ScaleSelectedBlocksStart(float offset);
    void ScaleSelectedBlocksEnd(float offset);
    float ClampMoveSelectedBlocks(float offset) const;
    float ClampTrimSelectedBlocksStart(float offset) const;
    float ClampTrimSelectedBlocksEnd(float offset) const;
    float ClampScaleSelectedBlocksStart(float offset) const;
    float ClampScaleSelectedBlocksEnd(float offset) const;

    // ---- Playing ----
    // Starts the chore on a controller the caller made and holds; the caller plays it.
    ChoreInst *CreateInstance(int32_t priority, const Map<String, String> *remap, PlaybackController *controller);
    // The agent's instance with a resource controller per enabled resource under the chore's.
    ChoreAgentInst *CreateAgentInstance(ChoreAgent *choreAgent, Agent *agent,
                                        Ptr<PlaybackController> &choreController);

    static void MetaOperation_OpenEditor(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    // A chore inside a chore plays as a nested instance on its resource controller.
    static void MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *pClass,
                                                  const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_LoadDependantResources(void *pObj, const MetaClassDescription *pClass,
                                                     const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *pClass,
                                               const MetaMemberDescription *pMember, void *pArgs);
    // The members, then every resource record, then every agent record.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    d_bool mbResetNavCamsOnExit;
    float mLength = 0.0f;
    int32_t mNumResources = 0;
    int32_t mNumAgents = 0;
    // Lists of an older layout: written empty, and what a file holds in them is dropped.
    DCArray<ChoreResource> mResources;
    DCArray<ChoreAgent> mAgents;
    DCArray<Ptr<ChoreResource>> mResourceList;
    DCArray<Ptr<ChoreAgent>> mAgentList;
    PropertySet mEditorProps;
    d_bool mbChoreBackgroundFade;
    d_bool mbChoreBackgroundLoop = d_bool(true);
    String mChoreSceneFile;
    // What the scripts' memory limit counts for the agents, resources and blocks scripts added,
    // given back as they go and with the chore.
    HeldForScripts::Holding mHeldForScripts;

private:
    void Read(MetaStream &stream);
    void Write(MetaStream &stream);
    // Agents' ids that name no resource go, each with a console line.
    void DropBadResourceIds();
};

// Writes "prefs_auto_acting.prop", the automatic-acting preferences, into the home directory's
// preferences folder; nothing in the game calls it.
void CreateAutoActingPreferences();
