/*
 * Checks the life of playback controllers: how time and contribution advance, when callbacks run,
 * and when a controller is deleted. Controllers join one static list on construction, and
 * UpdateAll walks it. A controller without references stays in the list until an update or a flush
 * deletes it, so the tests hold references on those they want to keep. Play sets a start flag that
 * uses up one update, which is why many tests call UpdateAll(0.0f) before the step they measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chore/PlaybackController.h"
#include "meta/MetaHelpers.h"
#include "meta/PerformMetaOperation.h"
#include "resource/Method.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "tests/core/ConsoleTestSupport.h"

namespace {

// Counts the calls of a controller's callbacks, and can do something while being called.
struct Listener {
    // Kept in call order, so a test can check who completed and in what sequence.
    std::vector<PlaybackController *> completed;
    std::vector<bool> activations;
    int names = 0;
    int priorities = 0;
    // A plain function pointer, so a lambda given to it cannot capture anything.
    void (*onCompleted)(PlaybackController *) = nullptr;

    // The call is recorded before the hook runs, so the record is there whatever the hook does to
    // the controllers.
    void Completed(PlaybackController *controller) {
        completed.push_back(controller);
        if (onCompleted)
            onCompleted(controller);
    }
    // Reads the state during the call. The tests expect the new value, which means the callback
    // has to run after the change.
    void Activated(PlaybackController *controller) { activations.push_back(controller->GetActive()); }
    void Named(PlaybackController *) { ++names; }
    void Prioritized(PlaybackController *) { ++priorities; }
};

using ListenerMethod = Method<Listener, PlaybackController, Listener *>;

// Gives each test a console, a listener and references to its controllers. The controller list is
// static, so a test that leaves one behind would disturb the next.
class PlaybackControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The references go first. KillAll still completes each controller but then can delete
        // those no longer held, and the empty list proves that the test left no reference cycle.
        // The listener is still alive while these last callbacks arrive.
        held.clear();
        PlaybackController::KillAll();
        EXPECT_EQ(PlaybackController::GetList().mCount, 0);
    }

    // A new controller that the test holds a reference on.
    PlaybackController *Make(float length = 1.0f) {
        auto *controller = new PlaybackController();
        controller->SetLength(length);
        // The list does not count as a reference, so without this entry the controller would be
        // deleted by the next update.
        held.emplace_back(controller);
        return controller;
    }

    // Connects the listener to all four callback lists. Tests that listen to several controllers
    // share the one listener, so its counts add up over them.
    void Listen(PlaybackController *controller) {
        controller->mCompletedCallbacks.AddCallback(new ListenerMethod(&listener, &Listener::Completed));
        controller->mActivationCallbacks.AddCallback(new ListenerMethod(&listener, &Listener::Activated));
        controller->mNameCallbacks.AddCallback(new ListenerMethod(&listener, &Listener::Named));
        controller->mPriorityCallbacks.AddCallback(new ListenerMethod(&listener, &Listener::Prioritized));
    }

    std::vector<std::pair<std::string, std::string>> LinesWithChannels() const {
        std::vector<std::pair<std::string, std::string>> lines;
        // A line may have no channel. Null becomes an empty string here, because a std::string
        // must not be built from a null pointer.
        for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
             line = console.mTextBuffer.NextLine(line))
            lines.emplace_back(line->Text(), line->mChannel ? line->mChannel : "");
        return lines;
    }

    TestConsole console;
    Listener listener;
    std::vector<Ptr<PlaybackController>> held;
};

TEST_F(PlaybackControllerTest, NewControllerHasTheDefaultsAndJoinsTheListAtTheTail) {
    PlaybackController *first = Make(0.0f);
    PlaybackController *second = Make(0.0f);
    EXPECT_EQ(PlaybackController::GetList().mpHead, first);
    EXPECT_EQ(PlaybackController::GetList().mpTail, second);
    EXPECT_EQ(first->mRefCount, 1); // the test's reference
    EXPECT_FLOAT_EQ(first->mTimeScale, 1.0f);
    EXPECT_FLOAT_EQ(first->mContribution, 1.0f);
    EXPECT_EQ(first->mFlags.mFlags, 0);
    EXPECT_FALSE(first->GetActive());
}

TEST_F(PlaybackControllerTest, SetTimeWrapsIntoTheLength) {
    PlaybackController *controller = Make(2.0f);
    // The end itself is kept: 2.0 stays 2.0. Times beyond it wrap, so 2.5 gives 0.5 and 4.0 gives
    // 0, and a negative time counts back from the end, so -0.5 gives 1.5.
    const std::pair<float, float> cases[] = {
        {2.0f, 2.0f}, {2.5f, 0.5f}, {-0.5f, 1.5f}, {4.0f, 0.0f}, {1.25f, 1.25f}};
    for (const auto &[in, out] : cases) {
        controller->SetTime(in);
        EXPECT_FLOAT_EQ(controller->mTime, out) << in;
    }
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(PlaybackControllerTest, SetTimeWithoutLengthReportsABadTime) {
    PlaybackController *controller = Make(0.0f);
    // Time 0 is valid even without a length. Any wrap would need a length above 0, so 1.0 is
    // reported and the time stays as it was.
    controller->SetTime(0.0f);
    EXPECT_TRUE(console.Lines().empty());
    controller->SetTime(1.0f);
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"Bad time!"});
    EXPECT_EQ(controller->mTime, 0.0f);
}

TEST_F(PlaybackControllerTest, WindowKeepsItsEndsApartAndClampsTheTime) {
    PlaybackController *controller = Make(2.0f);
    controller->SetTime(1.5f);
    // The new end lies before the current time of 1.5, so the time is pulled back to 1.0 with it.
    controller->SetWindowEnd(1.0f);
    EXPECT_FLOAT_EQ(controller->mTime, 1.0f);
    // A start beyond the end is set 0.05 before it, so the window cannot close through the
    // setters. An end beyond the length stops at the length, 2.0.
    controller->SetWindowStart(1.5f);
    EXPECT_FLOAT_EQ(controller->mWindowStart, 0.95f);
    controller->SetWindowEnd(3.0f);
    EXPECT_FLOAT_EQ(controller->mWindowEnd, 2.0f);
    // The percentage is of the whole length and not of the window: 0.25 * 2 is 0.5, which is then
    // raised to the window's start at 0.95.
    controller->SetTimePercent(0.25f);
    EXPECT_FLOAT_EQ(controller->mTime, 0.95f);
}

TEST_F(PlaybackControllerTest, PlayHoldsTheStartTimeForOneUpdate) {
    PlaybackController *controller = Make(1.0f);
    controller->mTimeScale = 2.0f;
    controller->Play();
    EXPECT_TRUE(controller->mFlags.mFlags & PlaybackController::kStarted);
    // The first update clears the start flag and leaves the time at 0, whatever its step. The
    // second advances by step times scale, 0.1 * 2 = 0.2.
    PlaybackController::UpdateAll(0.1f);
    EXPECT_EQ(controller->mTime, 0.0f);
    EXPECT_FALSE(controller->mFlags.mFlags & PlaybackController::kStarted);
    PlaybackController::UpdateAll(0.1f);
    EXPECT_FLOAT_EQ(controller->mTime, 0.2f);
}

TEST_F(PlaybackControllerTest, LoopingControllerWrapsAndCountsItsLoops) {
    PlaybackController *controller = Make(1.0f);
    controller->mFlags.mFlags |= PlaybackController::kLooping;
    controller->SetTime(0.9f);
    controller->Play();
    PlaybackController::UpdateAll(0.0f);
    // 0.9 + 2.25 is 3.15: the end is passed three times in one step and 0.15 remains. The loops
    // must be counted by how often the time wrapped, not once per update.
    PlaybackController::UpdateAll(2.25f);
    EXPECT_NEAR(controller->mTime, 0.15f, 1e-5f);
    EXPECT_EQ(controller->mLoops, 3);
}

TEST_F(PlaybackControllerTest, EndedControllerIsKilledInTheNextUpdate) {
    PlaybackController *controller = Make(1.0f);
    Listen(controller);
    controller->SetTime(0.95f);
    controller->Play();
    PlaybackController::UpdateAll(0.0f);
    // 0.95 + 0.1 passes the end, so the time stops at exactly 1.0 and the ended flag is set.
    // Completion waits for the next update, which leaves one update in which the final time can be
    // seen.
    PlaybackController::UpdateAll(0.1f);
    EXPECT_EQ(controller->mTime, 1.0f);
    EXPECT_EQ(controller->mFlags.mFlags & PlaybackController::kEnded, PlaybackController::kEnded);
    EXPECT_TRUE(listener.completed.empty());
    PlaybackController::UpdateAll(0.1f);
    EXPECT_EQ(listener.completed, std::vector<PlaybackController *>{controller});
    EXPECT_FALSE(controller->mFlags.mFlags & PlaybackController::kEnded);
    EXPECT_FALSE(controller->GetActive());
}

TEST_F(PlaybackControllerTest, StateChangesRunTheirCallbacks) {
    PlaybackController *controller = Make(1.0f);
    Listen(controller);
    controller->Play();
    // Only a change of state runs the activation callbacks. Pausing adds no entry either: the two
    // recorded are from Play and Stop, and Stop does not complete the controller.
    controller->SetActive(true); // no change
    controller->Pause();
    EXPECT_TRUE(controller->GetPaused());
    controller->Stop();
    EXPECT_EQ(listener.activations, (std::vector<bool>{true, false}));
    EXPECT_TRUE(listener.completed.empty());
    // ForceActive runs the callbacks even though the controller is already inactive, hence the
    // third entry.
    controller->ForceActive(false);
    EXPECT_EQ(listener.activations.size(), 3u);

    // Kill does not remember that it ran: each call runs the completed callbacks again, so code
    // that reacts to them must cope with repeats.
    controller->Kill();
    controller->Kill();
    EXPECT_EQ(listener.completed.size(), 2u);

    controller->SetName("walk");
    controller->SetName("walk");
    // The priority is 0 by default, so this is no change and runs nothing. The same goes for
    // setting the same name a second time.
    controller->SetPriority(0);
    controller->SetPriority(3);
    EXPECT_EQ(listener.names, 1);
    EXPECT_EQ(listener.priorities, 1);
}

TEST_F(PlaybackControllerTest, UIOwnedRootRunsNoCompletedCallbacks) {
    PlaybackController *parent = Make(1.0f);
    PlaybackController *child = Make(1.0f);
    Ptr<PlaybackController> parentRef(parent);
    child->SetParent(parentRef);
    Listen(child);
    // The flag is set on the parent, yet it silences the child: Kill looks at the root above the
    // controller before it runs the completed callbacks.
    parent->mFlags.mFlags |= PlaybackController::kUIOwned;
    child->Kill();
    EXPECT_TRUE(listener.completed.empty());
    child->ReleaseParent(parent); // a UI-owned parent never completes
}

TEST_F(PlaybackControllerTest, FadeOutLowersTheContributionAndEnds) {
    // The length of 100 keeps the normal end of playback out of the way, so the fade alone ends
    // the controller.
    PlaybackController *controller = Make(100.0f);
    controller->Play();
    PlaybackController::UpdateAll(0.0f);
    controller->FadeOut(2.0f);
    // The fade takes 2 from a contribution of 1, so 0.5 of time lowers it by 0.25. After 2.0 in
    // all it is 0; the fade flags are cleared and the ended flag is set, and as with a normal end
    // the next update does the kill.
    PlaybackController::UpdateAll(0.5f);
    EXPECT_FLOAT_EQ(controller->mContribution, 0.75f);
    PlaybackController::UpdateAll(1.0f);
    EXPECT_FLOAT_EQ(controller->mContribution, 0.25f);
    PlaybackController::UpdateAll(0.5f);
    EXPECT_EQ(controller->mContribution, 0.0f);
    EXPECT_TRUE(controller->mFlags.mFlags & PlaybackController::kEnded);
    EXPECT_FALSE(controller->mFlags.mFlags & (PlaybackController::kFadingOut | PlaybackController::kFading));
    PlaybackController::UpdateAll(0.1f);
    EXPECT_FALSE(controller->GetActive());
}

TEST_F(PlaybackControllerTest, FadeOutWithoutTimeStopsAndKillsAtOnce) {
    PlaybackController *controller = Make(1.0f);
    Listen(controller);
    controller->Play();
    // With no time to fade there is nothing to wait for: the controller is stopped and completed
    // within this call, without an update.
    controller->FadeOut(0.0f);
    EXPECT_FALSE(controller->GetActive());
    EXPECT_EQ(listener.completed.size(), 1u);
}

TEST_F(PlaybackControllerTest, FadeInRisesToTheFormerContribution) {
    PlaybackController *controller = Make(100.0f);
    controller->mContribution = 0.8f;
    // The current 0.8 becomes the target and the contribution drops to 0 at once. The call also
    // activates the controller, so no Play is needed.
    controller->FadeIn(1.0f);
    EXPECT_EQ(controller->mContribution, 0.0f);
    EXPECT_TRUE(controller->GetActive());
    PlaybackController::UpdateAll(0.0f); // clears the start flag
    PlaybackController::UpdateAll(0.5f);
    EXPECT_FLOAT_EQ(controller->mContribution, 0.4f);
    EXPECT_TRUE(controller->mFlags.mFlags & PlaybackController::kFadingIn);
    // The fade has had 1.25 of its 1.0 by now. The contribution must stop at the target of 0.8 and
    // not overshoot it.
    PlaybackController::UpdateAll(0.75f);
    EXPECT_FLOAT_EQ(controller->mContribution, 0.8f);
    EXPECT_FALSE(controller->mFlags.mFlags & (PlaybackController::kFadingIn | PlaybackController::kFading));
}

TEST_F(PlaybackControllerTest, FadeToTheSameValueSetsItAtOnce) {
    PlaybackController *controller = Make(1.0f);
    // Start and target are both 0.2, so there is nothing to interpolate. The value is set directly
    // and no fade flag stays on.
    controller->FadeTo(1.0f, 0.2f, 0.2f);
    EXPECT_FLOAT_EQ(controller->mContribution, 0.2f);
    EXPECT_FALSE(controller->mFlags.mFlags & PlaybackController::kFading);
}

TEST_F(PlaybackControllerTest, ZeroLengthIsReportedAndDoesNotAdvance) {
    PlaybackController *controller = Make(0.0f);
    controller->Play();
    // The update that clears the start flag does not look at the length. The report comes from the
    // second one, so exactly one line is expected.
    PlaybackController::UpdateAll(0.0f);
    PlaybackController::UpdateAll(0.1f);
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"Playback Controller has zero length!"});
    EXPECT_EQ(controller->mTime, 0.0f);
}

TEST_F(PlaybackControllerTest, LoopingWithoutAWindowSpanStopsAtTheEnd) {
    PlaybackController *controller = Make(1.0f);
    // Written directly, because SetWindowEnd keeps the ends apart. With a span of 0 there is
    // nothing to wrap within, so the controller must stay at 0 without counting loops.
    controller->mWindowEnd = 0.0f; // a window closed by hand
    controller->mFlags.mFlags |= PlaybackController::kLooping;
    controller->Play();
    PlaybackController::UpdateAll(0.0f);
    PlaybackController::UpdateAll(0.5f);
    EXPECT_EQ(controller->mTime, 0.0f);
    EXPECT_EQ(controller->mLoops, 0);
}

TEST_F(PlaybackControllerTest, ChildFollowsItsParentsTimeAndContribution) {
    PlaybackController *parent = Make(2.0f);
    PlaybackController *child = Make(2.0f);
    Ptr<PlaybackController> parentRef(parent);
    child->SetParent(parentRef);
    EXPECT_EQ(parent->mRefCount, 3); // the test twice, the child once
    // With these flags the getters answer with the parent's values. The child's own mTime and
    // mContribution are not what counts, so callers have to use the getters.
    child->mFlags.mFlags |= PlaybackController::kTimeFromParent | PlaybackController::kContributionFromParent;
    parent->mTime = 1.5f;
    parent->mContribution = 0.5f;
    EXPECT_EQ(child->GetTime(), 1.5f);
    EXPECT_EQ(child->GetContribution(), 0.5f);
    parent->Play();
    EXPECT_TRUE(child->GetActive());
    // The child is active through its parent while its own flag stays off. Testing the flag
    // instead of calling GetActive would give the wrong answer.
    EXPECT_FALSE(child->mFlags.mFlags & PlaybackController::kActive);
}

TEST_F(PlaybackControllerTest, ParentCompletionReleasesAndKillsTheChild) {
    PlaybackController *parent = Make(1.0f);
    PlaybackController *child = Make(1.0f);
    Ptr<PlaybackController> parentRef(parent);
    child->SetParent(parentRef);
    parent->mCompletedCallbacks.AddCallback(
        new Method<PlaybackController, PlaybackController, Ptr<PlaybackController>>(
            child, &PlaybackController::ParentPlaybackComplete));
    Listen(child);
    child->Play();
    // The child's callback runs inside this call: it drops the parent reference and kills the
    // child in turn, so the child's listener is called and the child ends inactive.
    parent->Kill();
    EXPECT_EQ(child->mpParent.get(), nullptr);
    EXPECT_EQ(listener.completed, std::vector<PlaybackController *>{child});
    EXPECT_FALSE(child->GetActive());
    EXPECT_EQ(parent->mCompletedCallbacks.GetCount(), 1); // ParentPlaybackComplete stays
}

TEST_F(PlaybackControllerTest, UnreferencedControllersAreDeletedWithTheirChildren) {
    auto *parent = new PlaybackController();
    auto *child = new PlaybackController();
    {
        Ptr<PlaybackController> parentRef(parent);
        Ptr<PlaybackController> childRef(child);
        // The parent's callback holds the child; the child holds the parent.
        parent->mActivationCallbacks.AddCallback(
            new Method<PlaybackController, PlaybackController, Ptr<PlaybackController>>(
                child, &PlaybackController::ParentActivate));
        child->SetParent(parentRef);
        parent->Kill(); // the child lets go of its parent
    }
    // Reaching 0 deletes nothing yet, so the pointer may still be read here and both controllers
    // are still in the list.
    EXPECT_EQ(parent->mRefCount, 0);
    EXPECT_EQ(PlaybackController::GetList().mCount, 2);
    // One update must remove both. Deleting the parent destroys its callback, which held the last
    // reference on the child, so the child is free only after the parent has gone.
    PlaybackController::UpdateAll(0.1f);
    EXPECT_EQ(PlaybackController::GetList().mCount, 0);
}

TEST_F(PlaybackControllerTest, FlushDuringAnUpdateIsDeferred) {
    // A completed callback flushes while the walk is under way; the controller after the one
    // being killed is unreferenced and must not be deleted under the walk.
    PlaybackController *first = Make(1.0f);
    listener.onCompleted = [](PlaybackController *) { PlaybackController::FlushAll(); };
    Listen(first);
    auto *unreferenced = new PlaybackController();
    (void)unreferenced;
    // Set by hand so that the next update kills the controller at once and runs the flush from
    // inside the walk.
    first->mFlags.mFlags |= PlaybackController::kEnded;
    PlaybackController::UpdateAll(0.1f);
    EXPECT_EQ(listener.completed.size(), 1u);
    // The unreferenced controller has gone by the end of the same update: the flush was put off
    // until the walk was over, not dropped. The held one stays.
    EXPECT_EQ(PlaybackController::GetList().mCount, 1);
}

TEST_F(PlaybackControllerTest, KillAllKillsEveryControllerAndFlushes) {
    PlaybackController *a = Make(1.0f);
    PlaybackController *b = Make(1.0f);
    Listen(a);
    Listen(b);
    a->Play();
    b->Play();
    // Nobody keeps this pointer; the list alone knows the controller. KillAll deletes it, while
    // the two held ones are completed in list order and stay in the list.
    new PlaybackController();
    PlaybackController::KillAll();
    EXPECT_EQ(listener.completed, (std::vector<PlaybackController *>{a, b}));
    EXPECT_EQ(PlaybackController::GetList().mCount, 2);
}

TEST_F(PlaybackControllerTest, ScriptUnlockStopsALeakedLoopingController) {
    MetaClassDescription *description =
        MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    struct Case {
        int32_t extra;
        bool leaked;
    };
    // All three loop and play when the script lets go. Only the first counts as leaked; one that
    // is fading out or is marked kNeverLeaked goes on playing and nothing is reported.
    for (const Case &c : {Case{0, true}, Case{PlaybackController::kFadingOut, false},
                          Case{PlaybackController::kNeverLeaked, false}}) {
        // The console keeps the lines of earlier cases, so only what comes after this count
        // belongs to the current one.
        const size_t before = LinesWithChannels().size();
        auto *controller = new PlaybackController();
        controller->SetLength(1.0f);
        controller->SetName("ambience");
        controller->mFlags.mFlags |= PlaybackController::kLooping | c.extra;
        controller->Play();
        // Locking takes a reference and marks the controller as held by a script. Unlocking undoes
        // both and then looks for a leak.
        PerformMetaOperation(controller, description, nullptr, MetaOp_ScriptLockID, nullptr, nullptr);
        EXPECT_EQ(controller->mRefCount, 1);
        EXPECT_TRUE(controller->mFlags.mFlags & PlaybackController::kScriptHeld);
        PerformMetaOperation(controller, description, nullptr, MetaOp_ScriptUnlockID, nullptr, nullptr);
        // The controller has no references now but is deleted only by the flush at the end of the
        // case, so it may still be read until then.
        EXPECT_EQ(controller->mRefCount, 0);
        EXPECT_FALSE(controller->mFlags.mFlags & PlaybackController::kScriptHeld);
        EXPECT_EQ(controller->GetActive(), !c.leaked);
        const auto lines = LinesWithChannels();
        const std::vector<std::pair<std::string, std::string>> written(lines.begin() + before, lines.end());
        if (c.leaked)
            EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{
                                   {"Possibly leaked playback controller \"ambience\"", "ScriptOutput"}}));
        else
            EXPECT_TRUE(written.empty());
        PlaybackController::FlushAll();
    }
}

TEST_F(PlaybackControllerTest, ReflectsItsMembersInOrder) {
    MetaClassDescription *description =
        MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription();
    std::vector<std::string> names;
    for (const MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        names.emplace_back(m->mpName);
    // Compares the order as well as the names, so a member that is added, moved or left out of the
    // description fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mRefCount", "mLength", "mTime", "mTimeScale",
                                               "mContribution", "mFlags", "mLoops", "mGroup", "mPriority"}));
    EXPECT_NE(description->mMetaOperations[MetaOp_ScriptLockID], nullptr);
    EXPECT_NE(description->mMetaOperations[MetaOp_ScriptUnlockID], nullptr);
}

TEST_F(PlaybackControllerTest, ScriptHooksHoldAndWakeThroughTheController) {
    // Puts the controller's functions into the shared script hooks. Shutdown at the end must clear
    // them again, or later tests would see hooks that are still set.
    PlaybackController::Init();
    ScriptHooks &hooks = ScriptHooks::Get();
    ASSERT_NE(hooks.retainController, nullptr);
    PlaybackController *controller = Make(1.0f);
    hooks.retainController(controller);
    EXPECT_EQ(controller->mRefCount, 2);
    hooks.releaseController(controller);
    EXPECT_EQ(controller->mRefCount, 1);
    EXPECT_EQ(hooks.flushControllers, &PlaybackController::FlushAll);

    // A thread waiting on the controller holds it until the controller completes.
    ScriptObject thread;
    // The waiting thread adds one reference and one completed callback. The kill wakes it: the
    // awaited controller is cleared, the reference is given back, and the callback leaves the list
    // while that list is being run.
    ScriptManager::SleepThread(&thread, controller);
    EXPECT_EQ(controller->mRefCount, 2);
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 1);
    controller->Kill();
    EXPECT_EQ(thread.mpAwaitedController, nullptr);
    EXPECT_EQ(controller->mRefCount, 1);
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 0);
    PlaybackController::Shutdown();
    EXPECT_EQ(hooks.retainController, nullptr);
    EXPECT_EQ(hooks.addControllerEndCallback, nullptr);
}

} // namespace

namespace {

// A running object that hangs on a controller and says when it goes.
struct RunningObject {
    ~RunningObject() { ++sDeleted; }
    // Static, because the objects are gone by the time the test asks how many were deleted.
    static inline int sDeleted = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        // The type has nothing to describe, so its description is registered with an empty setup.
        return MetaHelpers::Register<RunningObject>([](MetaClassDescription &) {});
    }
};

// Does without the fixture, so nothing ever takes a reference on the controller and a single flush
// is enough to delete it.
TEST(PlaybackControllerObjectData, RunningObjectsGoWithTheirController) {
    RunningObject::sDeleted = 0;
    auto *controller = new PlaybackController;
    RunningObject *first = controller->AddObjDataAnon(new RunningObject);
    controller->AddObjData(new RunningObject, String("chore"));
    // The lookup by name must find the second object and not the one added without a name,
    // although both have the same type.
    EXPECT_NE(controller->GetObjData<RunningObject>(String("chore"), false), first);
    EXPECT_EQ(controller->GetObjDataList().mCount, 2);
    PlaybackController::FlushAll(); // nothing references it
    // The controller owns the objects added to it and deletes them with itself. After the flush
    // the pointer to the first one is no longer valid.
    EXPECT_EQ(RunningObject::sDeleted, 2);
    EXPECT_EQ(PlaybackController::GetList().mCount, 0);
}

} // namespace
