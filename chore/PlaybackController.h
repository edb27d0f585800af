#pragma once
// The clock of everything that plays: a time inside a length, a time scale, a contribution with
// fades, looping, a priority, a parent it may follow, and callback lists for completion,
// activation, name and priority changes. Every live controller sits on one global list, which the
// frame update advances first thing in the frame. Controllers are counted (Ptr<PlaybackController>
// and the script lock) and only UpdateAll deletes them, once nothing references them.
#include <cstdint>

#include "core/Flags.h"
#include "core/HeldForScripts.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Callbacks.h"
#include "resource/PropertySet.h"
#include "scene/ObjOwner.h"

class PlaybackController;

// A counted reference: holding a controller keeps UpdateAll from deleting it.
template <> class Ptr<PlaybackController> {
public:
    Ptr() = default;
    Ptr(PlaybackController *controller) { Assign(controller); }
    Ptr(const Ptr &other) { Assign(other.mpObj); }
    Ptr &operator=(const Ptr &other) {
        Assign(other.mpObj);
        return *this;
    }
    Ptr &operator=(PlaybackController *controller) {
        Assign(controller);
        return *this;
    }
    ~Ptr() { Assign(nullptr); }

    PlaybackController *get() const { return mpObj; }
    PlaybackController *operator->() const { return mpObj; }
    PlaybackController &operator*() const { return *mpObj; }
    operator PlaybackController *() const { return mpObj; }

private:
    void Assign(PlaybackController *controller);

    PlaybackController *mpObj = nullptr;
};

// The running objects that play under a controller (a running chore, anonymous sound and voice
// players) hang on it as object data and go with it.
class PlaybackController : public ObjOwner, public ListNode<PlaybackController> {
public:
    enum : int32_t {
        kNoPose = 0x1,
        kDrivenFromOutside = 0x2,
        kStarted = 0x4,
        kEnded = 0x8,
        kActive = 0x10,
        kPaused = 0x20,
        kLooping = 0x40,
        kUIOwned = 0x80,
        kTimeFromParent = 0x100,
        kContributionFromParent = 0x200,
        kFadingIn = 0x400,
        kFadingOut = 0x800,
        kFading = 0x1000,
        kScriptHeld = 0x2000,
        kNeverLeaked = 0x4000,
        kVoice = 0x8000,
        kNoTimeSync = 0x20000,
        kMusic = 0x40000,
    };

    PlaybackController();
    virtual ~PlaybackController();
    PlaybackController(const PlaybackController &) = delete;
    PlaybackController &operator=(const PlaybackController &) = delete;

    // Time and length. SetLength opens the window over the whole length.
    void SetLength(float length);
    float GetLength() const { return mLength; }
    // Wraps the time into the length and clamps it into the window; a time that is no number
    // afterwards (any time but 0 with a length of 0) is reported and becomes 0.
    void SetTime(float time);
    void SetTimePercent(float fraction);
    void SetWindowStart(float time);
    void SetWindowEnd(float time);
    // The time and contribution this controller plays at: its own, or its parent chain's where the
    // controller follows its parent.
    float GetTime() const;
    float GetContribution() const;

    // State. The active, paused and UI-owned states are those of the root controller.
    void SetActive(bool active);
    void ForceActive(bool active);
    void Play();
    void Pause();
    void Stop();
    // Leaves the active state and runs the completed callbacks (unless the root is UI-owned).
    void Kill();
    bool GetActive() const;
    bool GetPaused() const;
    bool GetUIOwned() const;
    void SetName(const String &name);
    void SetPriority(int32_t priority);

    // Contribution fades.
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    void FadeTo(float seconds, float from, float to);

    // Parent and child.
    void SetParent(Ptr<PlaybackController> &parent);
    void ReleaseParent(PlaybackController *parent);
    void ParentPlaybackComplete(PlaybackController *parent);
    void ParentActivate(PlaybackController *parent);

    // Advances this controller by dt seconds of frame time.
    void Update(float dt);

    // The frame update of every controller: start flags cleared, ended controllers killed, the
    // others advanced, unreferenced ones deleted (repeated until a pass deletes none). A call made
    // while an update runs (a flush from a callback) is carried out by the running one when its
    // walk is done.
    static void UpdateAll(float dt);
    // UpdateAll without advancing anything.
    static void FlushAll();
    // Kills every controller, then flushes.
    static void KillAll();
    static LinkedList<PlaybackController> &GetList();

    // The script layer's controller entries (references, end callbacks, flushing); filled by Init,
    // cleared by Shutdown.
    static void Init();
    static void Shutdown();

    static void MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    int32_t mRefCount = 0;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    Flags mFlags;
    int32_t mLoops = 0;
    String mGroup;
    int32_t mPriority = 0;
    float mWindowStart = 0.0f;
    float mWindowEnd = 0.0f;
    float mFadeRate = 0.0f;
    float mFadeTarget = 0.0f;
    PropertySet mProperties;
    Ptr<PlaybackController> mpParent;
    Callbacks<PlaybackController> mCompletedCallbacks;
    Callbacks<PlaybackController> mActivationCallbacks;
    Callbacks<PlaybackController> mNameCallbacks;
    Callbacks<PlaybackController> mPriorityCallbacks;
    // What a script's play call charged for this controller and what plays under it (a running
    // chore, a sound), given back when the controller is deleted.
    HeldForScripts::Holding mHeldForScripts;

private:
    bool Has(int32_t bits) const { return (mFlags.mFlags & bits) != 0; }
    void Set(int32_t bits) { mFlags.mFlags |= bits; }
    void Clear(int32_t bits) { mFlags.mFlags &= ~bits; }
    const PlaybackController *Root() const;
    void RunCallbacks(Callbacks<PlaybackController> &callbacks);
    // One walk over the list; answers the number of controllers it deleted.
    static int32_t UpdatePass(float dt);
};

inline void Ptr<PlaybackController>::Assign(PlaybackController *controller) {
    if (controller)
        ++controller->mRefCount;
    if (mpObj)
        --mpObj->mRefCount;
    mpObj = controller;
}
