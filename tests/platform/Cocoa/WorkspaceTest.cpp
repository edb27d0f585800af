#include "platform/Cocoa/Workspace.h"

#include <gtest/gtest.h>

#include "tests/support/StartedProgram.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// This build's opener program, in Contents/MacOS beside the test program.
std::string BuildsOpenerProgram() {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    return (self.parent_path() / "Contents" / "MacOS" / fs::path(Cocoa::Workspace::OpenerProgram()).filename()).string();
}

// Starts the build's opener program with the bounds for the test's openers, and ends it after.
class OpenerProgramFor {
public:
    OpenerProgramFor(double secondsApart = -1, int mostRunning = -1) {
        Cocoa::Workspace::SetOpenerProgramForTests(BuildsOpenerProgram(), secondsApart, mostRunning);
    }
    ~OpenerProgramFor() { Cocoa::Workspace::SetOpenerProgramForTests({}); }
};

} // namespace

TEST(Workspace, OnlyWellFormedUrlsAreAccepted) {
    struct Case {
        const char *url;
        bool valid;
    };
    const Case cases[] = {
        {"http://example.com/a?b=1&c=%2F#top", true},
        {"https://example.com/a;b$(id)'x'", true},
        {"mailto:someone@example.com", true},
        {"http://example.com/a b", false},
        {"http://example.com/\n", false},
        {"http://example.com/%2", false},
        {"http://example.com/%zz", false},
        {"http://example.com/\"quoted\"", false},
        {"http://example.com/<tag>", false},
        {"http://ex\xc3\xa4mple.com", false},
        {"-option", false},
        {"example.com", false},
        {":no-scheme", false},
        {"1http://x", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cocoa::Workspace::IsValidURL(c.url), c.valid) << c.url;
}

// The opener is started from PATH with the URL as its one argument, never through a shell, in a
// process group of its own and with no signal blocked, whatever the caller blocks, and with the
// environment its program had when it started: nothing set later reaches it.
TEST(Workspace, TheOpenerGetsTheUrlAsOneArgument) {
    const OpenerProgramFor program;
    const fs::path folder = fs::temp_directory_path() / ("workspace_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "xdg-open";
    const fs::path out = folder / "args";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\n"
                          << "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo own-group >> '" << out.string()
                          << ".tmp'\nblocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)\n"
                          << "[ $((0x${blocked#????????} & 0x4002)) = 0 ] && echo signals-unblocked >> '" << out.string()
                          << ".tmp'\necho \"${WORKSPACE_TEST_LATER:-unset}\" >> '" << out.string()
                          << ".tmp'\nmv '" << out.string()
                          << ".tmp' '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const char *oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);

    EXPECT_FALSE(Cocoa::Workspace::OpenURL("http://example.com/a b"));
    EXPECT_EQ(Cocoa::Workspace::LastOutcome(), Cocoa::Workspace::Outcome::kInvalid);
    ASSERT_TRUE(Cocoa::Workspace::StartOpener());
    setenv("WORKSPACE_TEST_LATER", "set", 1);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const bool opened = Cocoa::Workspace::OpenURL("http://example.com/a;b&c=$(id)'q'");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    unsetenv("WORKSPACE_TEST_LATER");
    ASSERT_TRUE(opened);
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::stringstream args;
    args << std::ifstream(out).rdbuf();
    EXPECT_EQ(args.str(), "1\nhttp://example.com/a;b&c=$(id)'q'\nown-group\nsignals-unblocked\nunset\n");

    // Nothing to start: not handed over.
    setenv("PATH", (folder / "empty").string().c_str(), 1);
    EXPECT_FALSE(Cocoa::Workspace::OpenURL("http://example.com"));
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(folder);
}

// At most one opener starts in a given time, and at most a given number run at once (an opener that
// waits for its browser counts until it ends); a URL past either bound is refused, and says which.
TEST(Workspace, OpenersStartWithinTheirBounds) {
    const fs::path folder = fs::temp_directory_path() / ("workspace_bounds_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path release = folder / "release";
    // Each waits until released, or until the test's folder is gone.
    std::ofstream(folder / "xdg-open") << "#!/bin/sh\nwhile [ ! -e '" << release.string() << "' ] && [ -d '"
                                       << folder.string() << "' ]; do sleep 0.05; done\n";
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    const char *oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
    using Outcome = Cocoa::Workspace::Outcome;
    {
        // An hour apart: the second comes too soon however slow the machine.
        const OpenerProgramFor program(3600, 4);
        EXPECT_EQ(Cocoa::Workspace::Open("http://example.com/1"), Outcome::kOpened);
        EXPECT_EQ(Cocoa::Workspace::Open("http://example.com/2"), Outcome::kTooSoon);
        EXPECT_FALSE(Cocoa::Workspace::OpenURL("http://example.com/3"));
        EXPECT_EQ(Cocoa::Workspace::LastOutcome(), Outcome::kTooSoon);
    }
    {
        const OpenerProgramFor program(0, 2);
        EXPECT_EQ(Cocoa::Workspace::Open("http://example.com/1"), Outcome::kOpened);
        EXPECT_EQ(Cocoa::Workspace::Open("http://example.com/2"), Outcome::kOpened);
        EXPECT_EQ(Cocoa::Workspace::Open("http://example.com/3"), Outcome::kTooMany);
        // Once the running ones ended, openers start again.
        std::ofstream(release) << "";
        Outcome outcome = Outcome::kTooMany;
        for (int i = 0; i < 3000 && outcome == Outcome::kTooMany; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            outcome = Cocoa::Workspace::Open("http://example.com/4");
        }
        EXPECT_EQ(outcome, Outcome::kOpened);
    }
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(folder);
}

// The opener's program ends at the end of its input, as when the game that started it ended.
TEST(Workspace, TheOpenerProgramEndsWithItsInput) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    StartedProgram::Options options;
    options.descriptors = {{0, ends[0]}};
    std::vector<std::string> command = StartedProgram::ProgramOfThisBuild(BuildsOpenerProgram());
    command.push_back("/bin/true");
    StartedProgram program(command, options);
    close(ends[0]);
    ASSERT_TRUE(program.Started()) << program.Error();
    close(ends[1]);
    const StartedProgram::End end = program.Wait(std::chrono::minutes(2));
    EXPECT_TRUE(end.inTime);
    EXPECT_EQ(end.status, 0);
}
