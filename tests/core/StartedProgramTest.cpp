// The owner of a program a test starts (tests/support/StartedProgram.h): what the program started
// ends with it, a program that hangs is ended at its limit, and its output is captured without
// waiting for a descendant that still holds the pipe.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"

namespace {

using namespace std::chrono_literals;

bool GroupIsGone(pid_t group) {
    return kill(-group, 0) != 0 && errno == ESRCH;
}

// Programs whose descendants must not survive write nowhere: a descendant that did would not hold
// the test program's output open.
StartedProgram::Options Quiet() {
    StartedProgram::Options options;
    options.output = options.errors = StartedProgram::Stream::kDiscard;
    return options;
}

TEST(StartedProgram, NothingTheProgramStartedOutlivesItsOwner) {
    ScratchFolder folder;
    pid_t group = -1, descendant = 0;
    {
        StartedProgram program({"/bin/sh", "-c", "sleep 1000 & echo $! >descendant; sleep 1000"}, Quiet());
        ASSERT_TRUE(program.Started()) << program.Error();
        group = program.Pid();
        // The shell names its descendant once it has started it.
        for (int i = 0; i < 12000 && descendant <= 0; ++i) {
            std::this_thread::sleep_for(10ms);
            std::ifstream("descendant") >> descendant;
        }
        ASSERT_GT(descendant, 0);
        EXPECT_EQ(getpgid(descendant), group);
    }
    EXPECT_TRUE(GroupIsGone(group));
    EXPECT_NE(kill(descendant, 0), 0);
}

TEST(StartedProgram, AProgramStillRunningAtTheLimitIsEndedWithItsGroup) {
    StartedProgram program({"/bin/sh", "-c", "sleep 1000 & sleep 1000"}, Quiet());
    ASSERT_TRUE(program.Started()) << program.Error();
    const pid_t group = program.Pid();
    const StartedProgram::End end = program.Wait(300ms);
    EXPECT_FALSE(end.inTime);
    EXPECT_EQ(end.status, 128 + SIGKILL);
    EXPECT_TRUE(GroupIsGone(group));
}

// Its input is empty; the environment has the changes asked for; output and errors come in the
// order written; the program's end is the end of the wait, though what it left running holds the pipe.
TEST(StartedProgram, CapturesWhatTheProgramWroteWithoutWaitingForWhatItLeftRunning) {
    StartedProgram::Options options;
    options.output = options.errors = StartedProgram::Stream::kCapture;
    options.environment = {"STARTED_PROGRAM_SAYS=said", "HOME"};
    StartedProgram program(
        {"/bin/sh", "-c",
         "cat; echo \"$STARTED_PROGRAM_SAYS\"; echo \"${HOME-no home}\" >&2; sleep 1000 & exit 3"},
        options);
    ASSERT_TRUE(program.Started()) << program.Error();
    const StartedProgram::End end = program.Wait(120s);
    EXPECT_TRUE(end.inTime);
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(program.Output(), "said\nno home\n");
}

} // namespace
