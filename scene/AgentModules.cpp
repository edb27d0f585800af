/*
 * Holds the tables through which subsystems plug components into agents without this code knowing
 * their classes. AttachAgentComponents runs the filled set-up slots for one agent, and each step
 * decides for itself whether the agent qualifies. The writers use WritePrototype to produce the
 * prototype files that those decisions look for. Slots not filled here start null and are skipped.
 */
#include "scene/AgentModules.h"

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/SceneInstData.h"

namespace {

// The scene module is this subsystem's own; the others install theirs.
AgentModules::SetupFunction sSetupSteps[AgentModules::kSetupStepCount] = {&SceneInstData::SetupAgent};
AgentModules::WriterFunction sWriters[AgentModules::kPrototypeCount] = {&SceneInstData::CreateModuleProperties};
AgentModules::ShownFunction sShownHandler = nullptr;

// Indexed by Prototype, so the order must follow that enum and not SetupStep: the walk animator is
// prototype 11 but set-up step 5.
constexpr const char *kPrototypeFiles[AgentModules::kPrototypeCount] = {
    "module_scene.prop",        "module_light.prop",         "module_camera.prop",  "module_selectable.prop",
    "module_skeleton.prop",     "module_renderable.prop",    "module_text.prop",    "module_rollover.prop",
    "module_trigger.prop",      "module_dialog_choice.prop", "module_dialog.prop",  "module_walk_animator.prop",
    "module_path_to.prop",      "module_nav_cam.prop",       "module_footsteps.prop", "module_cursor.prop",
};

} // namespace

void AgentModules::SetSetupStep(SetupStep step, SetupFunction function) {
    if (step >= 0 && step < kSetupStepCount)
        sSetupSteps[step] = function;
}

void AgentModules::SetPrototypeWriter(Prototype prototype, WriterFunction function) {
    if (prototype >= 0 && prototype < kPrototypeCount)
        sWriters[prototype] = function;
}

void AgentModules::SetShownHandler(ShownFunction function) { sShownHandler = function; }

void AgentModules::AgentShown(Agent *agent, bool visible) {
    if (sShownHandler)
        sShownHandler(agent, visible);
}

// An out-of-range value gives an empty string, never null, so callers can build a String from it.
const char *AgentModules::PrototypeFileName(Prototype prototype) {
    return prototype >= 0 && prototype < kPrototypeCount ? kPrototypeFiles[prototype] : "";
}

bool AgentModules::WritePrototype(const char *fileName, PropertySet &set) {
    if (!gpFileSys)
        return false;
    const String name(fileName);
    // Must come before Open, since an earlier write left the file read-only. The matching call
    // below also runs when Open fails.
    gpFileSys->SetFileAccess(name, 1);
    MetaStream stream;
    bool written = false;
    if (stream.Open(gpFileSys->GetHomeDirectory() + "Properties\\Modules\\" + name, MetaStream::eMode_Write)) {
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // Only a successful Close counts as written; a failed Open leaves the result false.
        written = stream.Close();
    }
    gpFileSys->SetFileAccess(name, 2);
    return written;
}

// The steps take the pointer by reference, so it is tested before each one, and the loop stops if
// a step cleared it.
void AttachAgentComponents(Ptr<Agent> &agent) {
    for (int32_t step = 0; step < AgentModules::kSetupStepCount && agent; ++step)
        if (AgentModules::SetupFunction function = sSetupSteps[step])
            function(agent);
}

void CreateDefaultModuleProperties() {
    for (AgentModules::WriterFunction writer : sWriters)
        if (writer)
            writer();
}
