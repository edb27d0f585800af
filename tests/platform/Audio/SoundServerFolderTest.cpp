#include "platform/Audio/SoundServerFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/ScratchFolder.h"

// The client's runtime files are pointed at the given folder only where nothing names a place for
// them: neither variable, nor a link in the client's folder to a runtime folder of the user's (a
// server's). The folder is made for the owner alone; one that is not such a folder is not named.
TEST(SoundServerFolder, RuntimeFilesGoToTheFolderGivenOnlyWhereNothingNamesAPlace) {
    enum Before { kNothing, kPulsePath, kXdgRuntime, kLinkToOwnFolder, kLinkToMissingFolder, kFileInPlace };
    const struct {
        const char *name;
        Before before;
        bool pointed; // PULSE_RUNTIME_PATH names the folder given afterwards
    } cases[] = {
        {"nothing names a place", kNothing, true},
        {"PULSE_RUNTIME_PATH names one", kPulsePath, false},
        {"XDG_RUNTIME_DIR names one", kXdgRuntime, false},
        {"the client's folder links to a runtime folder", kLinkToOwnFolder, false},
        {"the client's folder links to one gone (after a restart)", kLinkToMissingFolder, true},
        {"a file lies where the folder would be", kFileInPlace, false},
    };
    const EnvironmentGuard environment{"PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder scratch;
        const std::string config = (scratch.Path() / "config").string();
        const std::string folder = (scratch.Path() / "config/Quorvane/pulse-runtime").string();
        const std::string named = (scratch.Path() / "named").string();
        unsetenv("PULSE_RUNTIME_PATH");
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::create_directories(scratch.Path() / "config/pulse");
        if (c.before == kPulsePath)
            setenv("PULSE_RUNTIME_PATH", named.c_str(), 1);
        if (c.before == kXdgRuntime)
            setenv("XDG_RUNTIME_DIR", named.c_str(), 1);
        if (c.before == kLinkToOwnFolder || c.before == kLinkToMissingFolder) {
            const std::string server = (scratch.Path() / "pulse-server").string();
            if (c.before == kLinkToOwnFolder) {
                ASSERT_EQ(::mkdir(server.c_str(), 0700), 0);
            }
            ASSERT_EQ(::symlink(server.c_str(), (config + "/pulse/0123abcd-runtime").c_str()), 0);
        }
        if (c.before == kFileInPlace)
            ScratchFolder::Write("config/Quorvane/pulse-runtime", "");

        SoundServerFolder::KeepRuntimeFilesIn(config, folder);
        const char *path = std::getenv("PULSE_RUNTIME_PATH");
        if (c.pointed) {
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path, folder);
            struct stat status;
            ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0700u);
        } else {
            EXPECT_EQ(path ? std::string(path) : std::string(), c.before == kPulsePath ? named : std::string());
            EXPECT_EQ(std::filesystem::is_directory(folder), false);
        }
        EXPECT_FALSE(std::filesystem::exists(named)) << "a place the environment names is the library's to make";
    }
}
