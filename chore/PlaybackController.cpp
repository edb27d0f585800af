/*
 * Runs the clocks that playback follows: a time inside a window, a contribution that can fade, and
 * the flags that start, pause and end them. The constructor puts each controller in one global
 * list, which UpdateAll walks to advance, end and delete controllers. Ending takes two steps:
 * Update sets kEnded, and a later visit turns that into Kill, which runs the completed callbacks.
 * The release functions here only lower the reference count; UpdatePass deletes a controller whose
 * count is zero. A child takes its active and paused state from its topmost parent.
 */
#include "chore/PlaybackController.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "resource/Method.h"
#include "script/ScriptHooks.h"
#include "script/ScriptObject.h"

namespace {

LinkedList<PlaybackController> gControllers;

// UpdateAll is never re-entered: a call made while a walk runs asks the running call for one more
// pass without advancing, which it makes once its walk is done.
bool gbUpdating = false;
bool gbFlushRequested = false;

using ControllerMethod = Method<PlaybackController, PlaybackController, Ptr<PlaybackController>>;

MetaClassDescription *ControllerClass() {
    return MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
}

// The completed callback through which a script thread that waits on a controller is woken; its
// identity is the thread's OnControllerEnd, so the thread removes it by that.
class ThreadEndCallback : public FunctionBase {
public:
    // The thread is a raw pointer that the callback does not keep alive, so the callback has to be
    // removed before the thread goes.
    explicit ThreadEndCallback(ScriptObject *thread)
        : FunctionBase(8), mID(MakeID(&ScriptObject::OnControllerEnd, thread)), mpThread(thread) {}

    void *GetObject() const override { return mpThread; }
    ID GetID() const override { return mID; }
    MetaClassDescription *GetArgumentDescription() const override { return ControllerClass(); }
    void Call(void *data, MetaClassDescription *dataClass) override {
        if (data && dataClass == GetArgumentDescription() && mpThread)
            mpThread->OnControllerEnd();
    }

private:
    ID mID;
    ScriptObject *mpThread;
};

void RetainController(PlaybackController *controller) {
    if (controller)
        ++controller->mRefCount;
}

// Does not delete at zero, so a release made inside a callback does not itself destroy the
// controller under its caller.
void ReleaseController(PlaybackController *controller) {
    if (controller)
        --controller->mRefCount;
}

void AddThreadEndCallback(PlaybackController *controller, ScriptObject *thread) {
    if (controller && thread)
        controller->mCompletedCallbacks.AddCallback(new ThreadEndCallback(thread));
}

void RemoveThreadEndCallback(PlaybackController *controller, ScriptObject *thread) {
    if (controller && thread)
        controller->mCompletedCallbacks.RemoveCallback(thread, &ScriptObject::OnControllerEnd);
}

} // namespace

PlaybackController::PlaybackController() {
    gControllers.AddTail(this);
}

PlaybackController::~PlaybackController() {
    // The parent still lists a callback to this object; left there, the parent's completion would
    // call into a deleted child.
    if (PlaybackController *parent = mpParent)
        ReleaseParent(parent);
    gControllers.Remove(this);
    mPriorityCallbacks.Clear();
    mNameCallbacks.Clear();
    mActivationCallbacks.Clear();
    mCompletedCallbacks.Clear();
    mpParent = nullptr;
}

// ---- Time and length ----

void PlaybackController::SetLength(float length) {
    // The window becomes the whole length again, so a narrower window has to be set after the
    // length.
    mLength = length;
    mWindowStart = 0.0f;
    mWindowEnd = length;
}

void PlaybackController::SetTime(float time) {
    // A time outside the length wraps: with length 10, 12 becomes 2 and -3 becomes 7, while
    // exactly 10 stays 10.
    if (time > mLength || time < 0.0f) {
        time = std::fmod(time, mLength);
        if (time < 0.0f)
            time += mLength;
    }
    // The order of the arguments matters: comparisons with NaN are false, so max keeps
    // mWindowStart and a NaN time lands on the window's start. Without a span, NaN gets through to
    // the check below.
    if (mWindowEnd > mWindowStart)
        mTime = std::min(mWindowEnd, std::max(mWindowStart, time));
    else
        mTime = time;
    if (!std::isfinite(mTime)) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Bad time!\n";
        mTime = 0.0f;
    }
}

// Takes a fraction of the whole length, not of the window: 0.25 of length 8 asks for 2, which
// SetTime then holds inside the window.
void PlaybackController::SetTimePercent(float fraction) {
    SetTime(fraction * mLength);
}

void PlaybackController::SetWindowStart(float time) {
    // Keeps the start at least 0.05 before the end: with the end at 4, a request for 3.98 gives
    // 3.95. SetTime then moves the present time into the new window.
    mWindowStart = std::min(std::max(time, 0.0f), mWindowEnd - 0.05f);
    SetTime(mTime);
}

void PlaybackController::SetWindowEnd(float time) {
    mWindowEnd = std::max(std::min(time, mLength), mWindowStart + 0.05f);
    SetTime(mTime);
}

// Climbs while a controller has both the flag and a parent. A flagged controller whose parent has
// gone falls back to its own mTime.
float PlaybackController::GetTime() const {
    const PlaybackController *controller = this;
    while (controller->Has(kTimeFromParent) && controller->mpParent)
        controller = controller->mpParent;
    return controller->mTime;
}

float PlaybackController::GetContribution() const {
    const PlaybackController *controller = this;
    while (controller->Has(kContributionFromParent) && controller->mpParent)
        controller = controller->mpParent;
    return controller->mContribution;
}

// ---- State ----

const PlaybackController *PlaybackController::Root() const {
    const PlaybackController *controller = this;
    while (controller->mpParent)
        controller = controller->mpParent;
    return controller;
}

bool PlaybackController::GetActive() const {
    return Root()->Has(kActive);
}

bool PlaybackController::GetPaused() const {
    return Root()->Has(kPaused);
}

bool PlaybackController::GetUIOwned() const {
    return Root()->Has(kUIOwned);
}

void PlaybackController::RunCallbacks(Callbacks<PlaybackController> &callbacks) {
    callbacks.Call(this, ControllerClass());
}

void PlaybackController::SetActive(bool active) {
    // Compared with the root's state: when that already matches, a child's own flag stays as it is
    // and no callback runs.
    if (active == GetActive())
        return;
    ForceActive(active);
}

void PlaybackController::ForceActive(bool active) {
    if (active)
        Set(kActive);
    else
        Clear(kActive);
    RunCallbacks(mActivationCallbacks);
}

void PlaybackController::Play() {
    if (!GetActive())
        SetActive(true);
    Clear(kPaused);
    // kStarted makes the next UpdatePass skip its advance, so playback begins at the time that was
    // set. A flush uses the mark up too.
    Set(kStarted);
}

void PlaybackController::Pause() {
    if (!GetActive())
        SetActive(true);
    Set(kStarted | kPaused);
}

void PlaybackController::Stop() {
    Clear(kStarted | kPaused);
    if (GetActive())
        SetActive(false);
}

// Deactivates and reports completion but does not delete. When the root has kUIOwned, the
// completed callbacks are left out.
void PlaybackController::Kill() {
    SetActive(false);
    if (!GetUIOwned())
        RunCallbacks(mCompletedCallbacks);
}

void PlaybackController::SetName(const String &name) {
    if (name == mName)
        return;
    mName = name;
    RunCallbacks(mNameCallbacks);
}

void PlaybackController::SetPriority(int32_t priority) {
    if (priority == mPriority)
        return;
    mPriority = priority;
    RunCallbacks(mPriorityCallbacks);
}

// ---- Fades ----

void PlaybackController::FadeIn(float seconds) {
    if (seconds > 0.0f) {
        Clear(kFadingIn | kFadingOut | kFading);
        Set(kFadingIn);
        // Read before mContribution is zeroed, because the present value is the fade's target. A
        // contribution of 0.8 over 2 seconds gives a rate of 0.4, so Update reaches 0.2 after half
        // a second.
        const float contribution = GetContribution();
        mContribution = 0.0f;
        if (contribution != 0.0f) {
            mFadeTarget = contribution;
            mFadeRate = contribution / seconds;
            Set(kFading);
        } else {
            Clear(kFadingIn | kFadingOut | kFading);
        }
    }
    Play();
}

void PlaybackController::FadeOut(float seconds) {
    const float contribution = GetContribution();
    // With nothing to fade or no time for it, the controller ends now instead of in a later pass.
    if (contribution <= 0.0f || seconds <= 0.0f) {
        Stop();
        Kill();
        return;
    }
    Clear(kFadingIn | kFadingOut | kFading);
    Set(kFadingOut | kFading);
    mContribution = contribution;
    mFadeTarget = 0.0f;
    // Negative, so Update takes its falling branch: 0.5 over 2 seconds gives -0.25 a second.
    mFadeRate = -contribution / seconds;
}

// Does not set kFadingOut itself, so reaching a lower value is not by itself an end. Equal values
// or no seconds apply the last value at once and drop a running fade.
void PlaybackController::FadeTo(float seconds, float from, float to) {
    if (from != to && seconds > 0.0f) {
        mContribution = from;
        mFadeTarget = to;
        mFadeRate = (to - from) / seconds;
        Set(kFading);
    } else {
        mContribution = to;
        Clear(kFadingIn | kFadingOut | kFading);
    }
}

// ---- Parent and child ----

void PlaybackController::SetParent(Ptr<PlaybackController> &parent) {
    // Detach from the old parent first: its completion would otherwise call ReleaseParent and drop
    // the new parent.
    if (PlaybackController *previous = mpParent)
        ReleaseParent(previous);
    mpParent = parent;
    if (PlaybackController *newParent = mpParent)
        newParent->mCompletedCallbacks.AddCallback(
            new ControllerMethod(this, &PlaybackController::ReleaseParent));
}

// Also runs as the parent's completed callback, so a child lets go of a parent that ends and then
// answers with its own state.
void PlaybackController::ReleaseParent(PlaybackController *parent) {
    if (parent)
        parent->mCompletedCallbacks.RemoveCallback(this, &PlaybackController::ReleaseParent);
    mpParent = nullptr;
}

void PlaybackController::ParentPlaybackComplete(PlaybackController *) {
    Kill();
}

// Uses ForceActive because SetActive compares with the root: once the parent has changed, it could
// see no difference and skip the child.
void PlaybackController::ParentActivate(PlaybackController *parent) {
    if (parent)
        ForceActive(parent->GetActive());
}

// ---- The frame update ----

void PlaybackController::Update(float dt) {
    if (!Has(kActive) || Has(kPaused | kDrivenFromOutside))
        return;
    if (mLength < 0.0001f) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Playback Controller has zero length!\n";
        return;
    }
    float time = (Has(kTimeFromParent) && mpParent ? mpParent->GetTime() : mTime) + dt * mTimeScale;

    if (Has(kFading)) {
        float contribution = GetContribution() + dt * mFadeRate;
        if (contribution <= 0.0f)
            contribution = 0.0f;
        else if (contribution > 1.0f)
            contribution = 1.0f;
        mContribution = contribution;
        const float effective = Has(kContributionFromParent) ? GetContribution() : contribution;
        if (mFadeRate > 0.0f) {
            if (effective >= mFadeTarget) {
                Clear(kFadingIn | kFadingOut | kFading);
                mContribution = mFadeTarget;
            }
        } else if (effective <= mFadeTarget) {
            mContribution = mFadeTarget;
            Clear(kFading);
            // Only a fade marked kFadingOut ends the controller; other falling fades stop at their
            // target.
            if (Has(kFadingOut)) {
                Clear(kFadingOut);
                Set(kEnded);
            }
        }
    }

    if (time > mWindowEnd) {
        if (!Has(kLooping)) {
            // Holds the last time. The mark leaves Kill, and so the completed callbacks, to a
            // later visit by UpdatePass.
            SetTime(mWindowEnd);
            Set(kEnded);
            return;
        }
        const float span = mWindowEnd - mWindowStart;
        // A window without span, or a time without end, cannot be wrapped: the time stops at the
        // window's end instead of looping for ever.
        if (!(span > 0.0f) || !std::isfinite(time)) {
            SetTime(mWindowEnd);
            return;
        }
        // Each span taken off counts as a loop: in a window from 2 to 6, a time of 15 goes to 11,
        // 7 and 3 and adds three.
        do {
            time -= span;
            ++mLoops;
        } while (time > mWindowEnd);
    }
    SetTime(time);
}

// Returns the number of controllers deleted. With dt zero no time moves, but start marks are
// cleared, ended controllers killed and unheld ones deleted, even if still active.
int32_t PlaybackController::UpdatePass(float dt) {
    int32_t deleted = 0;
    PlaybackController *next = nullptr;
    for (PlaybackController *controller = gControllers.mpHead; controller; controller = next) {
        next = controller->mpNext;
        // A visit takes one of these branches. kStarted comes first, so a controller marked both
        // started and ended is killed a pass later.
        if (controller->Has(kStarted)) {
            controller->Clear(kStarted);
        } else if (controller->Has(kEnded)) {
            controller->Clear(kEnded);
            controller->Kill();
        } else if (dt > 0.0f) {
            controller->Update(dt);
        }
        if (controller->mRefCount == 0) {
            delete controller;
            ++deleted;
        }
    }
    return deleted;
}

void PlaybackController::UpdateAll(float dt) {
    if (gbUpdating) {
        gbFlushRequested = true;
        return;
    }
    gbUpdating = true;
    gbFlushRequested = false;
    int32_t deleted = UpdatePass(dt);
    // A deletion can give up the last reference to another controller, so passes repeat until one
    // deletes nothing and no request is left. They get zero, so time advances only once.
    while (deleted > 0 || gbFlushRequested) {
        gbFlushRequested = false;
        deleted = UpdatePass(0.0f);
    }
    gbUpdating = false;
}

void PlaybackController::FlushAll() {
    UpdateAll(0.0f);
}

// Inside a running UpdateAll, the call at the end only asks for another pass, and deletion waits
// for that.
void PlaybackController::KillAll() {
    PlaybackController *next = nullptr;
    for (PlaybackController *controller = gControllers.mpHead; controller; controller = next) {
        next = controller->mpNext;
        controller->Kill();
    }
    UpdateAll(0.0f);
}

LinkedList<PlaybackController> &PlaybackController::GetList() {
    return gControllers;
}

// ---- The script layer ----

void PlaybackController::Init() {
    // Through these pointers the script layer can hold, release, wait on and flush controllers.
    ScriptHooks &hooks = ScriptHooks::Get();
    hooks.retainController = &RetainController;
    hooks.releaseController = &ReleaseController;
    hooks.addControllerEndCallback = &AddThreadEndCallback;
    hooks.removeControllerEndCallback = &RemoveThreadEndCallback;
    hooks.flushControllers = &PlaybackController::FlushAll;
}

void PlaybackController::Shutdown() {
    ScriptHooks &hooks = ScriptHooks::Get();
    hooks.retainController = nullptr;
    hooks.releaseController = nullptr;
    hooks.addControllerEndCallback = nullptr;
    hooks.removeControllerEndCallback = nullptr;
    hooks.flushControllers = nullptr;
}

void PlaybackController::MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *,
                                                  const MetaMemberDescription *, void *) {
    auto *controller = static_cast<PlaybackController *>(pObj);
    controller->Set(kScriptHeld);
    ++controller->mRefCount;
}

void PlaybackController::MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *,
                                                    const MetaMemberDescription *, void *) {
    auto *controller = static_cast<PlaybackController *>(pObj);
    controller->Clear(kScriptHeld);
    // A looping controller that no script holds any more would play for ever.
    if (!controller->Has(kNeverLeaked) && controller->Has(kActive) && controller->Has(kLooping) &&
        !controller->Has(kFadingOut)) {
        if (ConsoleBase *console = ConsoleFor("ScriptOutput"))
            *console << "Possibly leaked playback controller " << '"' << controller->mName << '"' << "\n";
        controller->Stop();
        controller->Kill();
    }
    // Lowered last: while Kill runs the completed callbacks, the script's reference still keeps a
    // flush from deleting the controller.
    --controller->mRefCount;
}

MetaClassDescription *PlaybackController::InternalGetMetaClassDescription() {
    using PC = PlaybackController;
    return MetaHelpers::Register<PC>([](MetaClassDescription &description) {
        // The window and the fade's target and rate are not registered, so code that goes by the
        // description does not see them.
        static MetaHelpers::MemberStorage<String> name, group;
        static MetaHelpers::MemberStorage<int> refCount, loops, priority;
        static MetaHelpers::MemberStorage<float> length, time, timeScale, contribution;
        static MetaHelpers::MemberStorage<Flags> flags;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<PC>(&PC::mName));
        MetaHelpers::AddMember(description, refCount, "mRefCount",
                               MetaHelpers::MemberOffset<PC>(&PC::mRefCount));
        MetaHelpers::AddMember(description, length, "mLength", MetaHelpers::MemberOffset<PC>(&PC::mLength));
        MetaHelpers::AddMember(description, time, "mTime", MetaHelpers::MemberOffset<PC>(&PC::mTime));
        MetaHelpers::AddMember(description, timeScale, "mTimeScale",
                               MetaHelpers::MemberOffset<PC>(&PC::mTimeScale));
        MetaHelpers::AddMember(description, contribution, "mContribution",
                               MetaHelpers::MemberOffset<PC>(&PC::mContribution));
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<PC>(&PC::mFlags));
        MetaHelpers::AddMember(description, loops, "mLoops", MetaHelpers::MemberOffset<PC>(&PC::mLoops));
        MetaHelpers::AddMember(description, group, "mGroup", MetaHelpers::MemberOffset<PC>(&PC::mGroup));
        MetaHelpers::AddMember(description, priority, "mPriority",
                               MetaHelpers::MemberOffset<PC>(&PC::mPriority));
        static MetaOperationDescription scriptLock, scriptUnlock;
        MetaHelpers::InstallOperation(description, scriptLock, MetaOp_ScriptLockID,
                                      &PC::MetaOperation_ScriptLock);
        MetaHelpers::InstallOperation(description, scriptUnlock, MetaOp_ScriptUnlockID,
                                      &PC::MetaOperation_ScriptUnlock);
    });
}
