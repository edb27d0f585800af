// Linked into every test program: its death tests run in a fresh copy of the program, started with
// exec, which runs only that death test ("threadsafe" style), never in a bare fork of the threaded
// program (the default style), where a lock that another thread held at the fork (the allocator's,
// Xlib's, Mesa's, OpenAL Soft's) stays held for ever. The copy is started with the command that
// starts this program again: under a user-mode emulator, the emulator and its options first (the
// machine has no handler that would run the program's own file), then the program, then this run's
// arguments. The variables that the emulator's options set for the emulated program leave this
// process's environment while the tests run: the copy inherits it, and the emulator, a program of
// the machine's own, must not be handed the emulated program's libraries; its options set them again
// for the copy.
#include "tests/support/StartedProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

class DeathTestsByExecEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        std::vector<std::string> command = StartedProgram::ThisProgram();
        const std::vector<std::string> arguments = ::testing::internal::GetArgvs();
        if (!command.empty() && !command.back().empty() && !arguments.empty()) {
            command.insert(command.end(), arguments.begin() + 1, arguments.end());
            ::testing::internal::SetInjectableArgvs(command);
        }
        for (const std::string &name : StartedProgram::EmulatorSettings())
            if (const char *value = std::getenv(name.c_str())) {
                mEmulatedSettings.emplace_back(name, value);
                unsetenv(name.c_str());
            }
    }
    void TearDown() override {
        for (const auto &[name, value] : mEmulatedSettings)
            setenv(name.c_str(), value.c_str(), 1);
        mEmulatedSettings.clear();
        ::testing::internal::ClearInjectableArgvs();
    }

private:
    std::vector<std::pair<std::string, std::string>> mEmulatedSettings;
};

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment *const kDeathTestsByExec =
    ::testing::AddGlobalTestEnvironment(new DeathTestsByExecEnvironment);

} // namespace
