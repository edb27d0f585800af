/*
 * Drives one conversation: RunDialog or RunSoloItem starts it, Update moves it on and notices its
 * end, and Stop runs the callbacks and marks it finished. The two ways of running exclude each
 * other, so each start refuses while the other kind is held. The state of a dialog stays in the
 * map under its name, which lets a conversation switch dialogs and come back. States that are no
 * longer needed are first unlinked from this object and then handed to the manager's Dispose
 * instead of being deleted here.
 */
#include "dialog/DialogInstance.h"

#include "core/ConsoleBase.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "resource/FunctionBase.h"

namespace {

constexpr int32_t kDialogPriority = 50;
constexpr int32_t kSoloItemPriority = 30;

void InstanceSays(const String &text) {
    if (ConsoleBase *console = ConsoleFor())
        *console << text;
}

} // namespace

DialogInstance::DialogInstance(const Handle<DialogResource> &resource, FunctionBase *newChoiceCallback)
    : mhDialogResource(resource), mpNewChoiceCallback(newChoiceCallback) {}

// Ends everything without calling Stop, so the stop callbacks do not run from here. The solo item
// is unlinked before it is disposed of, and the callback is deleted because this object owns it.
DialogInstance::~DialogInstance() {
    DeleteAllDialogInstances();
    if (DialogItemInstance *item = mpSoloItem) {
        mpSoloItem = nullptr;
        item->mbDisposed = true;
        DialogManager::Get().Dispose(item);
    }
    delete mpNewChoiceCallback;
    mpNewChoiceCallback = nullptr;
}

// A dialog that already has a state continues where it was, and startBranch counts only when the
// state is first made. A missing resource or dialog ends the conversation through Stop.
void DialogInstance::RunDialog(const String &dialogName, const String &startBranch) {
    if (mpSoloItem) {
        InstanceSays("Error, attempted to run a dialog on a dialog instance already running a solo item\n");
        return;
    }
    if (!mhDialogResource.GetObject()) {
        Stop();
        return;
    }
    // Set before Continue, so that GetActiveDialogDialogInstance already finds this dialog while
    // its scripts run.
    mActiveDialogName = dialogName;
    DialogDialogInstance *dialog = nullptr;
    if (auto found = mDialogInstances.find(dialogName); found != mDialogInstances.end())
        dialog = found->second;
    else
        dialog = CreateDialogDialogInstance(dialogName, startBranch);
    if (!dialog) {
        Stop();
        return;
    }
    dialog->Continue();
}

DialogDialogInstance *DialogInstance::CreateDialogDialogInstance(const String &dialogName, const String &startBranch) {
    DialogResource *resource = mhDialogResource.GetObject();
    Ptr<DialogDialog> dialog = resource ? resource->FindDialog(dialogName) : nullptr;
    if (!dialog) {
        InstanceSays(String("Error, unable to find dialog \"") + dialogName + "\"");
        return nullptr;
    }
    auto *state = new DialogDialogInstance(dialog, String(), DialogManager::Get().GetInstanceID(this), kDialogPriority,
                                           startBranch);
    // For a new name the map inserts a null entry here, so a non-null slot means an older state
    // that must be retired before it is replaced.
    DialogDialogInstance *&slot = mDialogInstances[dialogName];
    if (slot) {
        slot->Retire();
        DialogManager::Get().Dispose(slot);
    }
    slot = state;
    return state;
}

void DialogInstance::RunSoloItem(const String &itemName) {
    // Even a dialog that is not active blocks a solo item, as long as its state is in the map.
    if (!mDialogInstances.empty()) {
        InstanceSays("Error, attempted to run a solo item on a dialog instance already running an "
                     "interactive dialog\n");
        return;
    }
    DialogResource *resource = mhDialogResource.GetObject();
    Ptr<DialogItem> item = resource ? resource->FindSoloItem(itemName) : nullptr;
    if (!item) {
        Stop();
        return;
    }
    // The member is set before Start, so GetCurrentItemInstance and OnExchangeEnded reach the item
    // while its enter scripts run.
    mpSoloItem = new DialogItemInstance(item, String(), DialogManager::Get().GetInstanceID(this), kSoloItemPriority);
    mpSoloItem->Start();
}

// The callbacks run before the finished flag is set and the name cleared, so they still see the
// active dialog. States are not freed here; Update disposes of them before it calls this.
void DialogInstance::Stop() {
    int id = DialogManager::Get().GetInstanceID(this);
    {
        DialogManager::BusyScope busy;
        mStopCallbacks.Call(&id);
    }
    mbFinished = true;
    mActiveDialogName = String();
}

void DialogInstance::Update() {
    if (DialogDialogInstance *dialog = GetActiveDialogDialogInstance()) {
        dialog->Update();
        // Update may have run a script that switched dialogs. If dialog A starts B, the active
        // state is now B and the end of A must not end the conversation.
        if (dialog == GetActiveDialogDialogInstance() && dialog->mbFinished) {
            DeleteAllDialogInstances();
            Stop();
        }
    }
    if (DialogItemInstance *item = mpSoloItem) {
        item->Update();
        // IsDone needs somewhere to put a jump name, but a solo item has no branches to jump
        // between, so it is dropped.
        String jump;
        if (item == mpSoloItem && item->IsDone(jump)) {
            mpSoloItem = nullptr;
            item->mbDisposed = true;
            DialogManager::Get().Dispose(item);
            Stop();
        }
    }
}

// Does not make the dialog active. A state created here waits in the map, and a later RunDialog
// finds it and continues from the branch chosen now.
void DialogInstance::SetActiveBranch(const String &dialogName, const String &branchName) {
    DialogDialogInstance *dialog = FindDialogDialogInstance(dialogName);
    if (!dialog)
        dialog = CreateDialogDialogInstance(dialogName, String());
    if (dialog)
        dialog->SetActiveBranch(branchName);
}

DialogDialogInstance *DialogInstance::GetActiveDialogDialogInstance() {
    if (mActiveDialogName.empty())
        return nullptr;
    auto found = mDialogInstances.find(mActiveDialogName);
    return found != mDialogInstances.end() ? found->second : nullptr;
}

// Compares the element's own name without regard to case, which the map key, the name as the
// caller gave it, does not offer; hence the scan.
DialogDialogInstance *DialogInstance::FindDialogDialogInstance(const String &dialogName) {
    for (auto &[name, dialog] : mDialogInstances)
        if (dialog && dialog->mpElement && String::IsEqualNoCase(dialog->mpElement->mName, dialogName))
            return dialog;
    return nullptr;
}

// Each entry leaves the map before its state is retired, and the loop starts again from the front,
// so changes to the map during Retire do no harm to it.
void DialogInstance::DeleteAllDialogInstances() {
    while (!mDialogInstances.empty()) {
        DialogDialogInstance *dialog = mDialogInstances.begin()->second;
        mDialogInstances.erase(mDialogInstances.begin());
        if (dialog) {
            dialog->Retire();
            DialogManager::Get().Dispose(dialog);
        }
    }
}

Ptr<DialogBranchInstance> DialogInstance::GetTopBranchInstance() {
    DialogDialogInstance *dialog = GetActiveDialogDialogInstance();
    return dialog ? dialog->GetTopBranchInstance() : Ptr<DialogBranchInstance>();
}

DialogItemInstance *DialogInstance::GetCurrentItemInstance() {
    if (mpSoloItem)
        return mpSoloItem;
    Ptr<DialogBranchInstance> top = GetTopBranchInstance();
    return top ? top->mpCurrentItem : nullptr;
}

// Only passes the news on. A solo item gets its ended flag set, and the next Update finishes it.
void DialogInstance::OnExchangeEnded() {
    if (mpSoloItem) {
        mpSoloItem->SetExchangeEnded(true);
        return;
    }
    if (DialogDialogInstance *dialog = GetActiveDialogDialogInstance())
        dialog->OnExchangeEnded();
}

void DialogInstance::NotifyNewChoice() {
    if (!mpNewChoiceCallback)
        return;
    // The callback gets the address of this local, which is valid only during the call.
    int id = DialogManager::Get().GetInstanceID(this);
    DialogManager::BusyScope busy;
    mpNewChoiceCallback->Call(&id, MetaClassDescription_Typed<int>::GetMetaClassDescription());
}

int32_t DialogInstance::GetNumChoices() {
    Ptr<DialogBranchInstance> top = GetTopBranchInstance();
    return top ? top->GetNumChoices() : 0;
}

String DialogInstance::GetChoiceDispText(int32_t index) {
    Ptr<DialogBranchInstance> top = GetTopBranchInstance();
    return top ? top->GetChoiceDispText(index) : String();
}

String DialogInstance::GetChoiceFirstLine(int32_t index) {
    Ptr<DialogBranchInstance> top = GetTopBranchInstance();
    return top ? top->GetChoiceFirstLine(index) : String();
}

void DialogInstance::SelectChoice(int32_t index) {
    if (Ptr<DialogBranchInstance> top = GetTopBranchInstance())
        top->SelectChoice(index);
}

bool DialogInstance::IsBackgroundChorePlaying(const String &choreName) {
    // Uses find because indexing would add an entry for each chore asked about; a missing entry
    // means not playing.
    auto found = mBackgroundChores.find(choreName);
    return found != mBackgroundChores.end() && found->second;
}

void DialogInstance::SetBackgroundChorePlaying(const String &choreName) { mBackgroundChores[choreName] = d_bool(true); }

void DialogInstance::ClearBackgroundChore(const String &choreName) { mBackgroundChores.erase(choreName); }
