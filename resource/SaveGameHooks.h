#pragma once
// What save games ask of the layers above them: the script manager and the scenes. Each layer
// fills its entries when it starts; an empty entry does nothing (or answers nothing), so saves and
// loads work before and without those layers.
#include "core/DCArray.h"
#include "core/String.h"
#include "resource/SaveGame.h"

struct SaveGameHooks {
    // The script manager: the script that the last script load ran; queueing a script to load at
    // the next script update; destroying every script object and thread and closing Lua.
    String (*currentScriptName)() = nullptr;
    void (*queueScript)(const String &name) = nullptr;
    void (*closeScripts)() = nullptr;

    // The game world: stops the dialogs, clears the trigger and rollover state, deactivates the
    // input mappers, destroys the script objects and threads, shuts the active scenes down.
    void (*resetGameWorld)() = nullptr;

    // The scenes: one entry per live agent, in the order of the global agent list; and placing one
    // agent by its entry, false when no agent of that name exists (the entry then waits).
    void (*collectAgentInfo)(DCArray<SaveGame::AgentInfo> &entries) = nullptr;
    bool (*applyAgentInfo)(const SaveGame::AgentInfo &entry) = nullptr;

    static SaveGameHooks &Get() { return sHooks; }

private:
    static SaveGameHooks sHooks;
};
