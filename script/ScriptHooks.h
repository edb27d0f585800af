#pragma once
// What the script binding asks of the subsystems above it: agents and scenes, playback controllers,
// dialog instances, engine commands and chores. Each subsystem fills its entries when it starts; an
// empty entry answers "none", so the binding works before and without any of them.
#include <cstdint>

class Agent;
class CachedObjInterface;
class MetaClassDescription;
class PlaybackController;
class Scene;
class ScriptObject;

struct ScriptHooks {
    // Agents and scenes.
    MetaClassDescription *(*agentClass)() = nullptr;
    MetaClassDescription *(*sceneClass)() = nullptr;
    // The first live agent whose name equals the text exactly; null when none.
    Agent *(*findAgent)(const char *name) = nullptr;
    const char *(*agentName)(Agent *agent) = nullptr;
    Scene *(*agentScene)(Agent *agent) = nullptr;
    // The cached-object record held by the agent's property-set handle.
    CachedObjInterface *(*agentProperties)(Agent *agent) = nullptr;
    // The agent's weak-pointer id (resolved through WeakPointerDB<Agent>); 0 when it has none.
    uint32_t (*agentWeakId)(Agent *agent) = nullptr;
    // The agent under the cursor of the game window (null while the window is not the active one)
    // and the cursor in fractions of the client area; false when there is no game window.
    bool (*pickAgentUnderCursor)(Agent *&agent, float &x, float &y) = nullptr;

    // Playback controllers: counted references, the end callback through which a controller wakes
    // a thread that waits on it (it calls ScriptObject::OnControllerEnd), and the release of the
    // controllers that nothing references any more.
    void (*retainController)(PlaybackController *controller) = nullptr;
    void (*releaseController)(PlaybackController *controller) = nullptr;
    void (*addControllerEndCallback)(PlaybackController *controller, ScriptObject *thread) = nullptr;
    void (*removeControllerEndCallback)(PlaybackController *controller, ScriptObject *thread) = nullptr;
    void (*flushControllers)() = nullptr;

    // Dialog instances by id; the instance calls ScriptObject::OnDialogEnd when it ends. Adding
    // answers false when the dialog manager knows no such instance; removing from one it no longer
    // knows does nothing.
    bool (*addDialogEndCallback)(int32_t instance, ScriptObject *thread) = nullptr;
    void (*removeDialogEndCallback)(int32_t instance, ScriptObject *thread) = nullptr;

    // True while an engine command line runs a command.
    bool (*isExecutingCommandLine)() = nullptr;

    // AnimOrChore values: the record to hand to Lua (the chore when it is set and loads, else the
    // animation under the same test; null for neither), and storing a record by the class of its
    // resource (false, with the value unchanged, for a record that is neither).
    MetaClassDescription *(*animOrChoreClass)() = nullptr;
    CachedObjInterface *(*animOrChoreRecord)(void *value) = nullptr;
    bool (*setAnimOrChoreRecord)(void *value, CachedObjInterface *record) = nullptr;

    static ScriptHooks &Get() { return sHooks; }

private:
    static ScriptHooks sHooks;
};
