#pragma once
// An item being played: each start plays one exchange, chosen by the item's playback mode, as a
// chore or (without one) as a timed text of the dialog user interface; then it runs the exit
// scripts and rule actions, picks the exchange for the next time and reports its branch jump and
// exit trigger. What must outlive the run (next exchange, played marks, visibility) is kept in the
// item's runtime property set.
#include "core/DArray.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogItem.h"

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    DialogItemInstance(Ptr<DialogItem> item, const String &name, int32_t instanceID, int32_t priority);
    ~DialogItemInstance() override;

    void Start();
    void Update();
    bool IsDone(String &jumpBranchName);
    void SetExchangeEnded(bool ended);
    void OnExchangeChoreEnd(PlaybackController *controller);
    void RequestAdvance() { mbAdvanceRequested = true; }

    bool IsVisible();
    void SetVisible(bool visible);
    int32_t GetCurrentExchangeIndex();
    void SetCurrentExchangeIndex(int32_t index);
    String GetDisplayText();
    String GetFirstLineText();
    void ResetExchanges();

    void AdvanceExchange();
    void SelectRandomExchange(int32_t excludedIndex);
    void CollectUnplayedExchanges(int32_t first, int32_t last, DArray<int32_t> &unplayed);
    bool IsExchangePlayed(int32_t index);
    void SetExchangePlayed(int32_t index, bool played);
    static void GetPlayedKey(int32_t index, String &key);
    void FinishExchange();
    void InitRuntimeState();

    // The candidate a random pick takes among count entries.
    static int32_t PickIndex(int32_t count);

    MetaClassDescription *GetMetaClassDescription() override;
    static MetaClassDescription *InternalGetMetaClassDescription();

    bool mbExchangeEnded = false;
    bool mbDone = false;
    bool mbAdvanceRequested = false;
    String mJumpBranchName;
    Ptr<PlaybackController> mpExchangeController;
    int32_t mExchangeExitTrigger = 0;

private:
    int32_t ExchangeCount() const { return mpElement ? mpElement->mExchanges.mSize : 0; }
    void ReleaseExchangeController();
};
