#pragma once
// What the running counterparts of dialogs, branches and items share: the element they play, the
// conversation they belong to, the element's background chore and the running of its scripts. T is
// the element class (DialogDialog, DialogBranch or DialogItem); the three are instantiated in
// DialogBaseInstance.cpp.
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/Ptr.h"
#include "core/String.h"

class PropertySet;

template <class T> class DialogBaseInstance {
public:
    DialogBaseInstance(Ptr<T> element, const String &name, int32_t instanceID, int32_t priority);
    // Releases the background controller without stopping it.
    virtual ~DialogBaseInstance();
    DialogBaseInstance(const DialogBaseInstance &) = delete;
    DialogBaseInstance &operator=(const DialogBaseInstance &) = delete;

    virtual void Suspend() {}
    virtual void Resume() {}
    virtual MetaClassDescription *GetMetaClassDescription();
    virtual void *GetMetaClassObjPointer() { return this; }

    // Starts the element's background chore unless this instance or another element of the
    // conversation plays it; false without a chore or when this instance already runs it.
    bool RunBackgroundChore();
    void StopBackgroundChore();
    // Runs a Lua text as a new script thread; empty texts do nothing.
    void RunScript(const String &script);
    // The element's runtime property set, made on first use over the element's defaults.
    PropertySet *GetProps();
    bool PropsExist();

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<T> mpElement;
    String mInstanceName;
    int32_t mInstanceID = -1;
    bool mbBackgroundChoreRunning = false;
    bool mbSuspended = false;
    int32_t mBackgroundPriority = 0;
    Ptr<PlaybackController> mpBackgroundController;
    // Taken out of use (by a script, while dialog work was under way); its remaining steps do
    // nothing, and the dialog manager deletes it at the end of its update.
    bool mbDisposed = false;
};
