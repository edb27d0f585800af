#pragma once
// One conversation of the dialog manager, the object behind a dialog instance id: the interactive
// dialogs of a dialog resource it has run (one active), or one solo item; the callbacks run when it
// stops and when new choices are on offer; the background chores its elements play. What it plays
// is tagged with its id, held in an InstanceID attached as object data named "dialog_instance".
#include <cstdint>

#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "resource/Callbacks.h"
#include "resource/Handle.h"

class DialogBranchInstance;
class DialogDialogInstance;
class DialogItemInstance;
class DialogResource;
class FunctionBase;

class DialogInstance {
public:
    // The id of the conversation a line, sound or timed text belongs to. Its description makes
    // none: the dialog code attaches ids it made itself.
    class InstanceID {
    public:
        static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

        explicit InstanceID(int32_t id) : mID(id) {}

        static MetaClassDescription *InternalGetMetaClassDescription();

        int32_t mID;
    };

    // Takes ownership of the new-choice callback, which is called with the instance id.
    DialogInstance(const Handle<DialogResource> &resource, FunctionBase *newChoiceCallback);
    ~DialogInstance();
    DialogInstance(const DialogInstance &) = delete;
    DialogInstance &operator=(const DialogInstance &) = delete;

    void RunDialog(const String &dialogName, const String &startBranch);
    void RunSoloItem(const String &itemName);
    // Runs the stop callbacks and marks the conversation finished.
    void Stop();
    void Update();
    void SetActiveBranch(const String &dialogName, const String &branchName);

    DialogDialogInstance *GetActiveDialogDialogInstance();
    DialogDialogInstance *FindDialogDialogInstance(const String &dialogName);
    DialogDialogInstance *CreateDialogDialogInstance(const String &dialogName, const String &startBranch);
    void DeleteAllDialogInstances();
    Ptr<DialogBranchInstance> GetTopBranchInstance();
    DialogItemInstance *GetCurrentItemInstance();
    void OnExchangeEnded();
    void NotifyNewChoice();

    // Choices of the active dialog's top branch, counted from 0.
    int32_t GetNumChoices();
    String GetChoiceDispText(int32_t index);
    String GetChoiceFirstLine(int32_t index);
    void SelectChoice(int32_t index);

    bool IsBackgroundChorePlaying(const String &choreName);
    void SetBackgroundChorePlaying(const String &choreName);
    void ClearBackgroundChore(const String &choreName);

    bool mbFinished = false;
    Handle<DialogResource> mhDialogResource;
    FunctionBase *mpNewChoiceCallback = nullptr;
    Callbacks<int> mStopCallbacks;
    Map<String, DialogDialogInstance *> mDialogInstances;
    String mActiveDialogName;
    DialogItemInstance *mpSoloItem = nullptr;
    Map<String, d_bool> mBackgroundChores;
};
