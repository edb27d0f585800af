#pragma once
// A dialog being played: a stack of branch instances whose top is the branch being played. A jump
// pushes the target branch; a branch that exits is popped and the one below offers its choices
// again; the dialog ends when the stack runs empty or a branch ends it.
#include "core/DCArray.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialog.h"

class DialogDialogInstance : public DialogBaseInstance<DialogDialog> {
public:
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    DialogDialogInstance(Ptr<DialogDialog> dialog, const String &name, int32_t instanceID, int32_t priority,
                         const String &startBranch);
    ~DialogDialogInstance() override;

    void Suspend() override;
    void Resume() override;

    void Update();
    void Continue();
    void PopBranch();
    void SetActiveBranch(const String &branchName);
    void End();
    Ptr<DialogBranchInstance> GetTopBranchInstance();
    void ClearBranchStack();
    void OnExchangeEnded();
    // Takes the dialog and every branch and item of its stack out of use (see mbDisposed).
    void Retire();

    MetaClassDescription *GetMetaClassDescription() override;
    static MetaClassDescription *InternalGetMetaClassDescription();

    DCArray<Ptr<DialogBranchInstance>> mBranchStack;
    bool mbFinished = false;

private:
    // Pushes a new, unstarted instance of the branch at the priority of its stack place.
    void PushBranch(Ptr<DialogBranch> branch);
    void DeleteTop();
};
