/*
 * Checks how commands queued on one thread come to run on the main thread. A command ties a method
 * to an object and a number; Append stores it, and a wake event posted through SDL makes the main
 * thread's dispatcher run what is waiting, in order. Recorder keeps that order, and PumpEvents
 * plays the main loop. A command can stop the run, in which case the rest waits for another event.
 * SDL's event system has to be up before anything is posted, so the fixture starts and ends it
 * around each test.
 */
#include "Shared/Elements/CommandQueue_MainThread_Event.h"
#include "platform/Cocoa/MainThreadEvents.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Tovik::CommandQueue;
using Tovik::CommandQueue_MainThread_Event;
using ::testing::ElementsAre;

namespace {

// Records the order in which commands ran; a command answers whether to stop the run.
struct Recorder {
    std::vector<uintptr_t> ran;
    // The ids start at 1, so 0 means that no command stops the run.
    uintptr_t stopAfter = 0;
    bool Note(uintptr_t id) {
        ran.push_back(id);
        return id == stopAfter;
    }
};

// Plays the main thread's event loop: hands each waiting event to the dispatcher. Answers how many
// application-defined events were handled.
int PumpEvents() {
    int handled = 0;
    SDL_Event event;
    // The loop ends once no event has come for 50 ms, so each call takes at least that long.
    while (SDL_WaitEventTimeout(&event, 50))
        if (MainThreadEvents::Dispatch(event))
            ++handled;
    return handled;
}

class CommandQueues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

} // namespace

TEST_F(CommandQueues, CommandsPostedFromAnotherThreadRunInOrderOnTheMainThread) {
    CommandQueue_MainThread_Event queue;
    Recorder recorder;
    std::thread poster([&] {
        for (uintptr_t id = 1; id <= 3; ++id)
            queue.Append(CommandQueue::MakeCommand(&Recorder::Note, &recorder, id));
        // One event is enough for all three commands, hence the count of 1 below.
        queue.PostWakeEvent();
    });
    poster.join();
    EXPECT_EQ(PumpEvents(), 1);
    EXPECT_THAT(recorder.ran, ElementsAre(1u, 2u, 3u));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(CommandQueues, TheProcessWideQueueRunsPostedCommandsOnTheMainThread) {
    CommandQueue_MainThread_Event &queue = CommandQueue_MainThread_Event::Get();
    EXPECT_EQ(&queue, &CommandQueue_MainThread_Event::Get());
    Recorder recorder;
    std::thread([&] {
        // Post stores the command and wakes the main thread in one call.
        queue.Post(CommandQueue::MakeCommand(&Recorder::Note, &recorder, uintptr_t{4}));
    }).join();
    EXPECT_EQ(PumpEvents(), 1);
    EXPECT_THAT(recorder.ran, ElementsAre(4u));
}

TEST_F(CommandQueues, ACommandThatStopsTheRunLeavesTheRestForTheNextWakeEvent) {
    CommandQueue_MainThread_Event queue;
    Recorder recorder;
    recorder.stopAfter = 2;
    for (uintptr_t id = 1; id <= 3; ++id)
        queue.Append(CommandQueue::MakeCommand(&Recorder::Note, &recorder, id));
    queue.PostWakeEvent();
    SDL_Event event;
    // Takes a single event by hand, since PumpEvents would also handle the follow-up and hide the
    // stop.
    ASSERT_TRUE(SDL_WaitEventTimeout(&event, 1000));
    ASSERT_TRUE(MainThreadEvents::Dispatch(event));
    EXPECT_THAT(recorder.ran, ElementsAre(1u, 2u));
    EXPECT_EQ(PumpEvents(), 1); // the event Process posted for the third
    EXPECT_THAT(recorder.ran, ElementsAre(1u, 2u, 3u));
}

TEST_F(CommandQueues, ProcessingAnEmptyQueueRunsAndPostsNothing) {
    CommandQueue_MainThread_Event queue;
    queue.Process();
    EXPECT_EQ(PumpEvents(), 0);
}

TEST_F(CommandQueues, WithoutLockWhileRunningACommandMayAppendToItsOwnQueue) {
    struct SelfAppending {
        Tovik::CommandQueue_Lockable queue;
        std::vector<int> ran;
        bool First(uintptr_t) {
            ran.push_back(1);
            // Run is still going on this very thread when the command is added, and the same Run
            // also picks it up.
            queue.Append(CommandQueue::MakeCommand(&SelfAppending::Second, this, 0));
            return false;
        }
        bool Second(uintptr_t) {
            ran.push_back(2);
            return false;
        }
    } work;
    work.queue.SetLockWhileRunning(false);
    work.queue.Append(CommandQueue::MakeCommand(&SelfAppending::First, &work, 0));
    EXPECT_TRUE(work.queue.Run());
    EXPECT_THAT(work.ran, ElementsAre(1, 2));
    EXPECT_FALSE(work.queue.Run());
}
