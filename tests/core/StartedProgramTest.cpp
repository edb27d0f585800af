// The owner of a program a test starts (tests/support/StartedProgram.h): what the program started
// ends with it, without waiting for what has ended but is not yet reaped; a program that hangs is
// ended at its limit, and its output is captured without waiting for a descendant that still holds
// the pipe.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/ProcessTable.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"

namespace {

using namespace std::chrono_literals;

bool GroupIsGone(pid_t group) { return !StartedProgram::GroupLives(group); }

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
    EXPECT_FALSE(ProcessTable::StatOf(descendant).Lives());
}

// A process of the group that has ended but is not yet reaped holds nothing: the owner's end does not
// wait for it (the system's first process, which inherits such orphans, may reap them seconds later;
// here it is this process's own child, reaped only at the end).
TEST(StartedProgram, AProcessOfTheGroupThatEndedButIsNotReapedDoesNotHoldTheEnd) {
    StartedProgram program({"/bin/sleep", "1000"}, Quiet());
    ASSERT_TRUE(program.Started()) << program.Error();
    const pid_t group = program.Pid();
    // Under an emulator's fork the group is made moments after the start.
    for (int i = 0; i < 12000 && getpgid(group) != group; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(getpgid(group), group);
    posix_spawnattr_t attributes;
    ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
    // The member gets the test's standard streams only.
    int failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (failed == 0)
        failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (failed == 0)
        failed = posix_spawnattr_setpgroup(&attributes, group);
    pid_t member = -1;
    char *arguments[] = {const_cast<char *>("/bin/true"), nullptr};
    if (failed == 0)
        failed = posix_spawn(&member, arguments[0], &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(failed, 0) << std::strerror(failed);
    siginfo_t ended{};
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(member), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(getpgid(member), group);

    const auto start = std::chrono::steady_clock::now();
    program.EndGroup();
    const auto took = std::chrono::steady_clock::now() - start;
    // Waiting for the member would take the whole of the end's limit, 30 s.
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(GroupIsGone(group));
    EXPECT_EQ(getpgid(member), group) << "the member is still there, not reaped";
    int status = 0;
    EXPECT_EQ(waitpid(member, &status, 0), member);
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
