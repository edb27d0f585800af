#pragma once
// A branch being played: its enter script and enter item, then the visible items offered as
// choices, the chosen item played, and at the end its exit item and exit script. It tells the
// dialog whether to leave it, to jump to another branch or to end.
#include "core/DCArray.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogItem.h"

class DialogItemInstance;

class DialogBranchInstance : public DialogBaseInstance<DialogBranch> {
public:
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    enum State : int32_t {
        eState_Playing = 0,
        eState_Exited = 1,
        eState_Jump = 2,
    };
    enum ItemKind : int32_t {
        eItem_Enter = 0,
        eItem_Choice = 1,
        eItem_Exit = 2,
    };

    DialogBranchInstance(Ptr<DialogBranch> branch, const String &name, int32_t instanceID, int32_t priority);
    ~DialogBranchInstance() override;

    void Suspend() override;
    void Resume() override;

    void Advance();
    void Update();
    void Exit();
    int32_t GetNumChoices() const { return mChoices.mSize; }
    String GetChoiceDispText(int32_t index);
    String GetChoiceFirstLine(int32_t index);
    void SelectChoice(int32_t index);
    void OnExchangeEnded();
    void OnLeave() {}

    Ptr<DialogItem> PickEnterItem();
    Ptr<DialogItem> PickExitItem();
    Ptr<DialogItem> PickFallbackEnterItem();
    Ptr<DialogItem> PickFallbackExitItem();
    bool FallbackApplies(int32_t input);
    void RunItem(Ptr<DialogItem> item);
    void ResetItem(Ptr<DialogItem> item);
    void ClearChoices();
    void DeleteCurrentItem();
    // Takes the branch and its current item out of use (see mbDisposed).
    void Retire();

    MetaClassDescription *GetMetaClassDescription() override;
    static MetaClassDescription *InternalGetMetaClassDescription();

    bool mbItemsInitialized = false;
    bool mbEnterScriptRun = false;
    bool mbExitScriptRun = false;
    bool mbEnterItemDone = false;
    bool mbExitItemDone = false;
    int32_t mState = eState_Playing;
    int32_t mCollectedExitTrigger = 0;
    int32_t mResult = 0;
    String mJumpBranchName;
    int32_t mCurrentItemKind = eItem_Enter;
    DialogItemInstance *mpCurrentItem = nullptr;
    DCArray<Ptr<DialogItem>> mChoices;

private:
    Ptr<DialogItem> PickFirst(DArray<int32_t> &list);
    Ptr<DialogItem> PickFallback(DArray<int32_t> &list, int32_t defaultInput);
};
