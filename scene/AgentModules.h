#pragma once
// The modules an agent's components come from. An agent gets a module's component exactly when its
// property chain inherits the module's prototype "module_<name>.prop"; the attachment runs the
// modules' set-up steps in one fixed order, since a later step may bind the component of an earlier
// one (the navigation camera binds the camera). The component classes live in several subsystems,
// some above this one: each installs its set-up step and its prototype writer in its slot when it
// starts, and an empty slot attaches or writes nothing.
#include <cstdint>

#include "core/Ptr.h"

class Agent;
class PropertySet;
class String;

class AgentModules {
public:
    // The set-up steps, in attach order.
    enum SetupStep : int32_t {
        eSetup_Scene,
        eSetup_Light,
        eSetup_Camera,
        eSetup_Selectable,
        eSetup_Skeleton,
        eSetup_WalkAnimator,
        eSetup_PathTo,
        eSetup_NavCam,
        eSetup_Renderable,
        eSetup_Text,
        eSetup_Rollover,
        eSetup_Trigger,
        eSetup_Cursor,
        eSetup_FootSteps,
        kSetupStepCount
    };

    // The prototype writers, in writing order.
    enum Prototype : int32_t {
        ePrototype_Scene,
        ePrototype_Light,
        ePrototype_Camera,
        ePrototype_Selectable,
        ePrototype_Skeleton,
        ePrototype_Renderable,
        ePrototype_Text,
        ePrototype_Rollover,
        ePrototype_Trigger,
        ePrototype_DialogChoice,
        ePrototype_Dialog,
        ePrototype_WalkAnimator,
        ePrototype_PathTo,
        ePrototype_NavCam,
        ePrototype_FootSteps,
        ePrototype_Cursor,
        kPrototypeCount
    };

    using SetupFunction = void (*)(Ptr<Agent> &agent);
    using WriterFunction = void (*)();
    // Called when an agent is shown (true) or hidden (false), after its "Runtime: Visible" changed.
    using ShownFunction = void (*)(Agent *agent, bool visible);

    // Null empties the slot.
    static void SetSetupStep(SetupStep step, SetupFunction function);
    static void SetPrototypeWriter(Prototype prototype, WriterFunction function);
    static void SetShownHandler(ShownFunction function);

    static void AgentShown(Agent *agent, bool visible);

    // The prototypes' file names, by prototype.
    static const char *PrototypeFileName(Prototype prototype);

    // The writers' common pattern: the file under the home directory's "Properties\Modules\" is
    // made writable, the set is written there as a meta stream, and the file is made read-only.
    static bool WritePrototype(const char *fileName, PropertySet &set);
};

// The set-up steps in attach order.
void AttachAgentComponents(Ptr<Agent> &agent);
// The prototype writers in writing order; nothing in the running game calls it.
void CreateDefaultModuleProperties();
