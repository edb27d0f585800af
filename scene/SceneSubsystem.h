#pragma once
// Start and end of the scene subsystem: it fills the seams through which the layers below reach
// agents and scenes (the script binding's agent and scene arguments, save games' agent placements),
// puts its components' set-up steps and prototype writers in their module slots, and clears them
// again.
#include "core/DCArray.h"
#include "resource/SaveGame.h"

class SceneSubsystem {
public:
    static void Initialize();
    // Clears the seams and slots and forgets the rollover state; the active scenes are shut down by
    // the reset of the game world before.
    static void Shutdown();

    // One entry per live agent, in the order of the global agent list.
    static void CollectAgentInfo(DCArray<SaveGame::AgentInfo> &entries);
    // Places the agent of the entry's name; false when no agent has that name.
    static bool ApplyAgentInfo(const SaveGame::AgentInfo &entry);
};
