/*
 * Runs the live side of a dialog, branch or item: its background chore, its scripts and its saved
 * state. The instance name is the key of that state in the manager's runtime property set, while
 * the instance id leads to the conversation. The conversation records which background chores
 * play, so that elements sharing one do not start it twice. RunBackgroundChore and
 * StopBackgroundChore work as a pair through mpBackgroundController.
 */
#include "dialog/DialogBaseInstance.h"

#include "chore/Chore.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogManager.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "script/ScriptManager.h"

template <class T>
DialogBaseInstance<T>::DialogBaseInstance(Ptr<T> element, const String &name, int32_t instanceID, int32_t priority)
    : mpElement(element), mInstanceName(name), mInstanceID(instanceID), mBackgroundPriority(priority) {
    // An unnamed instance is named after its element's id, since GetProps needs a key.
    if (mInstanceName.empty() && element)
        mInstanceName = String(element->mUID);
}

// Only lets go of the controller; fading or killing the chore is the work of StopBackgroundChore.
template <class T> DialogBaseInstance<T>::~DialogBaseInstance() { mpBackgroundController = nullptr; }

template <class T> MetaClassDescription *DialogBaseInstance<T>::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogBaseInstance<T>>::GetMetaClassDescription();
}

template <class T> MetaClassDescription *DialogBaseInstance<T>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogBaseInstance<T>>([](MetaClassDescription &) {});
}

template <class T> bool DialogBaseInstance<T>::RunBackgroundChore() {
    if (mbBackgroundChoreRunning || !mpElement)
        return false;
    Chore *chore = mpElement->mhBackgroundChore.GetObject();
    if (!chore)
        return false;
    DialogManager &manager = DialogManager::Get();
    DialogInstance *conversation = manager.GetDialogInstance(mInstanceID);
    const String &choreName = mpElement->mhBackgroundChore.GetObjectName();
    if (conversation) {
        // Another element already plays this chore. No controller is made here, so this instance's
        // StopBackgroundChore will leave the other's chore alone.
        if (conversation->IsBackgroundChorePlaying(choreName))
            return true;
        conversation->SetBackgroundChorePlaying(choreName);
    }
    const float fade = chore->mbChoreBackgroundFade ? Chore::GetBackgroundFadeTime() : 0.0f;
    if (!mpBackgroundController) {
        // The id is set just around CreateInstance and put back to -1 afterwards, so chores
        // created later are not tied to this conversation.
        manager.SetChoreDialogID(mInstanceID);
        PlaybackController *controller = new PlaybackController();
        mpBackgroundController = controller;
        chore->CreateInstance(mBackgroundPriority, nullptr, controller);
        // Set or cleared explicitly after CreateInstance, so the chore's own setting decides
        // whatever the flag was before.
        if (chore->mbChoreBackgroundLoop)
            controller->mFlags.mFlags |= PlaybackController::kLooping;
        else
            controller->mFlags.mFlags &= ~PlaybackController::kLooping;
        manager.SetChoreDialogID(-1);
    }
    if (fade > 0.0f)
        mpBackgroundController->FadeIn(fade);
    else
        mpBackgroundController->Play();
    mbBackgroundChoreRunning = true;
    return true;
}

template <class T> void DialogBaseInstance<T>::StopBackgroundChore() {
    if (!mpBackgroundController)
        return;
    Chore *chore = mpElement ? mpElement->mhBackgroundChore.GetObject() : nullptr;
    if (chore && chore->mbChoreBackgroundFade && Chore::GetBackgroundFadeTime() > 0.0f)
        mpBackgroundController->FadeOut(Chore::GetBackgroundFadeTime());
    else
        mpBackgroundController->Kill();
    // Frees the name, so that another element can start the same chore.
    if (mpElement)
        if (DialogInstance *conversation = DialogManager::Get().GetDialogInstance(mInstanceID))
            conversation->ClearBackgroundChore(mpElement->mhBackgroundChore.GetObjectName());
    mpBackgroundController = nullptr;
}

template <class T> void DialogBaseInstance<T>::RunScript(const String &script) {
    if (script.empty())
        return;
    // Lives until the command has returned, so the whole script runs inside the scope.
    DialogManager::BusyScope busy;
    ScriptManager::ExecuteCommand(script);
}

// Creates the state on first request; PropsExist asks without creating.
template <class T> PropertySet *DialogBaseInstance<T>::GetProps() {
    Handle<PropertySet> runtime = DialogManager::Get().GetRuntimeProps();
    PropertySet *set = runtime.GetObject();
    if (!set)
        return nullptr;
    if (auto *state = const_cast<PropertySet *>(set->GetKeyValue<PropertySet>(mInstanceName, false)))
        return state;
    set->SetKeyValue(mInstanceName, PropertySet());
    // Read back so that the parent goes to the stored set and not to the temporary. The defaults
    // are attached once, on creation.
    auto *state = const_cast<PropertySet *>(set->GetKeyValue<PropertySet>(mInstanceName, false));
    if (state && mpElement)
        state->AddParent(mpElement->GetDefaultProps());
    return state;
}

template <class T> bool DialogBaseInstance<T>::PropsExist() {
    Handle<PropertySet> runtime = DialogManager::Get().GetRuntimeProps();
    PropertySet *set = runtime.GetObject();
    return set && set->ExistKey(mInstanceName, false);
}

// The template bodies are in this source file, so an element kind without a line here would fail
// to link.
template class DialogBaseInstance<DialogDialog>;
template class DialogBaseInstance<DialogBranch>;
template class DialogBaseInstance<DialogItem>;
