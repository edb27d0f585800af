/*
 * Plays a dialog by driving a stack of branch instances. Pushing a branch does not start it:
 * Continue advances whatever is on top, or ends the dialog if nothing is. Update runs the top
 * branch, then reads its result and state to decide whether to pop it, end the dialog or push a
 * jump target.
 */
#include "dialog/DialogDialogInstance.h"

#include "core/ConsoleBase.h"
#include "dialog/DialogManager.h"
#include "meta/MetaHelpers.h"

namespace {

constexpr int32_t kBranchPriorityStep = 20;

} // namespace

DialogDialogInstance::DialogDialogInstance(Ptr<DialogDialog> dialog, const String &name, int32_t instanceID,
                                           int32_t priority, const String &startBranch)
    : DialogBaseInstance<DialogDialog>(dialog, name, instanceID, priority) {
    if (!dialog)
        return;
    // An unknown branch name gives null, which PushBranch ignores; the stack is then empty and the
    // first Continue ends the dialog.
    PushBranch(startBranch.empty() ? dialog->GetStartBranch() : dialog->FindBranch(startBranch));
}

DialogDialogInstance::~DialogDialogInstance() {
    StopBackgroundChore();
    ClearBranchStack();
}

MetaClassDescription *DialogDialogInstance::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogDialogInstance>::GetMetaClassDescription();
}

MetaClassDescription *DialogDialogInstance::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogDialogInstance>([](MetaClassDescription &) {});
}

void DialogDialogInstance::Suspend() {
    if (!mbSuspended) {
        mbSuspended = true;
        StopBackgroundChore();
        mbBackgroundChoreRunning = false;
    }
    // The whole stack is suspended, not just the top, and this also happens when the dialog was
    // already suspended.
    for (int32_t i = 0; i < mBranchStack.mSize; ++i)
        mBranchStack.mpStorage[i]->Suspend();
}

void DialogDialogInstance::Resume() {
    if (mbSuspended) {
        RunBackgroundChore();
        mbSuspended = false;
    }
    for (int32_t i = 0; i < mBranchStack.mSize; ++i)
        mBranchStack.mpStorage[i]->Resume();
}

void DialogDialogInstance::PushBranch(Ptr<DialogBranch> branch) {
    if (!branch)
        return;
    // With a background priority of 100 the first branch gets 120 and one pushed above it 140, so
    // a branch outranks those below it.
    const int32_t priority = mBackgroundPriority + kBranchPriorityStep * (mBranchStack.mSize + 1);
    mBranchStack.Push_Back(Ptr<DialogBranchInstance>(new DialogBranchInstance(branch, String(), mInstanceID, priority)));
}

void DialogDialogInstance::DeleteTop() {
    // The stack must not be empty, or top would be -1; PopBranch and ClearBranchStack check this
    // before they call.
    const int32_t top = mBranchStack.mSize - 1;
    DialogBranchInstance *branch = mBranchStack.mpStorage[top];
    mBranchStack.RemoveElement(top);
    if (branch) {
        branch->Retire();
        // Handed to the manager instead of being deleted here, because Update may still hold this
        // branch while it calls PopBranch.
        DialogManager::Get().Dispose(branch);
    }
}

void DialogDialogInstance::ClearBranchStack() {
    while (mBranchStack.mSize > 0)
        DeleteTop();
}

Ptr<DialogBranchInstance> DialogDialogInstance::GetTopBranchInstance() {
    return mBranchStack.mSize > 0 ? mBranchStack.mpStorage[mBranchStack.mSize - 1] : Ptr<DialogBranchInstance>();
}

void DialogDialogInstance::Continue() {
    if (mbDisposed)
        return;
    if (Ptr<DialogBranchInstance> top = GetTopBranchInstance()) {
        RunBackgroundChore();
        top->Advance();
        return;
    }
    End();
}

void DialogDialogInstance::PopBranch() {
    if (mBranchStack.mSize == 0) {
        End();
        return;
    }
    DeleteTop();
    Continue();
}

void DialogDialogInstance::SetActiveBranch(const String &branchName) {
    // The old stack goes even if the name is not found. The new branch waits for a Continue.
    ClearBranchStack();
    if (mpElement)
        PushBranch(mpElement->FindBranch(branchName));
}

void DialogDialogInstance::End() {
    StopBackgroundChore();
    ClearBranchStack();
    mbFinished = true;
}

void DialogDialogInstance::Retire() {
    mbDisposed = true;
    for (int32_t i = 0; i < mBranchStack.mSize; ++i)
        mBranchStack.mpStorage[i]->Retire();
}

void DialogDialogInstance::OnExchangeEnded() {
    if (Ptr<DialogBranchInstance> top = GetTopBranchInstance())
        top->OnExchangeEnded();
}

void DialogDialogInstance::Update() {
    Ptr<DialogBranchInstance> top = GetTopBranchInstance();
    if (!top)
        return;
    top->Update();
    // Fetched again because the branch's update may have changed the stack or retired the dialog.
    top = GetTopBranchInstance();
    if (!top || mbDisposed)
        return;
    switch (top->mResult) {
    case 1:
        PopBranch();
        return;
    case 2:
        End();
        return;
    case 0:
        break;
    // Any result other than 0, 1 or 2 leaves the branch as it is, and its state is not looked at.
    default:
        return;
    }
    if (top->mState == DialogBranchInstance::eState_Exited) {
        PopBranch();
    } else if (top->mState == DialogBranchInstance::eState_Jump) {
        const String target = top->mJumpBranchName;
        Ptr<DialogBranch> branch = mpElement ? mpElement->FindBranch(target) : nullptr;
        if (!branch) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Error, attempt to jump to branch " << target << " failed, unable to find branch\n";
            PopBranch();
            return;
        }
        // Put back to playing before the target is pushed; otherwise the jump would be taken again
        // once the target is popped and this branch is on top.
        top->mState = DialogBranchInstance::eState_Playing;
        top->OnLeave();
        PushBranch(branch);
        Continue();
    }
}
