/*
 * Plays one branch step by step. Advance runs the enter script, then starts an enter item, offers
 * choices or goes on to Exit; Update watches the current item and, once it is done, decides
 * between leaving, jumping and advancing again. Flags record which scripts and items have had
 * their turn, so both methods can be entered repeatedly without replaying them. Scripts may retire
 * the branch in the middle of a step, which is why mbDisposed is tested again after they run.
 */
#include "dialog/DialogBranchInstance.h"

#include "dialog/DialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "meta/MetaHelpers.h"
#include "script/ProjectName.h"

namespace {

// Items run above their branch: a branch at priority 20 plays its items at 30.
constexpr int32_t kItemPriorityStep = 10;

// Compared directly with an item's mFallbackInput. The value 0 is not among them: it makes the
// item use the default of the list it is in.
enum FallbackInput : int32_t {
    eFallback_NoEnterItem = 1,
    eFallback_NoChoice = 2,
    eFallback_NoExitItem = 3,
};

} // namespace

DialogBranchInstance::DialogBranchInstance(Ptr<DialogBranch> branch, const String &name, int32_t instanceID,
                                           int32_t priority)
    : DialogBaseInstance<DialogBranch>(branch, name, instanceID, priority) {}

DialogBranchInstance::~DialogBranchInstance() {
    // The base destructor releases the controller without stopping it, so the chore has to be
    // stopped here.
    StopBackgroundChore();
    ClearChoices();
    DeleteCurrentItem();
}

MetaClassDescription *DialogBranchInstance::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogBranchInstance>::GetMetaClassDescription();
}

MetaClassDescription *DialogBranchInstance::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogBranchInstance>([](MetaClassDescription &) {});
}

void DialogBranchInstance::Suspend() {
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    // Marks the chore as not running, so that Resume can start it again.
    mbBackgroundChoreRunning = false;
}

void DialogBranchInstance::Resume() {
    if (!mbSuspended)
        return;
    RunBackgroundChore();
    mbSuspended = false;
}

// List order decides: the first visible item that is not a fallback wins, and null means there is
// none.
Ptr<DialogItem> DialogBranchInstance::PickFirst(DArray<int32_t> &list) {
    if (!mpElement)
        return nullptr;
    // Under this game set the first item plays whatever its visibility.
    if (String::IsEqualNoCase(ProjectName(), String("Vosk1")))
        return mpElement->GetItemInList(list, 0);
    for (int32_t i = 0; i < list.mSize; ++i) {
        Ptr<DialogItem> item = mpElement->GetItemInList(list, i);
        if (item && !item->mbFallbackModeOn && item->IsVisible())
            return item;
    }
    return nullptr;
}

Ptr<DialogItem> DialogBranchInstance::PickFallback(DArray<int32_t> &list, int32_t defaultInput) {
    if (!mpElement)
        return nullptr;
    for (int32_t i = 0; i < list.mSize; ++i) {
        Ptr<DialogItem> item = mpElement->GetItemInList(list, i);
        // The item's own input comes before the list's default. An enter item with input 0 is
        // tested as 1 (no enter item), while one with input 2 plays when no ordinary choice is
        // visible.
        if (item && item->mbFallbackModeOn && item->IsVisible() &&
            FallbackApplies(item->mFallbackInput ? item->mFallbackInput : defaultInput))
            return item;
    }
    return nullptr;
}

Ptr<DialogItem> DialogBranchInstance::PickEnterItem() { return mpElement ? PickFirst(mpElement->mEnterItems) : nullptr; }
Ptr<DialogItem> DialogBranchInstance::PickExitItem() { return mpElement ? PickFirst(mpElement->mExitItems) : nullptr; }

Ptr<DialogItem> DialogBranchInstance::PickFallbackEnterItem() {
    return mpElement ? PickFallback(mpElement->mEnterItems, eFallback_NoEnterItem) : nullptr;
}

Ptr<DialogItem> DialogBranchInstance::PickFallbackExitItem() {
    return mpElement ? PickFallback(mpElement->mExitItems, eFallback_NoExitItem) : nullptr;
}

// Looks at ordinary items only, never at fallback picks, so it cannot call itself through
// PickFallback. An unknown input never applies.
bool DialogBranchInstance::FallbackApplies(int32_t input) {
    switch (input) {
    case eFallback_NoEnterItem:
        return PickEnterItem() == nullptr;
    case eFallback_NoChoice:
        // Reads the element's items rather than mChoices, so the answer does not depend on whether
        // Advance has filled that list.
        for (int32_t i = 0; mpElement && i < mpElement->mItems.mSize; ++i) {
            Ptr<DialogItem> item = mpElement->GetItem(i);
            if (item && item->IsVisible() && !item->mbFallbackModeOn)
                return false;
        }
        return true;
    case eFallback_NoExitItem:
        return PickExitItem() == nullptr;
    default:
        return false;
    }
}

void DialogBranchInstance::DeleteCurrentItem() {
    DialogItemInstance *item = mpCurrentItem;
    // The pointer is cleared before the item is handed over. Deletion waits for the end of the
    // manager's update, so an item can be dropped while one of its own calls is still running.
    mpCurrentItem = nullptr;
    if (item) {
        item->mbDisposed = true;
        DialogManager::Get().Dispose(item);
    }
}

// Only marks; the objects stay alive, and Advance, Update, SelectChoice and Exit return at once
// from then on.
void DialogBranchInstance::Retire() {
    mbDisposed = true;
    if (mpCurrentItem)
        mpCurrentItem->mbDisposed = true;
}

void DialogBranchInstance::ClearChoices() {
    while (mChoices.mSize > 0)
        mChoices.RemoveElement(mChoices.mSize - 1);
}

void DialogBranchInstance::RunItem(Ptr<DialogItem> item) {
    DeleteCurrentItem();
    if (!item)
        return;
    // The pointer is set before Start, so code reached from there already finds the item as the
    // current one.
    mpCurrentItem = new DialogItemInstance(item, String(), mInstanceID, mBackgroundPriority + kItemPriorityStep);
    mpCurrentItem->Start();
}

void DialogBranchInstance::ResetItem(Ptr<DialogItem> item) {
    if (!item)
        return;
    // A temporary instance gives access to ResetExchanges; it is never started.
    DialogItemInstance probe(item, String(), mInstanceID, mBackgroundPriority + kItemPriorityStep);
    probe.ResetExchanges();
}

void DialogBranchInstance::Advance() {
    if (!mpElement || mbDisposed)
        return;
    mState = eState_Playing;
    RunBackgroundChore();
    // Done once per instance, before the enter item or a choice can start, so flagged items begin
    // afresh.
    if (!mbItemsInitialized) {
        for (DArray<int32_t> *list : {&mpElement->mItems, &mpElement->mEnterItems, &mpElement->mExitItems})
            for (int32_t i = 0; i < list->mSize; ++i)
                if (Ptr<DialogItem> item = mpElement->GetItemInList(*list, i);
                    item && item->mbResetCurExchangeOnBranchReEntry)
                    ResetItem(item);
        mbItemsInitialized = true;
    }
    if (!mbEnterScriptRun) {
        // Set before the script runs, so a call back into Advance cannot run it a second time.
        mbEnterScriptRun = true;
        RunScript(mpElement->mEnterScript);
        if (mbDisposed)
            return;
    }
    // Picked after the enter script, so visibility the script has changed already counts.
    Ptr<DialogItem> enter = PickEnterItem();
    if (!enter)
        enter = PickFallbackEnterItem();
    if (!mbEnterItemDone && enter) {
        mCurrentItemKind = eItem_Enter;
        RunItem(enter);
        return;
    }
    // Rebuilt on each pass, since a finished item may have changed which choices are visible.
    ClearChoices();
    for (int32_t i = 0; i < mpElement->mItems.mSize; ++i)
        if (Ptr<DialogItem> item = mpElement->GetItem(i); item && !item->mbFallbackModeOn && item->IsVisible())
            mChoices.Push_Back(item);
    // Fallback choices come in only when no ordinary one is visible. Unlike PickFallback, this
    // takes all that apply, not just the first.
    if (mChoices.mSize == 0 && mpElement->mItems.mSize > 0)
        for (int32_t i = 0; i < mpElement->mItems.mSize; ++i)
            if (Ptr<DialogItem> item = mpElement->GetItem(i);
                item && item->mbFallbackModeOn && item->IsVisible() &&
                FallbackApplies(item->mFallbackInput ? item->mFallbackInput : eFallback_NoChoice))
                mChoices.Push_Back(item);
    if (mChoices.mSize > 0) {
        // From here the branch waits without a current item until SelectChoice is called.
        if (DialogInstance *conversation = DialogManager::Get().GetDialogInstance(mInstanceID))
            conversation->NotifyNewChoice();
        return;
    }
    Exit();
}

String DialogBranchInstance::GetChoiceDispText(int32_t index) {
    if (index < 0 || index >= mChoices.mSize)
        return String();
    // The temporary instance is only asked for its text and plays nothing, so priority 0 will do.
    DialogItemInstance probe(mChoices.mpStorage[index], String(), mInstanceID, 0);
    return probe.GetDisplayText();
}

String DialogBranchInstance::GetChoiceFirstLine(int32_t index) {
    if (index < 0 || index >= mChoices.mSize)
        return String();
    DialogItemInstance probe(mChoices.mpStorage[index], String(), mInstanceID, 0);
    return probe.GetFirstLineText();
}

void DialogBranchInstance::SelectChoice(int32_t index) {
    if (index < 0 || index >= mChoices.mSize || mbDisposed)
        return;
    // Update reads the kind when the item ends, to tell a choice from an enter or exit item.
    mCurrentItemKind = eItem_Choice;
    RunItem(mChoices.mpStorage[index]);
}

// Works in two passes when there is an exit item: the first starts it and returns, and Update
// calls again once it is done, which leads to the exit script and the final state.
void DialogBranchInstance::Exit() {
    if (!mpElement || mbDisposed)
        return;
    Ptr<DialogItem> exit = PickExitItem();
    if (!exit)
        exit = PickFallbackExitItem();
    if (!mbExitItemDone && exit) {
        mCurrentItemKind = eItem_Exit;
        RunItem(exit);
        return;
    }
    if (!mbExitScriptRun) {
        mbExitScriptRun = true;
        RunScript(mpElement->mExitScript);
        if (mbDisposed)
            return;
    }
    StopBackgroundChore();
    mResult = mCollectedExitTrigger;
    mState = eState_Exited;
}

void DialogBranchInstance::OnExchangeEnded() {
    if (mpCurrentItem)
        mpCurrentItem->SetExchangeEnded(true);
}

void DialogBranchInstance::Update() {
    // Kept to notice below whether the item was replaced during its own update.
    DialogItemInstance *item = mpCurrentItem;
    if (!item || mbDisposed)
        return;
    item->Update();
    String jump;
    // A script of the item may have replaced it or taken this branch out of use.
    if (mbDisposed || item != mpCurrentItem || !item->IsDone(jump))
        return;
    const int32_t itemTrigger = item->mpElement ? item->mpElement->mExitTrigger : 0;
    // The larger trigger wins: 1 from the item and 2 from its exchange give 2. Both are read
    // before the item is given up.
    mCollectedExitTrigger = itemTrigger > item->mExchangeExitTrigger ? itemTrigger : item->mExchangeExitTrigger;
    mJumpBranchName = jump;
    mState = eState_Playing;
    DeleteCurrentItem();
    ClearChoices();
    if (mCurrentItemKind == eItem_Enter)
        mbEnterItemDone = true;
    else if (mCurrentItemKind == eItem_Exit)
        mbExitItemDone = true;
    // A trigger outranks a jump. A jump leaves at once, without passing through Exit, so neither
    // exit item nor exit script runs.
    if (mCollectedExitTrigger != 0) {
        Exit();
    } else if (!jump.empty()) {
        mState = eState_Jump;
        return;
    } else if (mbExitItemDone && mState != eState_Exited) {
        Exit();
    }
    // Exit may have just started an exit item; the state is then still playing, and the current
    // item shows that there is nothing to advance yet.
    if (mState != eState_Playing || mpCurrentItem || mbDisposed)
        return;
    DialogInstance *conversation = DialogManager::Get().GetDialogInstance(mInstanceID);
    // A conversation that is gone or finished is offered no further choices; the branch goes to
    // Exit instead.
    if (!conversation || conversation->mbFinished) {
        mCollectedExitTrigger = 2;
        Exit();
    } else {
        Advance();
    }
}
