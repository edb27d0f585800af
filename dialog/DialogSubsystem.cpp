/*
 * Connects the dialog runtime to the layers below it, which reach it through hooks and function
 * pointers. Start-up installs the callbacks for waiting script threads, the world-reset step and
 * two prototype writers, asks for the type descriptions and makes the dialog user interface;
 * shutdown takes the objects down and sets those seams back to null. A waiting thread names its
 * conversation by instance id, and its callback sits among that instance's stop callbacks.
 */
#include "dialog/DialogSubsystem.h"

#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "dialog/Subtitle.h"
#include "resource/FunctionBase.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "script/ScriptHooks.h"
#include "script/ScriptObject.h"

namespace {

// The stop callback through which a script thread that waits for a conversation is woken; its
// identity is the thread's OnDialogEnd, so the thread removes it by that.
class ThreadDialogEndCallback : public FunctionBase {
public:
    explicit ThreadDialogEndCallback(ScriptObject *thread)
        : FunctionBase(8), mID(MakeID(&ScriptObject::OnDialogEnd, thread)), mpThread(thread) {}

    void *GetObject() const override { return mpThread; }
    ID GetID() const override { return mID; }
    MetaClassDescription *GetArgumentDescription() const override {
        return MetaClassDescription_Typed<int>::GetMetaClassDescription();
    }
    // The int that comes with the call is checked for its type but not passed on: the thread
    // learns just that the conversation ended. Null data or data of another type wakes nothing.
    void Call(void *data, MetaClassDescription *dataClass) override {
        if (data && dataClass == GetArgumentDescription() && mpThread)
            mpThread->OnDialogEnd();
    }

private:
    ID mID;
    ScriptObject *mpThread;
};

// False tells the caller that no callback was added, because the id names no conversation or the
// thread is null.
bool AddDialogEndCallback(int32_t id, ScriptObject *thread) {
    DialogInstance *instance = DialogManager::Get().GetDialogInstance(id);
    if (!instance || !thread)
        return false;
    instance->mStopCallbacks.AddCallback(new ThreadDialogEndCallback(thread));
    return true;
}

// The instance is looked up again by id, so a conversation that is already gone makes this a
// no-op.
void RemoveDialogEndCallback(int32_t id, ScriptObject *thread) {
    if (DialogInstance *instance = DialogManager::Get().GetDialogInstance(id); instance && thread)
        instance->mStopCallbacks.RemoveCallback(thread, &ScriptObject::OnDialogEnd);
}

void ResetDialogs() { DialogManager::Get().Clear(); }

} // namespace

void DialogSubsystem::Initialize() {
    ScriptHooks &hooks = ScriptHooks::Get();
    hooks.addDialogEndCallback = &AddDialogEndCallback;
    hooks.removeDialogEndCallback = &RemoveDialogEndCallback;
    Scene::SetWorldResetSteps(&ResetDialogs);
    // The returned descriptions are dropped; the calls are made so that the descriptions exist
    // from start-up on.
    MetaClassDescription_Typed<DialogManager::Pending>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogInstance::InstanceID>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogDialogInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogBranchInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogItemInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<Subtitle>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogInstance *>::GetMetaClassDescription();
    MetaClassDescription_Typed<DialogDialogInstance *>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int32_t, DialogInstance *>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<int32_t, DialogManager::Pending>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, DialogDialogInstance *>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, d_bool>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Ptr<DialogBranchInstance>>>::GetMetaClassDescription();
    DialogUI::Initialize();
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_DialogChoice, &DialogUI::CreateModuleProperties);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Dialog, &DialogResource::CreateModuleProperties);
}

// The timed texts go first, while the user interface that lists them still exists. The manager
// shuts down before that object is deleted, and the hooks are emptied afterwards so that the
// layers below do not call into a runtime that has ended.
void DialogSubsystem::Shutdown() {
    if (DialogUI *ui = DialogUI::Get())
        ui->ClearTimedText();
    DialogManager::Get().Shutdown();
    DialogUI::Shutdown();
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_DialogChoice, nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Dialog, nullptr);
    ScriptHooks &hooks = ScriptHooks::Get();
    hooks.addDialogEndCallback = nullptr;
    hooks.removeDialogEndCallback = nullptr;
    Scene::SetWorldResetSteps(nullptr);
}
