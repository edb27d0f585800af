#pragma once
// A running chore: object data of the chore's playback controller, with an agent instance for
// every chore agent whose agent exists. Every live instance is on one global list, which the frame
// update walks (oldest first) to turn the chore's time into its resources' times and weights.
#include <cstdint>

#include "chore/ChoreAgentInst.h"
#include "chore/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

class Agent;
class Chore;
class ChoreAgent;

class ChoreInst : public ListNode<ChoreInst> {
public:
    // Made by the chore for its controller only.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    // Joins the global list at its tail.
    ChoreInst();
    // Clear, then off the list.
    ~ChoreInst();
    ChoreInst(const ChoreInst &) = delete;
    ChoreInst &operator=(const ChoreInst &) = delete;

    void SetChore(Chore *chore) { mpChore = chore; }
    // Holds the controller and runs PlaybackCompleted when it completes.
    void SetController(Ptr<PlaybackController> &controller);
    // An agent instance for every chore agent whose agent (its name remapped) exists.
    void CreateAgentInstances(const Map<String, String> *remap);
    void AddAgentInstance(ChoreAgent *choreAgent, Agent *agent);
    // The first instance whose agent, not yet released, has exactly that name.
    ChoreAgentInst *FindAgentInst(const String &agentName) const;
    ChoreAgentInst *FindAgentInstByAgent(const Agent *agent) const;
    // The agent a chore agent name was played on; the name itself when none was recorded.
    String RemapAgentName(const String &choreAgentName) const;

    void Update();
    static void UpdateAll();
    // Kills a controller still held, then deletes the agent instances.
    void Clear();
    // The completion of the chore's controller.
    void PlaybackCompleted(PlaybackController *controller);

    static LinkedList<ChoreInst> &GetList();
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Chore> mpChore;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentNameMap;
    LinkedList<ChoreAgentInst> mAgentInsts;

private:
    bool mbListed = false;
};
