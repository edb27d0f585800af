#pragma once
// Runs the calling test again in a copy of this program (started with exec, in a group of its own),
// which draws a write boundary the process can never undo: the test program itself stays as it
// was. The test's body asks Folder() which side it runs on: null in the test program, which then
// prepares the folder, calls Run and checks what the copy left; the folder's path in the copy, which
// restricts itself and does the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"

class RestrictedCopy {
public:
    // The folder the test program handed its copy; null outside a copy.
    static const char *Folder() { return std::getenv(kMarker); }

    // Runs the current test in the copy with the folder and reports the copy's failures as the
    // test's; true when the copy passed.
    static bool Run(const std::string &folder) {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::vector<std::string> command = StartedProgram::ThisProgram();
        command.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
        StartedProgram::Options options;
        options.environment = {std::string(kMarker) + "=" + folder};
        options.output = StartedProgram::Stream::kCapture;
        options.errors = StartedProgram::Stream::kCapture;
        StartedProgram copy(command, options);
        // Only a hang: the copy's work takes well under a second.
        const StartedProgram::End end = copy.Wait(std::chrono::minutes(5));
        // A filter that matched nothing would pass having run nothing.
        const bool passed = end.inTime && end.status == 0 && copy.Output().find("[  PASSED  ] 1 test.") != std::string::npos;
        EXPECT_TRUE(passed) << "the restricted copy ended with " << end.status << ":\n" << copy.Output();
        return passed;
    }

private:
    static constexpr const char *kMarker = "TEST_RESTRICTED_COPY_FOLDER";
};
