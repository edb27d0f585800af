#pragma once
// The one owner of every running conversation. Scripts start a dialog or a solo item of a dialog
// resource by name and get an instance id; the conversation begins at the next frame's update and is
// known by that id until it has ended. One interactive dialog is active at a time: a new one stops it
// and waits in a one-slot queue; solo items wait in a list and run side by side.
//
// Scripts that the conversations run may call back into the manager while it updates. Objects they
// delete then (instances, dialog states, branch and item instances) are taken out of use at once and
// destroyed at the end of the update, so no running code is left holding a deleted object.
#include <cstdint>
#include <vector>

#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class DialogInstance;
class DialogResource;

class DialogManager {
public:
    // A request that has not begun yet.
    struct Pending {
        static MetaClassDescription *InternalGetMetaClassDescription();

        DialogInstance *mpInstance = nullptr;
        String mDialogName;
        String mBranchName;
    };

    DialogManager();
    ~DialogManager();
    DialogManager(const DialogManager &) = delete;
    DialogManager &operator=(const DialogManager &) = delete;

    static DialogManager &Get();

    // The new instance id, or -1 when the resource is unusable or holds the name as neither (or
    // both) a dialog and a solo item.
    int32_t RunDialog(const Handle<DialogResource> &resource, const String &name, const String &branchName);
    bool ContinueDialog(int32_t id, const String &dialogName);
    bool StopDialog(int32_t id);
    void StopAll();
    void AdvanceCurrentLine(int32_t id);
    void AdvanceAllCurrentLines();

    DialogInstance *GetDialogInstance(int32_t id);
    DialogInstance *GetActiveDialogInstance();
    int32_t GetInstanceID(const DialogInstance *instance);
    // A positive id that no running, queued or pending instance holds.
    int32_t AllocateID();

    Handle<PropertySet> GetRuntimeProps();
    void ClearRuntimeState();

    // The frame's dialog step: every running instance, then what waits to begin.
    void Update();
    void StartQueued();
    // Every instance goes, running or waiting, without stop callbacks or end notifications.
    void Clear();
    void Shutdown();

    int32_t GetChoreDialogID() const { return mChoreDialogID; }
    void SetChoreDialogID(int32_t id) { mChoreDialogID = id; }

    // Deletes the object now when no dialog work is under way, else at the end of the update.
    template <class T> void Dispose(T *object) {
        if (object)
            DisposeErased(object, [](void *p) { delete static_cast<T *>(p); });
    }
    // Marks dialog work under way (scripts and notifications of the dialog runtime) while it lives.
    class BusyScope {
    public:
        BusyScope() { ++Get().mBusyDepth; }
        ~BusyScope() { --Get().mBusyDepth; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;
    };

    Map<int32_t, DialogInstance *> mRunning;
    Map<int32_t, Pending> mPending;
    int32_t mQueuedID = -1;
    Pending mQueued;
    int32_t mbQueuedIsContinuation = 0;
    int32_t mActiveID = -1;
    int32_t mNextID = 1;
    int32_t mChoreDialogID = -1;

private:
    struct Disposal {
        void *mpObject;
        void (*mpDelete)(void *);
    };

    void DisposeErased(void *object, void (*destroy)(void *));
    void FlushDisposals();
    // Empties the queued slot, deleting a new instance held there.
    void DropQueued();
    bool IsTaken(int32_t id) const;

    int32_t mBusyDepth = 0;
    std::vector<Disposal> mDisposals;
};

// The manager's notification to the dialog user interface that a conversation has new choices.
void DialogUINewChoiceHook(int id);
