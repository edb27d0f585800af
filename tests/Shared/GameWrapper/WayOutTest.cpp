// The player's way out, whatever happens around the game: every signal that ends a program ends it
// in order with its preferences written; a closed log costs only its text; a display that goes away
// (with the quit alert up or not) or never answers ends it with one line naming it and status 1; and
// a game thread that does not end after a quit is named, its preferences are written from the copy
// the engine keeps, and the process ends with status 1. Each case runs the game program in a process
// group of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <atomic>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/Shared/GameWrapper/PlayerOfThisBuild.h"
#include "tests/Shared/GameWrapper/PlayerTestLimits.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WindowedSampleRoom.h"

// Last: the X headers define names (None, Bool, Status) that others use.
#ifdef PLAYER_X11
#include "tests/support/X11Windows.h"
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Marks that its frames run, then waits for ever on a script thread that yields: nothing ends it
// but the way out under test.
constexpr const char *kWaitingBoot = "local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
                                     "ThreadStart(function() while true do Yield() end end)\n";

// The sample's room and what a window needs (vertex programs, property sets), without its scripts,
// archive, movies and logo; the boot script and the quit alert's texts are the test's.
void MakeGame(const fs::path &data, const std::string &boot) {
    CopyWindowedSampleRoom(fs::path(SOURCE_FOLDER) / "sample", data, {"prefs.prop"});
    ScratchFolder::Write((data / "_boot.lua").string(), boot);
    ScratchFolder::Write((data / "Elements.strings").string(),
                         "\"quit_title\" = \"Leave the game on its way out?\";\n\"quit_message\" = \"Really?\";\n"
                         "\"quit_no\" = \"Play on\";\n\"quit_yes\" = \"Quit\";\n");
}

// When the file was last written; the clock's earliest time when it is absent.
fs::file_time_type WrittenAt(const fs::path &file) {
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(file, error);
    return error ? fs::file_time_type::min() : written;
}

size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A game on a fresh folder with a home of its own. `display` names the display it gets (empty:
// none, headless); extra variables and descriptors go to the program as given. Its stderr goes to a
// file the test reads at any time, unless a descriptor is given for it.
class Game {
public:
    Game(const std::string &boot, const std::string &display, std::vector<std::string> extra = {},
         std::vector<std::pair<int, int>> descriptors = {}, bool logo = false) {
        MakeGame(Data(), boot);
        // The sample's logo, which a windowed start plays before the boot script.
        if (logo)
            for (const char *name : {"pelLogo.ac", "pelLogo.tga", "pelLogo2.tga"})
                fs::copy_file(fs::path(SOURCE_FOLDER) / "sample" / name, Data() / name);
        Start(display, std::move(extra), std::move(descriptors));
    }

    // Plays the same folder again, with the boot script given, once the last run has ended.
    void Again(const std::string &boot) {
        ScratchFolder::Write((Data() / "_boot.lua").string(), boot);
        mProgram.reset();
        Start("", {}, {});
    }

    fs::path Data() const { return mScratch.Path() / "game"; }
    fs::path ErrorsFile() const { return mScratch.Path() / "errors.txt"; }
    fs::path Prefs() const { return Data() / "prefs.prop"; }
    StartedProgram &Program() { return *mProgram; }
    // Whether the boot script has run its first line (and the program still runs).
    bool Booted() {
        return WaitUntil([&] { return fs::exists(Data() / "booted.txt") || mProgram->Ended(); }, kHang) &&
               !mProgram->Ended();
    }
    // What the program wrote to stderr so far.
    std::string Errors() const { return ScratchFolder::Read(ErrorsFile().string()); }

private:
    void Start(const std::string &display, std::vector<std::string> extra, std::vector<std::pair<int, int>> descriptors) {
        const int errors = open(ErrorsFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        descriptors.insert(descriptors.begin(), {STDERR_FILENO, errors});
        const fs::path home = mScratch.Path() / "home";
        for (const char *folder : {"config", "data", "cache"})
            fs::create_directories(home / folder);
        StartedProgram::Options options;
        options.environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(), "WAYLAND_DISPLAY",
                               display.empty() ? std::string("DISPLAY") : "DISPLAY=" + display};
        options.environment.insert(options.environment.end(), extra.begin(), extra.end());
        if (!std::getenv("LSAN_OPTIONS"))
            options.environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + SOURCE_FOLDER +
                                          "/tools/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0");
        options.output = StartedProgram::Stream::kDiscard;
        options.descriptors = std::move(descriptors);
        std::vector<std::string> command = StartedProgram::ProgramOfThisBuild(PlayerOfThisBuild());
        command.push_back(Data().string());
        mProgram = std::make_unique<StartedProgram>(command, options);
        if (errors >= 0)
            close(errors);
    }

    ScratchFolder mScratch;
    std::unique_ptr<StartedProgram> mProgram;
};

#ifdef PLAYER_X11
// A virtual X server of the test's own, in a process group of its own: it ends when the test kills it.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        StartedProgram::Options options;
        options.output = StartedProgram::Stream::kDiscard;
        options.errors = StartedProgram::Stream::kDiscard;
        options.descriptors = {{3, ends[1]}};
        std::string program;
        for (const char *folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
            if (program.empty() && access((std::string(folder) + "Xvfb").c_str(), X_OK) == 0)
                program = std::string(folder) + "Xvfb";
        if (program.empty()) {
            close(ends[0]);
            close(ends[1]);
            return;
        }
        mServer = std::make_unique<StartedProgram>(
            std::vector<std::string>{program, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
            options);
        close(ends[1]);
        std::string number;
        const auto end = std::chrono::steady_clock::now() + kHang;
        char c = 0;
        while (mServer->Started() && std::chrono::steady_clock::now() < end) {
            pollfd waiting{ends[0], POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0)
                continue;
            if (read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ends[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            mName = ":" + number;
    }
    ~PrivateDisplay() { Kill(); }

    // ":N", or empty when no server started.
    const std::string &Name() const { return mName; }
    void Kill() {
        if (mServer)
            mServer->EndGroup();
    }

private:
    std::unique_ptr<StartedProgram> mServer;
    std::string mName;
};

// The booted game's window on the display, found as it is shown; with alertUp it is closed and
// the quit alert shown.
void ShowTheGame(::Display *display, ::Window root, Game &game, bool alertUp, ::Window &window) {
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    ASSERT_TRUE(game.Booted()) << game.Errors();
    window = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (window = X11Windows::FindWindow(display, root, "Sample Game", game.Program().Pid())) != 0; },
        kHang));
    if (alertUp) {
        X11Windows::SendClose(display, window);
        EXPECT_TRUE(WaitUntil([&] { return X11Windows::FindWindow(display, root, "Leave the game on its way out?") != 0; },
                              kHang))
            << "the quit alert is shown";
    }
}

// The game ends at once as one whose display went away does: status 1, its preferences written
// since prefsBefore, one ERROR, the one that begins as said, in order.
void ExpectEndedAsItsDisplayWentAway(Game &game, const std::string &said, fs::file_time_type prefsBefore) {
    const StartedProgram::End end = game.Program().Wait(kHang);
    const std::string errors = game.Errors();
    EXPECT_TRUE(end.inTime) << errors;
    EXPECT_EQ(end.status, 1) << errors;
    EXPECT_GT(WrittenAt(game.Prefs()), prefsBefore) << errors;
    // The room plays without the logo, which is named too.
    EXPECT_EQ(Count(errors, "ERROR [GameAppDelegate]"), 1u) << errors;
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
    EXPECT_EQ(errors.find("did not end within"), std::string::npos) << "ended in order\n" << errors;
    EXPECT_EQ(errors.find("Alert panel not shown"), std::string::npos) << errors;
}
#endif

} // namespace

// Every signal that ends a program ends a headless game as a confirmed quit does: its engine shuts
// down and writes the preferences, with status 0 and no error.
TEST(WayOut, EachEndingSignalEndsTheGameInOrderWithItsPreferencesWritten) {
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Game game(kWaitingBoot, "");
        ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
        ASSERT_TRUE(game.Booted()) << game.Errors();
        const fs::file_time_type prefsBefore = WrittenAt(game.Prefs());
        std::this_thread::sleep_for(50ms);
        kill(game.Program().Pid(), signal);
        const StartedProgram::End end = game.Program().Wait(kHang);
        const std::string errors = game.Errors();
        EXPECT_TRUE(end.inTime) << errors;
        EXPECT_EQ(end.status, 0) << errors;
        EXPECT_GT(WrittenAt(game.Prefs()), prefsBefore) << errors;
        EXPECT_EQ(errors.find("ERROR"), std::string::npos) << errors;
    }
}

// Its stderr read by a reader that goes away (`PlayerI1 game 2>&1 | head -c 300`): the lines written
// after that are lost, and nothing else; the script's later file is written and the run ends as it
// would have.
TEST(WayOut, AClosedLogCostsOnlyItsTextAndTheGameGoesOn) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Game game("for i = 1, 100 do io.stderr:write('a line for a log nobody reads to its end ', i, '\\n') end\n"
              "ThreadStart(function()\n"
              "  for frame = 1, 30 do io.stderr:write('still here ', frame, '\\n') Yield() end\n"
              "  local f = io.open('after.txt', 'w') f:write('saved') f:close()\n"
              "end)\n",
              "", {}, {{STDERR_FILENO, ends[1]}});
    close(ends[1]);
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    char head[300];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t part = read(ends[0], head + got, sizeof head - got);
        if (part <= 0)
            break;
        got += static_cast<size_t>(part);
    }
    close(ends[0]);
    EXPECT_EQ(got, sizeof head);
    const StartedProgram::End end = game.Program().Wait(kHang);
    EXPECT_TRUE(end.inTime);
    EXPECT_EQ(end.status, 0) << "a write to the closed pipe does not end the game";
    EXPECT_EQ(ScratchFolder::Read((game.Data() / "after.txt").string()), "saved");
    EXPECT_TRUE(fs::exists(game.Prefs()));
}

// A file-size limit lower than the log will grow (`ulimit -f 8`): the writes past it fail as on a
// full disk, losing only their text; the game goes on, its script's later file is written and the
// run ends as it would have. The signal such a write raises used to end the game.
TEST(WayOut, AFileSizeLimitCostsTheLogItsTextAndTheGameGoesOn) {
    constexpr rlim_t kLimit = 8192;
    Game game("ThreadStart(function()\n"
              "  while true do local go = io.open('go.txt') if go then go:close() break end Yield() end\n"
              "  for i = 1, 400 do io.stderr:write('a line for a log past the file-size limit ', i, '\\n') end\n"
              "  local f = io.open('after.txt', 'w') f:write('saved') f:close()\n"
              "end)\n",
              "");
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    rlimit limit{};
    ASSERT_EQ(prlimit(game.Program().Pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = kLimit;
    ASSERT_EQ(prlimit(game.Program().Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    ScratchFolder::Write((game.Data() / "go.txt").string(), "go");
    const StartedProgram::End end = game.Program().Wait(kHang);
    const std::string errors = game.Errors();
    EXPECT_TRUE(end.inTime);
    EXPECT_EQ(end.status, 0) << "the write past the limit does not end the game\n" << errors.substr(0, 2000);
    EXPECT_GE(errors.size(), kLimit / 2) << "the log was written up to the limit";
    EXPECT_LE(errors.size(), kLimit);
    EXPECT_EQ(ScratchFolder::Read((game.Data() / "after.txt").string()), "saved");
    EXPECT_TRUE(fs::exists(game.Prefs()));
}

// A display named but not there is no headless run: one ERROR names it and says how to play
// without a window, and the game ends at once with status 1.
TEST(WayOut, ADisplayThatDoesNotAnswerIsNamedAndEndsTheGame) {
    // A display number no server of this machine takes.
    int number = 987;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    Game game(kWaitingBoot, display);
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    const auto start = std::chrono::steady_clock::now();
    const StartedProgram::End end = game.Program().Wait(kHang);
    const std::string errors = game.Errors();
    EXPECT_TRUE(end.inTime) << errors;
    EXPECT_EQ(end.status, 1) << errors;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s * kSlowdown) << "within seconds";
    EXPECT_EQ(Count(errors, "ERROR"), 1u) << errors;
    EXPECT_NE(errors.find("The display \"" + display + "\" (DISPLAY) does not answer"), std::string::npos) << errors;
    EXPECT_NE(errors.find("with neither DISPLAY nor WAYLAND_DISPLAY set"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(game.Data() / "booted.txt")) << "nothing ran";
}

// The X server under a windowed game ends, while it plays and while its quit alert is up: the game
// ends at once with its preferences written (from the copy the engine keeps), one ERROR naming the
// display and status 1, and leaves no process of its own or of the alert's behind. It used to abort
// (status 134), or, with the alert up, never to end.
TEST(WayOut, ADisplayThatGoesAwayEndsTheGameInOrderWithStatusOne) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    using namespace X11Windows;
    for (const bool alertUp : {false, true}) {
        SCOPED_TRACE(alertUp ? "the quit alert up" : "playing");
        PrivateDisplay server;
        if (server.Name().empty())
            GTEST_SKIP() << "no Xvfb to start";
        XSetErrorHandler(&IgnoreXError);
        ::Display *display = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(display, nullptr);
        Game game(kWaitingBoot, server.Name());
        ::Window window = 0;
        ASSERT_NO_FATAL_FAILURE(ShowTheGame(display, DefaultRootWindow(display), game, alertUp, window));
        // This connection breaks too: it is left as it is, never used again.
        const fs::file_time_type prefsBefore = WrittenAt(game.Prefs());
        std::this_thread::sleep_for(50ms);
        server.Kill();
        ExpectEndedAsItsDisplayWentAway(game, "ERROR [GameAppDelegate] The display \"" + server.Name() + "\" went away",
                                        prefsBefore);
    }
#endif
}

// A game thread that cannot end after a quit (its script waits in a read that never returns): past
// the bound one ERROR names the script's file and line where the guard last saw it run, the
// preferences are written from the engine's kept copy, and the process ends with status 1.
TEST(WayOut, AGameThreadThatDoesNotEndAfterAQuitIsNamedAndTheProcessEnds) {
    int input[2] = {-1, -1};
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    // Line 2 runs past the warning limit (the guard notes where), then line 4 waits on the input.
    Game game("local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
              "local t = os.clock() while os.clock() - t < 1.5 do end\n"
              "f = io.open('reading.txt', 'w') f:close()\n"
              "io.read()\n",
              "",
              {"QUORVANE_SCRIPT_WARN_SECONDS=0.5", "QUORVANE_QUIT_SECONDS=" + std::to_string(2 * kSlowdown)},
              {{STDIN_FILENO, input[0]}});
    close(input[0]);
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    ASSERT_TRUE(game.Booted()) << game.Errors();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return fs::exists(game.Data() / "reading.txt") || game.Program().Ended();
        },
        kHang))
        << game.Errors();
    ASSERT_NE(game.Errors().find("WARNING [Script] _boot.lua:2"), std::string::npos) << game.Errors();
    std::this_thread::sleep_for(200ms);
    const fs::file_time_type prefsBefore = WrittenAt(game.Prefs());
    const auto signalled = std::chrono::steady_clock::now();
    kill(game.Program().Pid(), SIGTERM);
    const StartedProgram::End end = game.Program().Wait(kHang);
    close(input[1]);
    const std::string errors = game.Errors();
    EXPECT_TRUE(end.inTime) << errors;
    EXPECT_EQ(end.status, 1) << errors;
    EXPECT_GE(std::chrono::steady_clock::now() - signalled, 2s * kSlowdown) << "not before the bound";
    EXPECT_EQ(Count(errors, "ERROR"), 1u) << errors;
    EXPECT_NE(errors.find("ERROR [GameAppDelegate] The game did not end within " + std::to_string(2 * kSlowdown) +
                          " s after it was asked to; its script was last seen running at _boot.lua:2. The preferences "
                          "are written to "),
              std::string::npos)
        << errors;
    EXPECT_GT(WrittenAt(game.Prefs()), prefsBefore) << errors;
    // What was written reads back as the engine's preferences.
    game.Again("print('again')\n");
    const StartedProgram::End again = game.Program().Wait(kHang);
    EXPECT_TRUE(again.inTime);
    EXPECT_EQ(again.status, 0) << game.Errors();
    EXPECT_EQ(game.Errors().find("damaged"), std::string::npos) << game.Errors();
    EXPECT_FALSE(fs::exists(game.Data() / "prefs.prop.bad"));
}

namespace {

// A script thread that, once frames run, waits in a read of its input that returns only when the
// test closes the pipe's other end: a call of C that the guard cannot end.
constexpr const char *kReadingBoot = "local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
                                     "ThreadStart(function()\n"
                                     "  Yield()\n"
                                     "  f = io.open('reading.txt', 'w') f:close()\n"
                                     "  io.read()\n"
                                     "  while true do Yield() end\n"
                                     "end)\n";

// A game of kReadingBoot whose script waits in its read, its input's writing end held here.
struct ReadingGame {
    ReadingGame(const std::string &display, std::vector<std::string> extra) : input(MakeInput()) {
        game = std::make_unique<Game>(kReadingBoot, display, std::move(extra),
                                      std::vector<std::pair<int, int>>{{STDIN_FILENO, input.first}});
        close(input.first);
    }
    ~ReadingGame() { Release(); }
    // Whether the script waits in its read now.
    bool Reading() {
        return WaitUntil([&] { return fs::exists(game->Data() / "reading.txt") || game->Program().Ended(); }, kHang) &&
               !game->Program().Ended();
    }
    // The read returns.
    void Release() {
        if (input.second >= 0)
            close(input.second);
        input.second = -1;
    }
    static std::pair<int, int> MakeInput() {
        int ends[2] = {-1, -1};
        return pipe2(ends, O_CLOEXEC) == 0 ? std::pair<int, int>{ends[0], ends[1]} : std::pair<int, int>{-1, -1};
    }

    std::pair<int, int> input;
    std::unique_ptr<Game> game;
};

} // namespace

// The close while the game thread waits in a call of C that does not return: the quit alert shows
// all the same, while the call still waits. Its Quit, or a termination signal, ends the game: in
// order (status 0, the preferences written by the engine's shutdown) once the call returns within
// the bound, else by the last resort (one ERROR, the kept preferences, status 1).
TEST(WayOut, TheCloseBringsTheQuitAlertWhileTheGameThreadIsInALongCall) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    using namespace X11Windows;
    const struct {
        const char *name;
        bool bySignal;  // SIGTERM with the alert up, else its Quit
        bool returns;   // the call returns after the answer
    } cases[] = {
        {"Quit, then the call returns", false, true},
        {"a termination signal, then the call returns", true, true},
        {"Quit, and the call never returns", false, false},
    };
    PrivateDisplay server;
    if (server.Name().empty())
        GTEST_SKIP() << "no Xvfb to start";
    XSetErrorHandler(&IgnoreXError);
    const std::unique_ptr<::Display, int (*)(::Display *)> connection(XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
    ::Display *display = connection.get();
    ASSERT_NE(display, nullptr);
    const ::Window root = DefaultRootWindow(display);
    const std::string bound = std::to_string(2 * kSlowdown);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadingGame reading(server.Name(), {"QUORVANE_QUIT_SECONDS=" + (c.returns ? std::to_string(kHang.count()) : bound)});
        Game &game = *reading.game;
        ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
        ASSERT_TRUE(reading.Reading()) << game.Errors();
        ::Window window = 0;
        ASSERT_TRUE(WaitUntil([&] { return (window = FindWindow(display, root, "Sample Game", game.Program().Pid())) != 0; },
                              kHang));
        const auto closed = std::chrono::steady_clock::now();
        SendClose(display, window);
        ::Window alert = 0;
        EXPECT_TRUE(WaitUntil([&] { return (alert = FindWindow(display, root, "Leave the game on its way out?")) != 0; }, kHang))
            << "the quit alert is shown while the call waits";
        ASSERT_NE(alert, 0u) << game.Errors();
        // The margin, in the XML report: seconds from the close to the alert.
        RecordProperty(std::string("alert") + (c.bySignal ? "BeforeSignal" : c.returns ? "BeforeQuit" : "BeforeLastResort"),
                       std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count()));
        const fs::file_time_type prefsBefore = WrittenAt(game.Prefs());
        std::this_thread::sleep_for(50ms);
        if (c.bySignal)
            kill(game.Program().Pid(), SIGTERM);
        else
            ASSERT_TRUE(ClickTheLastButton(display, alert, kHang)) << "a click on Quit answers the alert";
        if (c.returns) {
            std::this_thread::sleep_for(200ms);
            reading.Release();
        }
        const StartedProgram::End end = game.Program().Wait(kHang);
        const std::string errors = game.Errors();
        EXPECT_TRUE(end.inTime) << errors;
        EXPECT_GT(WrittenAt(game.Prefs()), prefsBefore) << errors;
        // The room plays without the logo, which is named too.
        if (c.returns) {
            EXPECT_EQ(end.status, 0) << errors;
            EXPECT_EQ(errors.find("ERROR [GameAppDelegate]"), std::string::npos) << errors;
        } else {
            EXPECT_EQ(end.status, 1) << errors;
            EXPECT_EQ(Count(errors, "ERROR [GameAppDelegate]"), 1u) << errors;
            EXPECT_NE(errors.find("ERROR [GameAppDelegate] The game did not end within " + bound + " s"), std::string::npos)
                << errors;
        }
        EXPECT_EQ(errors.find("Alert panel not shown"), std::string::npos) << errors;
    }
#endif
}

// A headless run whose script waits in a call of C past the end limit: the guard's timer ends the
// run while the call still waits, with one ERROR. The run then ends in order once the call returns
// within the bound (status 1, the preferences written), else by the last resort.
TEST(WayOut, TheHeadlessEndLimitEndsARunWhoseScriptIsInALongCall) {
    for (const bool returns : {true, false}) {
        SCOPED_TRACE(returns ? "the call returns" : "the call never returns");
        const std::string bound = std::to_string(2 * kSlowdown);
        ReadingGame reading("", {"QUORVANE_SCRIPT_END_SECONDS=1",
                                 "QUORVANE_QUIT_SECONDS=" + (returns ? std::to_string(kHang.count()) : bound)});
        Game &game = *reading.game;
        ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
        ASSERT_TRUE(reading.Reading()) << game.Errors();
        const char *kEnded = "ERROR [Script] A script ran 1 s without yielding, in a call that has not returned; it is "
                             "ended, and the run with it";
        EXPECT_TRUE(WaitUntil([&] { return game.Errors().find(kEnded) != std::string::npos || game.Program().Ended(); },
                              kHang))
            << game.Errors();
        EXPECT_FALSE(game.Program().Ended()) << "named while the call waits\n" << game.Errors();
        if (returns)
            reading.Release();
        const StartedProgram::End end = game.Program().Wait(kHang);
        const std::string errors = game.Errors();
        EXPECT_TRUE(end.inTime) << errors;
        EXPECT_EQ(end.status, 1) << errors;
        EXPECT_EQ(Count(errors, kEnded), 1u) << errors;
        EXPECT_EQ(errors.find("did not end within") == std::string::npos, returns) << errors;
        EXPECT_TRUE(fs::exists(game.Prefs())) << errors;
    }
}

#ifdef PLAYER_X11
namespace {

// Two threads that keep two processor cores busy while they live, and the game processes given to
// run on those cores only: a loaded machine's two cores. Without two cores to use, nothing is pinned.
class TwoBusyCores {
public:
    TwoBusyCores() {
        cpu_set_t own;
        CPU_ZERO(&own);
        if (sched_getaffinity(0, sizeof own, &own) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&mCores) < 2; ++cpu)
            if (CPU_ISSET(cpu, &own))
                CPU_SET(cpu, &mCores);
        if (CPU_COUNT(&mCores) < 2)
            return;
        for (int cpu = 0, started = 0; cpu < CPU_SETSIZE && started < 2; ++cpu) {
            if (!CPU_ISSET(cpu, &mCores))
                continue;
            ++started;
            mLoops.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!mStop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~TwoBusyCores() {
        mStop = true;
        for (std::thread &loop : mLoops)
            loop.join();
    }
    void Pin(pid_t pid) const {
        if (CPU_COUNT(&mCores) == 2)
            sched_setaffinity(pid, sizeof mCores, &mCores);
    }

private:
    cpu_set_t mCores{};
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mLoops;
};

} // namespace
#endif

// The X server killed at twenty points of a windowed game's first five seconds on two busy cores:
// before the window, while the device is made, during the logo and in play. Each time the game ends
// at once with status 1, one ERROR naming the display, and no crash; the preferences it had read are
// written from the copy the engine keeps. It used to crash at some points (two threads in the GL
// driver over the broken connection) and at others to wait for the quit's bound.
TEST(WayOut, TheDisplayKilledAtAnyPointOfTheStartEndsTheGameWithStatusOne) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    // Under the emulator the runs of the other programs already take the machine's cores: fewer
    // points, without the loops (which would take two cores for the whole test). Its start, to the
    // boot script, takes about five seconds there, so ten seconds hold every stage of it and some play;
    // each second more is a second of the emulated game drawing.
#ifdef PLAYER_EMULATOR
    constexpr int kPoints = 5;
    constexpr std::chrono::milliseconds kStretch(10000);
    const std::optional<TwoBusyCores> busy;
#else
    constexpr int kPoints = 20;
    constexpr std::chrono::milliseconds kStretch(5000);
    const std::optional<TwoBusyCores> busy(std::in_place);
#endif
    for (int point = 0; point < kPoints; ++point) {
        const auto after = kStretch / kPoints * point;
        SCOPED_TRACE("killed after " + std::to_string(after.count()) + " ms");
        PrivateDisplay server;
        if (server.Name().empty())
            GTEST_SKIP() << "no Xvfb to start";
        // A game that waited for the quit's bound would be caught as hung.
        Game game(kWaitingBoot, server.Name(), {"QUORVANE_QUIT_SECONDS=" + std::to_string(10 * kHang.count())}, {}, true);
        ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
        if (busy)
            busy->Pin(game.Program().Pid());
        std::this_thread::sleep_for(after);
        server.Kill();
        const StartedProgram::End end = game.Program().Wait(kHang);
        const std::string errors = game.Errors();
        EXPECT_TRUE(end.inTime) << errors;
        EXPECT_EQ(end.status, 1) << errors;
        EXPECT_TRUE(errors.find("ERROR [GameAppDelegate] The display \"" + server.Name() + "\"") != std::string::npos)
            << errors;
        for (const char *never : {"AddressSanitizer", "runtime error", "did not end within", "could not be written"})
            EXPECT_EQ(errors.find(never), std::string::npos) << errors;
    }
#endif
}

// The game's window taken from outside while it plays, while its quit alert is up and while its game
// thread waits in a call of C (nothing draws): its client killed by the window (as `xdotool
// windowkill` does), or the window itself destroyed by another client. Each time the game ends at
// once as when its display goes away, with status 1, one ERROR saying why and its preferences
// written, and the alert goes with it. With the alert up a killed client used to live on without a
// window, saying nothing; a destroyed window ended a playing game without its preferences and left
// one with the alert up running.
TEST(WayOut, TheGameWindowTakenFromOutsideEndsTheGame) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    using namespace X11Windows;
    PrivateDisplay server;
    if (server.Name().empty())
        GTEST_SKIP() << "no Xvfb to start";
    XSetErrorHandler(&IgnoreXError);
    const std::unique_ptr<::Display, int (*)(::Display *)> connection(XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
    ::Display *display = connection.get();
    ASSERT_NE(display, nullptr);
    const ::Window root = DefaultRootWindow(display);
    const std::string wentAway = "ERROR [GameAppDelegate] The display \"" + server.Name() + "\" went away";
    const std::string destroyed =
        "ERROR [GameAppDelegate] The game's window on the display \"" + server.Name() + "\" was destroyed from outside";
    const struct {
        const char *name;
        int (*take)(::Display *, ::Window);
        const std::string &said;
    } ways[] = {{"its client killed", &XKillClient, wentAway}, {"the window destroyed", &XDestroyWindow, destroyed}};
    enum class State { kPlaying, kAlertUp, kInALongCall };
    const std::vector<std::string> bound = {"QUORVANE_QUIT_SECONDS=" + std::to_string(10 * kHang.count())};
    for (const auto &way : ways) {
        for (const State state : {State::kPlaying, State::kAlertUp, State::kInALongCall}) {
            SCOPED_TRACE(std::string(way.name) + (state == State::kPlaying   ? ", playing"
                                                  : state == State::kAlertUp ? ", the quit alert up"
                                                                             : ", the game thread in a long call"));
            std::unique_ptr<ReadingGame> reading;
            std::unique_ptr<Game> playing;
            if (state == State::kInALongCall)
                reading = std::make_unique<ReadingGame>(server.Name(), bound);
            else
                playing = std::make_unique<Game>(kWaitingBoot, server.Name(), bound);
            Game &game = reading ? *reading->game : *playing;
            if (reading) {
                ASSERT_TRUE(reading->Reading()) << game.Errors();
            }
            ::Window window = 0;
            ASSERT_NO_FATAL_FAILURE(ShowTheGame(display, root, game, state == State::kAlertUp, window));
            const fs::file_time_type prefsBefore = WrittenAt(game.Prefs());
            std::this_thread::sleep_for(50ms);
            way.take(display, window);
            XSync(display, False);
            ExpectEndedAsItsDisplayWentAway(game, way.said, prefsBefore);
            // Nothing of the game is left on the display: the alert went with it.
            EXPECT_TRUE(WaitUntil([&] { return FindWindow(display, root, "Leave the game on its way out?") == 0; }, kHang));
        }
    }
#endif
}
