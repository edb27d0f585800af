/*
 * Carries each conversation from request to deletion. RunDialog creates an instance that waits, in
 * the one-entry slot for a dialog or in mPending for a solo item; StartQueued moves it to mRunning
 * and starts it; Update steps it until mbFinished is set and then disposes of it. Scripts and
 * notifications may call back at nearly every step, so entries leave their container before their
 * object is deleted, and ids are looked up again after such calls. BusyScope counts nested work,
 * and FlushDisposals deletes only once that count is back to zero.
 */
#include "dialog/DialogManager.h"

#include <limits>

#include "core/ConsoleBase.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "meta/MetaHelpers.h"
#include "resource/Function.h"
#include "resource/SaveGame.h"

namespace {

constexpr int32_t kLargestDialogID = std::numeric_limits<int32_t>::max();
constexpr const char *kRuntimeProps = "runtime_dialog_logic.prop";

void ManagerSays(const String &text) {
    if (ConsoleBase *console = ConsoleFor())
        *console << text;
}

// After 2147483647 comes 1, so the signed counter does not overflow and 0 and -1 stay free to mean
// no instance.
int32_t NextAfter(int32_t id) {
    return id == kLargestDialogID ? 1 : id + 1;
}

} // namespace

void DialogUINewChoiceHook(int id) {
    if (DialogUI *ui = DialogUI::Get())
        ui->NotifyNewChoice(id);
}

MetaClassDescription *DialogManager::Pending::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Pending>([](MetaClassDescription &) {});
}

DialogManager::DialogManager() = default;

DialogManager::~DialogManager() {
    Clear();
    FlushDisposals();
}

DialogManager &DialogManager::Get() {
    static DialogManager manager;
    return manager;
}

bool DialogManager::IsTaken(int32_t id) const {
    // The slot counts only while filled: -1 marks it as empty and is not an id.
    return mRunning.count(id) != 0 || mPending.count(id) != 0 || (mQueuedID != -1 && mQueuedID == id);
}

int32_t DialogManager::AllocateID() {
    // Waiting requests hold their ids too: a wrapped counter must not hand one out twice.
    while (IsTaken(mNextID))
        mNextID = NextAfter(mNextID);
    // With mNextID at 5 and ids 5 and 6 held, the loop stops at 7; 7 is returned and the counter
    // is left at 8.
    const int32_t id = mNextID;
    mNextID = NextAfter(mNextID);
    return id;
}

void DialogManager::DropQueued() {
    if (mQueuedID == -1)
        return;
    // A continuation only borrows an instance that mRunning owns, so just a new instance is
    // deleted. The slot is reset before the delete, so a destructor that calls back finds it
    // empty.
    DialogInstance *instance = mbQueuedIsContinuation ? nullptr : mQueued.mpInstance;
    mQueuedID = -1;
    mQueued = Pending();
    mbQueuedIsContinuation = 0;
    delete instance;
}

int32_t DialogManager::RunDialog(const Handle<DialogResource> &resource, const String &name,
                                 const String &branchName) {
    DialogResource *dialogs = resource.GetObject();
    if (!dialogs) {
        ManagerSays("Invalid handle to DialogResource\n");
        return -1;
    }
    const bool isDialog = dialogs->FindDialog(name) != nullptr;
    const bool isSoloItem = dialogs->FindSoloItem(name) != nullptr;
    // Equal flags mean the name was found in both lists or in neither, and in both cases there is
    // no single thing to start.
    if (isDialog == isSoloItem) {
        ManagerSays(String("Error: Dialog resource \"") + resource.GetObjectName() + "\" has " +
                    (isDialog ? "both a dialog and" : "neither a dialog nor") + " solo item with name \"" +
                    name + "\"\n");
        return -1;
    }
    const int32_t id = AllocateID();
    auto *instance = new DialogInstance(resource, new Function<int>(&DialogUINewChoiceHook));
    Pending request;
    request.mpInstance = instance;
    request.mDialogName = name;
    // Solo items leave the active dialog and the queued slot alone, and the branch name is not
    // used for them.
    if (!isDialog) {
        mPending[id] = request;
        return id;
    }
    request.mBranchName = branchName;
    // The stop comes before the slot is emptied and filled: a dialog queued by a stop callback is
    // dropped again, and this newer request wins.
    if (mActiveID > 0 && GetDialogInstance(mActiveID))
        StopDialog(mActiveID);
    DropQueued();
    mQueuedID = id;
    mQueued = request;
    mbQueuedIsContinuation = 0;
    return id;
}

bool DialogManager::ContinueDialog(int32_t id, const String &dialogName) {
    auto found = mRunning.find(id);
    if (found == mRunning.end())
        return false;
    DialogInstance *instance = found->second;
    // Asking for the dialog that is already playing counts as success but queues nothing, so it
    // does not restart. The names are compared without regard to case.
    if (id == mActiveID) {
        DialogDialogInstance *active = instance->GetActiveDialogDialogInstance();
        if (active && active->mpElement && String::IsEqualNoCase(active->mpElement->mName, dialogName)) {
            ManagerSays("trying to run dialog twice\n");
            return true;
        }
    }
    DropQueued();
    // The slot takes the running instance's own id and pointer; the flag set below keeps
    // DropQueued from deleting that instance.
    mQueuedID = id;
    mQueued.mpInstance = instance;
    mQueued.mDialogName = dialogName;
    mQueued.mBranchName = String();
    mbQueuedIsContinuation = 1;
    return true;
}

// A running instance is only told to stop; it stays in mRunning until Update finds it finished.
// Waiting instances are deleted at once. A queued continuation shares its id with a running
// instance, so the first test answers for it.
bool DialogManager::StopDialog(int32_t id) {
    if (auto found = mRunning.find(id); found != mRunning.end()) {
        found->second->Stop();
        return true;
    }
    if (mQueuedID != -1 && mQueuedID == id) {
        DropQueued();
        return true;
    }
    if (auto found = mPending.find(id); found != mPending.end()) {
        DialogInstance *instance = found->second.mpInstance;
        mPending.erase(found);
        delete instance;
        return true;
    }
    return false;
}

void DialogManager::StopAll() {
    // Stop callbacks may start or stop conversations: walk by id, never by a kept position.
    for (auto it = mRunning.begin(); it != mRunning.end(); it = mRunning.upper_bound(it->first))
        it->second->Stop();
    DropQueued();
    // These requests have not begun, so they are deleted without a Stop call. Taking the first
    // entry each time keeps no iterator across a delete.
    while (!mPending.empty()) {
        DialogInstance *instance = mPending.begin()->second.mpInstance;
        mPending.erase(mPending.begin());
        delete instance;
    }
}

void DialogManager::AdvanceCurrentLine(int32_t id) {
    // Only raises the item's advance flag. An id that is still waiting has no current line and is
    // ignored.
    if (auto found = mRunning.find(id); found != mRunning.end())
        if (DialogItemInstance *item = found->second->GetCurrentItemInstance())
            item->RequestAdvance();
}

void DialogManager::AdvanceAllCurrentLines() {
    for (auto &[id, instance] : mRunning)
        if (DialogItemInstance *item = instance->GetCurrentItemInstance())
            item->RequestAdvance();
}

DialogInstance *DialogManager::GetDialogInstance(int32_t id) {
    if (auto found = mRunning.find(id); found != mRunning.end())
        return found->second;
    if (mQueuedID != -1 && mQueuedID == id)
        return mQueued.mpInstance;
    if (auto found = mPending.find(id); found != mPending.end())
        return found->second.mpInstance;
    return nullptr;
}

DialogInstance *DialogManager::GetActiveDialogInstance() {
    if (mActiveID <= 0)
        return nullptr;
    // Clear leaves mActiveID as it was, so the id is checked against mRunning before it is
    // believed.
    auto found = mRunning.find(mActiveID);
    return found != mRunning.end() ? found->second : nullptr;
}

int32_t DialogManager::GetInstanceID(const DialogInstance *instance) {
    if (!instance)
        return -1;
    for (const auto &[id, running] : mRunning)
        if (running == instance)
            return id;
    if (mQueuedID != -1 && mQueued.mpInstance == instance)
        return mQueuedID;
    for (const auto &[id, request] : mPending)
        if (request.mpInstance == instance)
            return id;
    return -1;
}

Handle<PropertySet> DialogManager::GetRuntimeProps() { return SaveGame::GetRuntimeProperties(String(kRuntimeProps)); }

void DialogManager::ClearRuntimeState() {
    Handle<PropertySet> props = GetRuntimeProps();
    if (PropertySet *set = props.GetObject())
        set->Clear();
}

void DialogManager::Update() {
    {
        // The scope closes before FlushDisposals below, which does nothing while the busy count is
        // above zero.
        BusyScope busy;
        // Scripts run by an instance may clear the manager: walk by id, and take each instance
        // again after its update.
        for (auto it = mRunning.begin(); it != mRunning.end();) {
            const int32_t id = it->first;
            it->second->Update();
            auto found = mRunning.find(id);
            if (found != mRunning.end() && found->second->mbFinished) {
                DialogInstance *instance = found->second;
                // Out of the map first, so that code called from here on no longer finds the ended
                // instance by its id.
                mRunning.erase(found);
                if (mActiveID == id)
                    mActiveID = -1;
                // A continuation of the ended instance can no longer be served.
                if (mQueuedID == id && mbQueuedIsContinuation)
                    DropQueued();
                Dispose(instance);
                if (DialogUI *ui = DialogUI::Get())
                    ui->EndDialog(id);
            }
            // Works whether or not the id is still present: with 1, 2 and 3 running and 2 erased,
            // upper_bound(2) gives 3.
            it = mRunning.upper_bound(id);
        }
        StartQueued();
    }
    FlushDisposals();
}

void DialogManager::StartQueued() {
    BusyScope busy;
    if (mQueuedID != -1) {
        // The slot is emptied first: what the begin notification and the first scripts request
        // goes into a fresh slot.
        const int32_t id = mQueuedID;
        const Pending request = mQueued;
        const bool continuation = mbQueuedIsContinuation != 0;
        mQueuedID = -1;
        mQueued = Pending();
        mbQueuedIsContinuation = 0;
        // A continuation should already be in mRunning; if its instance has gone since, the count
        // below is zero and the request lapses.
        if (!continuation)
            mRunning[id] = request.mpInstance;
        if (mRunning.count(id)) {
            mActiveID = id;
            if (DialogUI *ui = DialogUI::Get())
                ui->NotifyDlgBegin(id);
            // The begin notification may have cleared the manager. Comparing pointers makes sure
            // the id still stands for the requested instance.
            if (DialogInstance *instance = GetDialogInstance(id); instance == request.mpInstance)
                instance->RunDialog(request.mDialogName, request.mBranchName);
        }
    }
    // Runs until the list is empty, so a solo item requested by another one's first scripts begins
    // in this same pass. Name and instance are copied out before the entry is erased.
    while (!mPending.empty()) {
        const int32_t id = mPending.begin()->first;
        DialogInstance *instance = mPending.begin()->second.mpInstance;
        const String name = mPending.begin()->second.mDialogName;
        mPending.erase(mPending.begin());
        mRunning[id] = instance;
        if (DialogUI *ui = DialogUI::Get())
            ui->NotifyDlgBegin(id);
        if (GetDialogInstance(id) == instance)
            instance->RunSoloItem(name);
    }
}

void DialogManager::Clear() {
    while (!mRunning.empty()) {
        DialogInstance *instance = mRunning.begin()->second;
        mRunning.erase(mRunning.begin());
        // A running instance may be the caller further up the stack, so it goes through Dispose;
        // waiting ones below are deleted directly.
        Dispose(instance);
    }
    DropQueued();
    while (!mPending.empty()) {
        DialogInstance *instance = mPending.begin()->second.mpInstance;
        mPending.erase(mPending.begin());
        delete instance;
    }
}

void DialogManager::Shutdown() {
    Clear();
    FlushDisposals();
    // Comes last, so that whatever a destructor might still store in the runtime properties is
    // cleared too.
    ClearRuntimeState();
}

void DialogManager::DisposeErased(void *object, void (*destroy)(void *)) {
    if (mBusyDepth > 0) {
        mDisposals.push_back({object, destroy});
        return;
    }
    destroy(object);
}

void DialogManager::FlushDisposals() {
    if (mBusyDepth > 0)
        return;
    // Destructors may hand over further objects; they are deleted in the same pass.
    BusyScope busy;
    // The list may grow while a destructor runs, because the scope above sends nested Dispose
    // calls to it. Hence the index, the size read anew each round and the copied entry, which
    // survive a reallocation.
    for (size_t i = 0; i < mDisposals.size(); ++i) {
        const Disposal disposal = mDisposals[i];
        disposal.mpDelete(disposal.mpObject);
    }
    mDisposals.clear();
}
