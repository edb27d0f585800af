// Death tests run in a fresh copy of the test program started with exec
// (tests/support/DeathTestsByExec.cpp), never in a bare fork of this threaded process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/support/StartedProgram.h"

namespace {

// This process's id as the program started: a fork's copy keeps its parent's.
const pid_t kDeathTestProgramStartedAs = getpid();

// 0 in a copy that started anew, whose own environment (under an emulator, the emulator's) holds none
// of the variables the emulator's options set for the emulated program; 1 in a fork's copy; 2 when
// the emulator was handed them.
int HowTheDeathTestStarted() {
    if (getpid() != kDeathTestProgramStartedAs)
        return 1;
    std::ifstream in("/proc/self/environ", std::ios::binary);
    const std::string environment = '\0' + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (const std::string &name : StartedProgram::EmulatorSettings())
        if (environment.find('\0' + name + '=') != std::string::npos)
            return 2;
    return 0;
}

TEST(DeathTestsByExec, ADeathTestRunsInACopyOfTheProgramStartedAnew) {
    EXPECT_EQ(GTEST_FLAG_GET(death_test_style), "threadsafe");
    EXPECT_EXIT(std::_Exit(HowTheDeathTestStarted()), ::testing::ExitedWithCode(0), "");
}

} // namespace
