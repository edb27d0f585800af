#include "platform/Cocoa/Workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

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
// process group of its own and with no signal blocked, whatever the caller blocks.
TEST(Workspace, TheOpenerGetsTheUrlAsOneArgument) {
    const fs::path folder = fs::temp_directory_path() / ("workspace_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "xdg-open";
    const fs::path out = folder / "args";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\n"
                          << "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo own-group >> '" << out.string()
                          << ".tmp'\nblocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)\n"
                          << "[ $((0x${blocked#????????} & 0x4002)) = 0 ] && echo signals-unblocked >> '" << out.string()
                          << ".tmp'\nmv '" << out.string()
                          << ".tmp' '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const char *oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);

    EXPECT_FALSE(Cocoa::Workspace::OpenURL("http://example.com/a b"));
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const bool opened = Cocoa::Workspace::OpenURL("http://example.com/a;b&c=$(id)'q'");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(opened);
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::stringstream args;
    args << std::ifstream(out).rdbuf();
    EXPECT_EQ(args.str(), "1\nhttp://example.com/a;b&c=$(id)'q'\nown-group\nsignals-unblocked\n");

    // Nothing to start: not handed over.
    setenv("PATH", (folder / "empty").string().c_str(), 1);
    EXPECT_FALSE(Cocoa::Workspace::OpenURL("http://example.com"));
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(folder);
}
