/*
 * Plays a chore on the scene's agents and keeps its instances in step with the chore's controller.
 * The chore and the controller must be set before agent instances are created, because
 * AddAgentInstance does nothing without them. UpdateAll then walks the global list and passes the
 * chore's time on to each agent instance. Completion takes the instance off that list, but its
 * agent instances stay until Clear.
 */
#include "chore/ChoreInst.h"

#include "animation/AnimationManager.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "resource/Method.h"
#include "scene/Agent.h"
#include "scene/NavCam.h"

namespace {

using InstMethod = Method<ChoreInst, PlaybackController, Ptr<ChoreInst>>;

} // namespace

LinkedList<ChoreInst> &ChoreInst::GetList() {
    static LinkedList<ChoreInst> list;
    return list;
}

ChoreInst::ChoreInst() {
    GetList().AddTail(this);
    mbListed = true;
}

ChoreInst::~ChoreInst() {
    Clear();
    // Killing the controller in Clear can run PlaybackCompleted, which already takes the instance
    // off the list; the flag prevents a second removal.
    if (mbListed) {
        GetList().Remove(this);
        mbListed = false;
    }
    mpController = nullptr;
}

void ChoreInst::SetController(Ptr<PlaybackController> &controller) {
    mpController = controller;
    if (controller)
        controller->mCompletedCallbacks.AddCallback(new InstMethod(this, &ChoreInst::PlaybackCompleted));
}

void ChoreInst::CreateAgentInstances(const Map<String, String> *remap) {
    if (!mpChore)
        return;
    for (int32_t i = 0; i < mpChore->GetNumAgents(); ++i) {
        ChoreAgent *choreAgent = mpChore->GetAgent(i);
        String name = choreAgent->mAgentName;
        // Without a map, or without an entry for the name, the chore agent plays on the scene
        // agent of its own name.
        if (remap) {
            const auto found = remap->find(name);
            if (found != remap->end())
                name = found->second;
        }
        // Chore agents with no such agent in the scene are passed over.
        if (Agent *agent = Agent::FindAgent(name))
            AddAgentInstance(choreAgent, agent);
    }
}

void ChoreInst::AddAgentInstance(ChoreAgent *choreAgent, Agent *agent) {
    if (!mpChore || !choreAgent || !agent || !mpController)
        return;
    // Activation handlers look up their attachment target here, so the agents should be added
    // before the chore becomes active.
    mAgentNameMap[choreAgent->mAgentName] = agent->mName;
    ChoreAgentInst *instance = mpChore->CreateAgentInstance(choreAgent, agent, mpController);
    instance->mpChoreInst = this;
    mAgentInsts.AddTail(instance);
    if (Node *node = agent->GetNode()) {
        AnimationManager *manager = node->GetObjData<AnimationManager>(String::EmptyString(), true);
        if (manager) {
            manager->mpAgent = agent;
            manager->ApplyAnimation(mpController, instance, AnimationManager::kAllTargets);
        }
    }
    // From here on the instance hears activation and completion, and its controls take their first
    // values.
    instance->SetController(mpController);
}

ChoreAgentInst *ChoreInst::FindAgentInst(const String &agentName) const {
    for (ChoreAgentInst *instance = mAgentInsts.mpHead; instance; instance = instance->mpNext)
        if (instance->mpAgent && instance->mpAgent->mName == agentName)
            return instance;
    return nullptr;
}

ChoreAgentInst *ChoreInst::FindAgentInstByAgent(const Agent *agent) const {
    // Compares pointers and not names, so a null argument matches the first instance whose agent
    // has been released.
    for (ChoreAgentInst *instance = mAgentInsts.mpHead; instance; instance = instance->mpNext)
        if (instance->mpAgent.get() == agent)
            return instance;
    return nullptr;
}

String ChoreInst::RemapAgentName(const String &choreAgentName) const {
    const auto found = mAgentNameMap.find(choreAgentName);
    return found == mAgentNameMap.end() ? choreAgentName : found->second;
}

void ChoreInst::Update() {
    // While the controller is inactive, the resources keep their last times and weights.
    if (!mpController || !mpController->GetActive())
        return;
    for (ChoreAgentInst *instance = mAgentInsts.mpHead; instance; instance = instance->mpNext)
        instance->UpdateControls();
}

void ChoreInst::UpdateAll() {
    // mpNext is read after Update returns, so an update must not unlink or delete its own
    // instance.
    for (ChoreInst *instance = GetList().mpHead; instance; instance = instance->mpNext)
        instance->Update();
}

void ChoreInst::Clear() {
    if (mpController) {
        // A reference of its own keeps the controller alive through Kill, since PlaybackCompleted
        // may clear mpController meanwhile. It is given up before the flush.
        Ptr<PlaybackController> controller = mpController;
        controller->Kill();
        controller = nullptr;
        PlaybackController::FlushAll();
    }
    // Deleted after the kill, whose completion callbacks still call into these instances.
    while (ChoreAgentInst *instance = mAgentInsts.RemoveHead())
        delete instance;
    mAgentNameMap.clear();
}

void ChoreInst::PlaybackCompleted(PlaybackController *controller) {
    if (controller)
        controller->mCompletedCallbacks.RemoveCallback(this, &ChoreInst::PlaybackCompleted);
    mpController = nullptr;
    if (mpChore && mpChore->mbResetNavCamsOnExit) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "PlaybackCompleted"
                     << ": \"" << mpChore->mName << "\" is reseting nav cameras...\n";
        NavCam::ResetAll();
    }
    // UpdateAll no longer visits the instance, and the cleared flag tells the destructor that it
    // is already off.
    if (mbListed) {
        GetList().Remove(this);
        mbListed = false;
    }
}

MetaClassDescription *ChoreInst::InternalGetMetaClassDescription() {
    // Registers the type without members.
    return MetaHelpers::Register<ChoreInst>([](MetaClassDescription &) {});
}
