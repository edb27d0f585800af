/*
 * Plays one exchange of an item and decides which comes next. Start runs the enter scripts and
 * plays the exchange through its chore or, lacking one, through the dialog UI. The end of an
 * exchange only sets a flag; Update later sees it and calls FinishExchange, which runs the actions
 * and exit scripts, moves the index on and sets mbDone for the owner to read with IsDone.
 * Visibility, index and played marks live in the property set, so they outlast this object. A
 * script can dispose of this instance, so mbDisposed is tested after each one.
 */
#include "dialog/DialogItemInstance.h"

#include <cmath>

#include "chore/Chore.h"
#include "core/ConsoleBase.h"
#include "core/Random.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "dialog/Subtitle.h"
#include "meta/MetaHelpers.h"
#include "meta/d_bool.h"
#include "resource/Method.h"

namespace {

using ExchangeEndMethod = Method<DialogItemInstance, PlaybackController, DialogItemInstance *>;

constexpr int32_t kExchangePriority = 500;
constexpr const char *kVisibleKey = "dlg visible";
constexpr const char *kIndexKey = "dlg current exchange index";

// An item's mPlaybackMode holds these numbers and is written out with it, so existing values must
// keep their meaning.
enum PlaybackMode : int32_t {
    eMode_Loop = 0,
    eMode_StopOnLast = 1,
    eMode_HideAfterLast = 2,
    eMode_RandomCycle = 3,
    eMode_RandomThenLast = 4,
    eMode_RandomThenHide = 5,
};

void ItemInstanceSays(const String &text) {
    if (ConsoleBase *console = ConsoleFor())
        *console << text;
}

} // namespace

DialogItemInstance::DialogItemInstance(Ptr<DialogItem> item, const String &name, int32_t instanceID,
                                       int32_t priority)
    : DialogBaseInstance<DialogItem>(item, name, instanceID, priority) {
    InitRuntimeState();
}

DialogItemInstance::~DialogItemInstance() {
    // An item deleted while it plays stops its background chore as branches and dialogs do, so the
    // conversation no longer counts the chore as playing.
    StopBackgroundChore();
    if (PlaybackController *controller = mpExchangeController) {
        // Unhooked before the kill, so the ending chore cannot call back into an object that is
        // being destroyed.
        controller->mCompletedCallbacks.RemoveCallback(this, &DialogItemInstance::OnExchangeChoreEnd);
        if (controller->GetActive())
            controller->Kill();
        mpExchangeController = nullptr;
    }
}

MetaClassDescription *DialogItemInstance::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogItemInstance>::GetMetaClassDescription();
}

MetaClassDescription *DialogItemInstance::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogItemInstance>([](MetaClassDescription &) {});
}

// Existing state is left alone, so an item met again goes on from where it was. For the modes that
// play in order SelectRandomExchange does nothing.
void DialogItemInstance::InitRuntimeState() {
    if (PropsExist())
        return;
    SelectRandomExchange(-1);
    SetVisible(true);
}

// Scales r to 0 up to count - 1 and rounds to the nearest index. With count 3, an r of 0.2 gives
// 0.9 and so 0, 0.5 gives 1.5 and so 1, and 0.8 gives 2.1 and so 2. The count must be at least 1,
// as the clamp would turn 0 into -1.
int32_t DialogItemInstance::PickIndex(int32_t count) {
    const float r = static_cast<float>(Random::Unit());
    const float span = count > 1 ? static_cast<float>(count - 1) : 0.0f;
    const int32_t index = static_cast<int32_t>(floorf(span * r + 0.5f));
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

// A missing property set or key counts as hidden, and so does an item without exchanges. The
// stored flag is only one of the conditions; the branch it depends on and its rule must agree too.
bool DialogItemInstance::IsVisible() {
    if (!mpElement)
        return false;
    bool visible = false;
    if (PropertySet *props = GetProps()) {
        d_bool value;
        visible = props->GetKeyValue(kVisibleKey, value, true) && value;
    }
    return visible && ExchangeCount() > 0 && mpElement->IsDependentBranchVisible() &&
           mpElement->mRule.TestConditions();
}

void DialogItemInstance::SetVisible(bool visible) {
    if (PropertySet *props = GetProps())
        props->SetKeyValue(kVisibleKey, d_bool(visible));
}

// Gives -1 for an item without exchanges, and 0 when no index has been stored.
int32_t DialogItemInstance::GetCurrentExchangeIndex() {
    if (ExchangeCount() == 0)
        return -1;
    int32_t index = 0;
    if (PropertySet *props = GetProps())
        props->GetKeyValue(kIndexKey, index, true);
    return index;
}

void DialogItemInstance::SetCurrentExchangeIndex(int32_t index) {
    if (PropertySet *props = GetProps())
        props->SetKeyValue(kIndexKey, index);
}

// Index 3 gives the key "sp_3". The marks are tied to positions, not to exchange ids.
void DialogItemInstance::GetPlayedKey(int32_t index, String &key) { key = String("sp_") + String(index); }

bool DialogItemInstance::IsExchangePlayed(int32_t index) {
    String key;
    GetPlayedKey(index, key);
    d_bool played;
    PropertySet *props = GetProps();
    return props && props->GetKeyValue(key, played, true) && played;
}

void DialogItemInstance::SetExchangePlayed(int32_t index, bool played) {
    String key;
    GetPlayedKey(index, key);
    if (PropertySet *props = GetProps())
        props->SetKeyValue(key, d_bool(played));
}

// Both ends are included, and a last below first collects nothing.
void DialogItemInstance::CollectUnplayedExchanges(int32_t first, int32_t last, DArray<int32_t> &unplayed) {
    for (int32_t i = first; i <= last; ++i)
        if (!IsExchangePlayed(i))
            unplayed.Append() = i;
}

// Begins a new random round: it clears all played marks, then picks one exchange and marks it. An
// excluded index of -1 rules nothing out.
void DialogItemInstance::SelectRandomExchange(int32_t excludedIndex) {
    const int32_t mode = mpElement ? mpElement->mPlaybackMode : -1;
    const int32_t n = ExchangeCount();
    if (n == 0 || (mode != eMode_RandomCycle && mode != eMode_RandomThenLast && mode != eMode_RandomThenHide))
        return;
    for (int32_t i = 0; i < n; ++i)
        SetExchangePlayed(i, false);
    int32_t index = 0;
    if (mode == eMode_RandomThenLast) {
        // The last exchange is held back for the end. With 4 exchanges the choice is among 0 to 2.
        index = n > 1 ? PickIndex(n - 1) : 0;
    } else {
        DArray<int32_t> candidates;
        for (int32_t i = 0; i < n; ++i)
            if (i != excludedIndex || n == 1)
                candidates.Append() = i;
        if (candidates.mSize > 0)
            index = candidates.mpStorage[PickIndex(candidates.mSize)];
    }
    SetCurrentExchangeIndex(index);
    SetExchangePlayed(index, true);
}

// Picks the exchange for the next run from the mode and the current index. A mode outside the enum
// changes nothing.
void DialogItemInstance::AdvanceExchange() {
    if (!mpElement)
        return;
    const int32_t n = ExchangeCount();
    const int32_t c = GetCurrentExchangeIndex();
    DArray<int32_t> candidates;
    // Needs at least one candidate, so each use comes after a test for an empty list.
    auto pick = [&] {
        const int32_t index = candidates.mpStorage[PickIndex(candidates.mSize)];
        SetCurrentExchangeIndex(index);
        SetExchangePlayed(index, true);
    };
    switch (mpElement->mPlaybackMode) {
    case eMode_Loop:
        // With three exchanges the index runs 0, 1, 2 and back to 0.
        SetCurrentExchangeIndex(c + 1 == n ? 0 : c + 1);
        break;
    case eMode_StopOnLast:
        if (c + 1 < n)
            SetCurrentExchangeIndex(c + 1);
        break;
    case eMode_HideAfterLast:
        if (c + 1 < n)
            SetCurrentExchangeIndex(c + 1);
        else
            SetVisible(false);
        break;
    case eMode_RandomCycle:
        CollectUnplayedExchanges(0, n - 1, candidates);
        // All have played, so a new round starts without the current one.
        if (candidates.mSize == 0)
            SelectRandomExchange(c);
        else
            pick();
        break;
    case eMode_RandomThenLast:
        // Once the last exchange is reached it repeats from then on. Before that, the others are
        // used up in random order: with 4 exchanges, 0 to 2 each play once and then 3 stays.
        if (c == n - 1 || n == 1) {
            SetCurrentExchangeIndex(n - 1);
            SetExchangePlayed(n - 1, true);
            break;
        }
        CollectUnplayedExchanges(0, n - 2, candidates);
        if (candidates.mSize == 0) {
            SetCurrentExchangeIndex(n - 1);
            SetExchangePlayed(n - 1, true);
        } else {
            pick();
        }
        break;
    case eMode_RandomThenHide:
        // The first pick was marked when the round began. If that was 1 out of three, 0 and 2
        // follow in some order, and the next advance finds none left and hides the item.
        CollectUnplayedExchanges(0, n - 1, candidates);
        if (candidates.mSize == 0)
            SetVisible(false);
        else
            pick();
        break;
    default:
        break;
    }
}

// Resets only the index and the visibility; the played marks stay as they are.
void DialogItemInstance::ResetExchanges() {
    if (ExchangeCount() == 0)
        return;
    SetCurrentExchangeIndex(0);
    SetVisible(true);
}

String DialogItemInstance::GetDisplayText() {
    if (!mpElement)
        return String();
    if (ExchangeCount() > 0)
        if (Ptr<DialogExchange> exchange = mpElement->GetExchange(GetCurrentExchangeIndex()))
            if (exchange->mLines.mSize > 0 && !exchange->mDispTextProxy.GetText().empty())
                return exchange->mDispTextProxy.GetText();
    return mpElement->mDispTextProxy.GetText();
}

String DialogItemInstance::GetFirstLineText() {
    if (!mpElement || ExchangeCount() == 0)
        return String();
    Ptr<DialogExchange> exchange = mpElement->GetExchange(GetCurrentExchangeIndex());
    if (!exchange || exchange->mLines.mSize == 0)
        return String();
    Ptr<DialogLine> line = exchange->GetLine(0);
    return line ? line->mLangResProxy.GetText() : String();
}

// Only lets go of the controller and does not stop it, unlike the destructor, which kills one that
// is still active.
void DialogItemInstance::ReleaseExchangeController() {
    if (PlaybackController *controller = mpExchangeController) {
        controller->mCompletedCallbacks.RemoveCallback(this, &DialogItemInstance::OnExchangeChoreEnd);
        mpExchangeController = nullptr;
    }
}

void DialogItemInstance::SetExchangeEnded(bool ended) {
    mbExchangeEnded = ended;
    if (ended)
        ReleaseExchangeController();
}

void DialogItemInstance::OnExchangeChoreEnd(PlaybackController *) { SetExchangeEnded(true); }

// The jump name is written only when the item is done; until then the caller's string is left
// alone.
bool DialogItemInstance::IsDone(String &jumpBranchName) {
    if (mbDone)
        jumpBranchName = mJumpBranchName;
    return mbDone;
}

void DialogItemInstance::Start() {
    if (!IsVisible()) {
        // A hidden item counts as ended at once, so the next Update takes it through
        // FinishExchange and the owner does not wait for it.
        SetExchangeEnded(true);
        return;
    }
    RunBackgroundChore();
    RunScript(mpElement->mEnterScript);
    if (mbDisposed)
        return;
    const int32_t c = GetCurrentExchangeIndex();
    Ptr<DialogExchange> exchange = c >= 0 ? mpElement->GetExchange(c) : nullptr;
    if (!exchange) {
        SetExchangeEnded(true);
        return;
    }
    RunScript(exchange->mEnterScript);
    if (mbDisposed)
        return;
    if (Chore *chore = exchange->mhChore.GetObject()) {
        DialogManager &manager = DialogManager::Get();
        // The id is set only while the chore is created and started, so what it starts belongs to
        // this conversation, and is put back to -1 afterwards.
        manager.SetChoreDialogID(mInstanceID);
        PlaybackController *controller = new PlaybackController();
        Ptr<PlaybackController> held(controller);
        chore->CreateInstance(kExchangePriority, nullptr, controller);
        controller->mCompletedCallbacks.AddCallback(
            new ExchangeEndMethod(this, &DialogItemInstance::OnExchangeChoreEnd));
        // A looping chore would not complete, and the exchange would then never be seen to end.
        controller->mFlags.mFlags &= ~PlaybackController::kLooping;
        controller->Play();
        // Must come before the assignment, because it unhooks whatever controller the member holds
        // at that moment.
        ReleaseExchangeController();
        mpExchangeController = controller;
        manager.SetChoreDialogID(-1);
        return;
    }
    // There is no controller to report the end on this path, so it has to arrive through
    // SetExchangeEnded.
    ReleaseExchangeController();
    DialogUI::PlayExchange(mInstanceID, exchange);
}

void DialogItemInstance::Update() {
    if (mbAdvanceRequested) {
        if (Subtitle *subtitle = Subtitle::FindVisibleByDialogInstance(mInstanceID))
            subtitle->AdvanceToEnd();
        // The request is used up even if no subtitle was showing, so it cannot cut short a later
        // one.
        mbAdvanceRequested = false;
    }
    if (mbExchangeEnded && !mbDone)
        FinishExchange();
}

// The order is fixed: the exchange's actions and exit script, the choice of the next exchange,
// then the item's actions and exit script. The flag is cleared first so that one ending is handled
// once.
void DialogItemInstance::FinishExchange() {
    mbExchangeEnded = false;
    const int32_t c = GetCurrentExchangeIndex();
    if (Ptr<DialogExchange> exchange = c >= 0 ? mpElement->GetExchange(c) : nullptr) {
        {
            DialogManager::BusyScope busy;
            exchange->mRule.PerformActions();
        }
        RunScript(exchange->mExitScript);
        if (mbDisposed)
            return;
        // The exchange's link beats the item's. With "B" on the exchange and "A" on the item the
        // jump goes to "B" and the console gets a warning.
        if (!exchange->mBranchLink.empty()) {
            if (!mpElement->mBranchLink.empty())
                ItemInstanceSays(String("Warning, item ") + mpElement->mName +
                                 " has branch jump for both item (" + mpElement->mBranchLink +
                                 ") and exchange (" + exchange->mBranchLink + "), using exchange\n");
            mJumpBranchName = exchange->mBranchLink;
        } else if (!mpElement->mBranchLink.empty()) {
            mJumpBranchName = mpElement->mBranchLink;
        }
        mExchangeExitTrigger = exchange->mExitTrigger;
    }
    // Done before the item's actions and exit script, so these already see the next index, or the
    // item hidden.
    AdvanceExchange();
    {
        DialogManager::BusyScope busy;
        mpElement->mRule.PerformActions();
    }
    RunScript(mpElement->mExitScript);
    if (mbDisposed)
        return;
    StopBackgroundChore();
    // Set last, so the owner sees the item as done only after its scripts have run and its
    // background chore has stopped.
    mbDone = true;
}
