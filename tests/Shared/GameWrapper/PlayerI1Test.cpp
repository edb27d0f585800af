// The game program as a whole: started on a data folder whose boot script leaves a mark, it runs its
// frames and ends cleanly, headless by itself and on a display when its window is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <utility>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/Landlock/WriteBoundary.h"
#include "tests/Shared/GameWrapper/PlayerOfThisBuild.h"
#include "tests/support/ScratchFolder.h"
#include "tests/Shared/GameWrapper/PlayerTestLimits.h"
#include "tests/support/ProcessTable.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WaveCapture.h"
#include "tools/movie/MovieContent.h"

// Last: the X headers define names (None, Bool, Status) that others use.
#ifdef PLAYER_X11
#include "tests/support/X11Windows.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char *kBootScript = "local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n";
// A windowed game goes on only while something can still happen: a thread that yields for ever keeps
// the window up for the test to close.
constexpr const char *kWindowedBootScript = "local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
                                            "ThreadStart(function() while true do Yield() end end)\n";

// The game program a test started, owned for its whole life (tests/support/StartedProgram.h): it runs
// in a process group of its own, which ends with the owner, also when an assertion leaves the test
// midway, so that nothing the game started outlives the test or holds ctest's pipes.
class Player {
public:
    Player(const std::vector<std::string> &command, const StartedProgram::Options &options)
        : mProgram(command, options) {}

    // The game's process, which leads its group; -1 once it has been ended (or did not start).
    pid_t Pid() const { return mProgram.Pid(); }
    bool Started() const { return mStarted; }
    // Whether it has ended; its status then: its exit status, or 128 plus the signal that ended it.
    bool Ended(int &status) {
        const bool ended = mProgram.Ended();
        status = mProgram.EndStatus();
        return ended;
    }
    bool Running() { return mProgram.Started() && !mProgram.Ended(); }
    // Until it is ended the game is not reaped, so its number stays its own.
    void Signal(int number) const {
        if (mProgram.Pid() > 0)
            kill(mProgram.Pid(), number);
    }
    // Ends the whole group now.
    void End() { mProgram.EndGroup(); }

private:
    StartedProgram mProgram;
    bool mStarted = mProgram.Started();
};

// Starts the program (under this program's emulator for a cross-built one) with the arguments and
// this process's environment, minus the display variables when headless, with the extra variables in
// place of those of their names; its stderr and stdout go to the descriptors when given, and its
// stdin comes from the one given.
Player StartProgram(const std::vector<std::string> &arguments, bool headless, int stderrTo = -1,
                    const std::vector<std::string> &extra = {}, int stdoutTo = -1, int stdinFrom = -1) {
    StartedProgram::Options options;
    if (headless)
        options.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    // Leaks inside the system libraries are not the program's.
    if (!std::getenv("LSAN_OPTIONS"))
        options.environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + SOURCE_FOLDER +
                                      "/tools/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0");
    if (stderrTo >= 0)
        options.descriptors.emplace_back(STDERR_FILENO, stderrTo);
    if (stdoutTo >= 0)
        options.descriptors.emplace_back(STDOUT_FILENO, stdoutTo);
    if (stdinFrom >= 0)
        options.descriptors.emplace_back(STDIN_FILENO, stdinFrom);
    std::vector<std::string> command = StartedProgram::ProgramOfThisBuild(PlayerOfThisBuild());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Player(command, options);
}

// Starts the program on the folder.
Player StartPlayer(const fs::path &data, bool headless, int stderrTo = -1, const std::vector<std::string> &extra = {}) {
    return StartProgram({data.string()}, headless, stderrTo, extra);
}

int WaitForExit(Player &player, std::chrono::seconds limit);

// A pseudo-terminal for the program's stderr, as when it is started from a shell; collects what the
// program writes there.
class Terminal {
public:
    Terminal() {
        mMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (mMaster >= 0 && grantpt(mMaster) == 0 && unlockpt(mMaster) == 0)
            mSlave = open(ptsname(mMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal() {
        CloseSlave();
        if (mMaster >= 0)
            close(mMaster);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool Ready() const { return mSlave >= 0; }
    int Slave() const { return mSlave; }
    // The parent's copy goes once the program holds its own.
    void CloseSlave() {
        if (mSlave >= 0)
            close(mSlave);
        mSlave = -1;
    }
    // Reads what is waiting, for up to the time given.
    void Collect(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd waiting{mMaster, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const ssize_t got = read(mMaster, buffer, sizeof buffer);
            if (got <= 0)
                return; // the program's end closed the terminal
            mText.append(buffer, static_cast<size_t>(got));
        }
    }
    const std::string &Text() const { return mText; }

private:
    int mMaster = -1;
    int mSlave = -1;
    std::string mText;
};

// Runs the program (headless unless asked otherwise) on the folder with stderr on a terminal; its
// exit status and what it wrote there.
std::pair<int, std::string> RunOnTerminal(const fs::path &data, bool headless = true,
                                          std::chrono::seconds limit = kHang) {
    Terminal terminal;
    if (!terminal.Ready())
        return {-2, "no pseudo-terminal"};
    Player player = StartPlayer(data, headless, terminal.Slave());
    terminal.CloseSlave();
    if (!player.Started())
        return {-3, "not started"};
    terminal.Collect(limit);
    return {WaitForExit(player, kHang), terminal.Text()};
}

// The exit status, or -1 when the program is still running after the time, which then ends it.
int WaitForExit(Player &player, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (!player.Ended(status) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    if (!player.Ended(status)) {
        player.End();
        return -1;
    }
    return status;
}

// When "prefs.prop" of the data folder was last written, in the file clock's ticks; -1 when it is absent.
int64_t PrefsWritten(const fs::path &data) {
    std::error_code error;
    const auto written = fs::last_write_time(data / "prefs.prop", error);
    return error ? -1 : static_cast<int64_t>(written.time_since_epoch().count());
}

// How a program ended after a signal: whether it did within the hang guard, its status, the
// seconds it took, and the seconds until the condition watched first held (-1: it never did).
struct SignalledEnd {
    bool ended = false;
    int status = -1;
    double seconds = 0;
    double watchedSeconds = -1;
};

// Sends the signal and waits up to kHang for the end, reading what the program writes meanwhile so
// that a full terminal never holds it up, and noting when the condition, if one is given, first
// holds; a program still running then is killed.
SignalledEnd SignalAndWaitForTheEnd(Player &player, int signal, Terminal &terminal,
                                    const std::function<bool()> &watched = nullptr) {
    SignalledEnd end;
    player.Signal(signal);
    const auto signalled = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    };
    while (!end.ended && std::chrono::steady_clock::now() - signalled < kHang) {
        terminal.Collect(std::chrono::milliseconds(20));
        if (watched && end.watchedSeconds < 0 && watched())
            end.watchedSeconds = since();
        end.ended = player.Ended(end.status);
    }
    end.seconds = since();
    if (watched && end.watchedSeconds < 0 && watched())
        end.watchedSeconds = end.seconds;
    if (!end.ended)
        player.End();
    return end;
}

#ifdef PLAYER_X11
using namespace X11Windows;

// The display, with X errors ignored (X11Windows::IgnoreXError). A display the environment names
// that does not answer at once (a loaded machine, the emulator) is asked again for a while: only
// where none is named is there no display to test on.
Display *OpenDisplay() {
    XSetErrorHandler(&IgnoreXError);
    const char *named = std::getenv("DISPLAY");
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        if (Display *display = XOpenDisplay(nullptr))
            return display;
        if (!named || !named[0] || std::chrono::steady_clock::now() > until)
            return nullptr;
        std::this_thread::sleep_for(250ms);
    }
}

// Whether pixels spread over the window's content all read back as the colour (0xRRGGBB).
bool WindowIsAllOneColour(Display *display, Window window, unsigned long colour) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 4 || attributes.height < 4)
        return false;
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool same = true;
    for (int y = 1; y < attributes.height && same; y += attributes.height / 4)
        for (int x = 1; x < attributes.width && same; x += attributes.width / 4)
            same = (XGetPixel(image, x, y) & 0xFFFFFF) == colour && (XGetPixel(image, x + 1, y) & 0xFFFFFF) == colour;
    XDestroyImage(image);
    return same;
}

// Whether the window shows colour anywhere (a pixel whose channels differ by more than 60), as the
// logo's build-up and the movies do; the device's clear and the bare screen are grey.
bool WindowShowsColour(Display *display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width < 1 || attributes.height < 1)
        return false;
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool colour = false;
    for (int y = 0; y < attributes.height && !colour; y += 2)
        for (int x = 0; x < attributes.width && !colour; x += 2) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int red = static_cast<int>(pixel >> 16 & 0xFF), green = static_cast<int>(pixel >> 8 & 0xFF),
                      blue = static_cast<int>(pixel & 0xFF);
            colour = std::max({red, green, blue}) - std::min({red, green, blue}) > 60;
        }
    XDestroyImage(image);
    return colour;
}

#endif

#ifdef PLAYER_X11
// Once frames ran, the game thread waits in a read of the game's input that returns only when the
// test closes the pipe's other end: a call of C in which it never checks in.
constexpr const char *kReadingBootScript = "local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
                                           "ThreadStart(function()\n"
                                           "  Yield() Yield()\n"
                                           "  f = io.open('reading.txt', 'w') f:close()\n"
                                           "  io.read()\n"
                                           "  while true do Yield() end\n"
                                           "end)\n";

// The game on a fresh folder and the display: its boot script marks that frames run, the strings
// give its quit alert's title (and buttons); its stderr goes to the descriptor given, else the test's.
// In a long call, its game thread stays in a read of its input from the boot script's third frame
// until Release.
struct WindowedGame {
    explicit WindowedGame(const char *strings, int stderrTo = -1, bool inALongCall = false)
        : input(inALongCall ? MakeInput() : std::pair<int, int>{-1, -1}), player(Start(strings, stderrTo)) {
        if (input.first >= 0)
            close(input.first);
    }
    ~WindowedGame() { Release(); }

    // The game's window once its frames run (its boot script has written "booted.txt", and in a long
    // call "reading.txt"); 0 when the window did not show within the hang guard.
    Window WaitForTheWindow(Display *display) const {
        Window window = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                return (window = FindWindow(display, DefaultRootWindow(display), "Game Window",
                                            player.Pid())) != 0;
            },
            kHang));
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(data.Path() / "booted.txt"); }, kHang)) << "frames run";
        if (input.second >= 0) {
            EXPECT_TRUE(WaitUntil([&] { return fs::exists(data.Path() / "reading.txt"); }, kHang)) << "the read waits";
        }
        return window;
    }
    // The read returns (the game thread goes on).
    void Release() {
        if (input.second >= 0)
            close(input.second);
        input.second = -1;
    }

    ScratchFolder data;
    std::pair<int, int> input;
    Player player;

private:
    static std::pair<int, int> MakeInput() {
        int ends[2] = {-1, -1};
        return pipe2(ends, O_CLOEXEC) == 0 ? std::pair<int, int>{ends[0], ends[1]} : std::pair<int, int>{-1, -1};
    }
    Player Start(const char *strings, int stderrTo) {
        ScratchFolder::Write("_boot.lua", input.first >= 0 ? kReadingBootScript : kWindowedBootScript);
        ScratchFolder::Write("Elements.strings", strings);
        return StartProgram({data.Path().string()}, false, stderrTo, {}, -1, input.first);
    }
};

// Where the game thread is when the window is closed: at its frames, where it parks for the quit
// alert within moments, or in a call of C that does not return while the alert is up.
struct GameThreadCase {
    const char *name;
    bool inALongCall;
};
constexpr GameThreadCase kGameThreadCases[] = {{"the game thread parks", false},
                                               {"the game thread is in a long call", true}};
#endif

} // namespace

TEST(PlayerI1, WithoutADisplayItRunsHeadlessAndEnds) {
    ScratchFolder data;
    ScratchFolder::Write("_boot.lua", kBootScript);
    Player player = StartPlayer(data.Path(), true);
    ASSERT_TRUE(player.Started());
    EXPECT_EQ(WaitForExit(player, kHang), 0);
    EXPECT_EQ(ScratchFolder::Read((data.Path() / "booted.txt").string()), "yes");
    EXPECT_TRUE(fs::exists(data.Path() / "prefs.prop"));
}

// The game keeps its writes to its own folders, and what it hands to the desktop goes to the web
// address opener's program, started before that: the opener (a stand-in on PATH) writes beside the
// game's folders, where the game itself could not, and gets the address as the one argument.
TEST(PlayerI1, TheWebAddressOpenerRunsOutsideTheGamesWriteBoundary) {
    ScratchFolder top;
    ScratchFolder::Write("game/_boot.lua", "Execute('example.invalid/page')\n");
    const fs::path opened = top.Path() / "opened.txt";
    ScratchFolder::Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".tmp'\nmv '" +
                                             opened.string() + ".tmp' '" + opened.string() + "'\n");
    fs::permissions(top.Path() / "bin" / "xdg-open", fs::perms::owner_all);
    const fs::path home = top.Path() / "home";
    Player player = StartPlayer(top.Path() / "game", true, -1,
                                {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                 "XDG_DATA_HOME=" + (home / "data").string(),
                                 "XDG_CACHE_HOME=" + (home / "cache").string(),
                                 "PATH=" + (top.Path() / "bin").string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(player.Started());
    EXPECT_EQ(WaitForExit(player, kHang), 0);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(opened); }, kHang));
    EXPECT_EQ(ScratchFolder::Read(opened.string()), "http://example.invalid/page");
}

TEST(PlayerI1, OnADisplayClosingItsWindowAsksBeforeQuitting) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    WindowedGame windowed("\"quit_title\" = \"Leave the sample game?\";\n");
    ASSERT_TRUE(windowed.player.Started());

    const auto root = DefaultRootWindow(display);
    const Window window = windowed.WaitForTheWindow(display);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(windowed.player.Running()) << "it keeps running while its window is open";

    // Every frame the device clears the window to opaque black and presents it: the window shows
    // that colour all over, where the bare screen would show its background pattern.
    if (window) {
        EXPECT_TRUE(WaitUntil([&] { return WindowIsAllOneColour(display, window, 0x000000); }, kHang))
            << "the window shows the device's clear colour";
    }

    // Closing asks first; closing the question too keeps the game.
    if (window)
        SendClose(display, window);
    Window alert = 0;
    EXPECT_TRUE(
        WaitUntil([&] { return (alert = FindWindow(display, root, "Leave the sample game?", 0)) != 0; }, kHang))
        << "the quit alert is shown";
    if (alert)
        SendClose(display, alert);
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(display, root, "Leave the sample game?", 0) == 0; }, kHang));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(windowed.player.Running()) << "the game plays on";
    XCloseDisplay(display);
    windowed.player.Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(windowed.player, kHang), 0);
#endif
}

TEST(PlayerI1, OnATerminalItShowsTheConsoleLinesOfItsRun) {
    ScratchFolder data;
    ScratchFolder::Write("_boot.lua", "print('Booted on a terminal.')\n");
    const auto [status, text] = RunOnTerminal(data.Path());
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("INFO [ScriptOutput] Booted on a terminal."), std::string::npos) << text;
}

namespace {

// The names of everything in the folder, at any depth.
std::vector<std::string> FolderListing(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PlayerI1, WithNoGameToPlayItShowsItsUsageAndWritesNothing) {
    const std::string program = fs::path(PlayerOfThisBuild()).filename().string();
    // Without a data folder the program plays the game installed beside it; the build has none.
    const fs::path resources = fs::path(PlayerOfThisBuild()).parent_path().parent_path() / "Resources";
    const std::vector<std::string> installed = FolderListing(resources);
    for (const std::string &name : installed)
        if (name.find("_boot") != std::string::npos || name.find(".qvarch") != std::string::npos)
            GTEST_SKIP() << "a game is installed in " << resources;
    ScratchFolder scratch;
    ScratchFolder::Write("game/_boot.lua", kBootScript);
    fs::create_directory(scratch.Path() / "home");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out, err; // the starts of what it writes to each
    } cases[] = {
        {{}, 2, "", program + ": no data folder given, and no game installed in "},
        {{"--verbose"}, 2, "", program + ": no data folder given, and no game installed in "},
        {{"--help"}, 0, "usage: " + program + " [--verbose] DATA_DIR\n", ""},
        {{"-h"}, 0, "usage: " + program + " [--verbose] DATA_DIR\n", ""},
        {{"--bogus", "game"},
         2,
         "",
         program + ": unknown option \"--bogus\"\nusage: " + program + " [--verbose] DATA_DIR\n"},
        {{"game", "game"}, 2, "", program + ": one data folder only (\"game\", then \"game\")\nusage: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(no arguments)" : c.arguments[0]);
        const fs::path home = scratch.Path() / "home";
        const std::vector<std::string> home_variables = {
            "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string()};
        const int out_file = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err_file = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out_file, 0);
        ASSERT_GE(err_file, 0);
        Player player = StartProgram(c.arguments, true, err_file, home_variables, out_file);
        close(out_file);
        close(err_file);
        ASSERT_TRUE(player.Started());
        EXPECT_EQ(WaitForExit(player, kHang), c.status);
        const std::string out = ScratchFolder::Read("out.txt");
        const std::string err = ScratchFolder::Read("err.txt");
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        EXPECT_NE((out + err).find("usage: " + program + " [--verbose] DATA_DIR\n"), std::string::npos);
        // Nothing started: no preferences, no user folders, nothing beside the program.
        EXPECT_EQ(FolderListing(scratch.Path()),
                  (std::vector<std::string>{"err.txt", "game", "game/_boot.lua", "home", "out.txt"}));
        EXPECT_EQ(FolderListing(resources), installed);
    }
}

// A windowed run of a folder that has what a game needs (the vertex programs, the logo, the window
// preferences and texts of the sample game) shows on a terminal what its scripts print, and
// nothing else.
TEST(PlayerI1, OnADisplayACleanRunShowsOnlyWhatItsScriptsPrint) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    XCloseDisplay(display);
#endif
    ScratchFolder data;
    const fs::path sample = fs::path(SOURCE_FOLDER) / "sample";
    for (const char *part : {"vtx_programs", "pelLogo.ac", "pelLogo.tga", "pelLogo2.tga", "Elements.strings",
                             "GameWrapper.strings", "Properties"})
        fs::copy(sample / part, data.Path() / part, fs::copy_options::recursive);
    ScratchFolder::Write("_boot.lua", std::string("print('Booted in a window.')\n") + kWindowedBootScript);
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());
    // As a program that uses sound itself would start it: the name of its own log pipe, inherited,
    // names nothing the player may write.
    Player player = StartPlayer(data.Path(), false, terminal.Slave(), {"ALSOFT_LOGFILE=/proc/self/fd/7"});
    terminal.CloseSlave();
    ASSERT_TRUE(player.Started());
    const bool booted = WaitUntil(
        [&] {
            terminal.Collect(std::chrono::milliseconds(50));
            return fs::exists(data.Path() / "booted.txt");
        },
        kHang);
    EXPECT_TRUE(booted) << terminal.Text();
    terminal.Collect(std::chrono::seconds(1));
    player.Signal(SIGTERM);
    // Until the program's end closes the terminal.
    terminal.Collect(kHang);
    EXPECT_EQ(WaitForExit(player, kHang), 0);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < terminal.Text().size(); at = end + 1) {
        end = std::min(terminal.Text().find('\n', at), terminal.Text().size());
        std::string line = terminal.Text().substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    // Where the kernel offers no Landlock (under a user-mode emulator) one line says so first.
    std::vector<std::string> expected;
    if (int error = 0; WriteBoundary::AbiVersion(&error) == 0)
        expected.push_back(std::string("INFO [WriteBoundary] The kernel offers no Landlock (") + std::strerror(error) +
                           "): the game's writes are kept to its folders by the engine's own checks only.");
    expected.push_back("INFO [ScriptOutput] Booted in a window.");
    EXPECT_EQ(lines, expected);
}

TEST(PlayerI1, ABootScriptThatDoesNotLoadEndsTheRunWithItsErrorAndStatusOne) {
    const struct {
        const char *script; // none: no boot script at all
        const char *line;
    } cases[] = {
        {"x = = 1\n", "ERROR [ScriptError] _boot.lua:1:"},
        {"local a = 1\nerror('stopped here')\n", "ERROR [ScriptError] _boot.lua:2: stopped here"},
        {nullptr, "No such file or directory"},
    };
    for (const auto &c : cases) {
        ScratchFolder data;
        if (c.script)
            ScratchFolder::Write("_boot.lua", c.script);
        const auto [status, text] = RunOnTerminal(data.Path());
        EXPECT_EQ(status, 1) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_NE(text.find("[GameAppDelegate] A script failed to load"), std::string::npos) << text;
    }
}

TEST(PlayerI1, OnADisplayATerminationSignalEndsTheGameAsAQuitDoes) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    XCloseDisplay(display);
#endif
    ScratchFolder data;
    ScratchFolder::Write("_boot.lua", kWindowedBootScript);
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());
    Player player = StartPlayer(data.Path(), false, terminal.Slave());
    terminal.CloseSlave();
    ASSERT_TRUE(player.Started());
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(data.Path() / "booted.txt"); }, kHang)) << "frames run";
    // Without the signal the game would run until the user quits.
    // A windowed start writes the preferences already: the shutdown writes them again.
    const auto prefsBefore = PrefsWritten(data.Path());
    const SignalledEnd end = SignalAndWaitForTheEnd(player, SIGTERM, terminal);
    ASSERT_TRUE(end.ended) << "the game still ran " << kHang.count() << " s after the signal:\n"
                           << terminal.Text();
    terminal.Collect(std::chrono::milliseconds(200));
    EXPECT_EQ(end.status, 0) << terminal.Text();
    // Saving the preferences is a debug line now: the file tells.
    EXPECT_GT(PrefsWritten(data.Path()), prefsBefore) << "the engine shut down and wrote the preferences:\n"
                                                         << terminal.Text();
}

// A termination or interrupt signal while the logo or an intro movie plays ends the intro at once,
// then the game, after the engine's shutdown wrote the preferences. Played on, the intro would keep
// the game window up for the rest of the logo (7 s once its build-up shows) or of a four-minute movie.
TEST(PlayerI1, ASignalDuringTheIntroEndsTheGameAtOnce) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    const fs::path sample = fs::path(SOURCE_FOLDER) / "sample";
    // Every intro movie is one of the project's own, four minutes long: far beyond the "at once" it
    // is told from, under the emulator too (where a movie as long as twice its hang guard took the
    // most of the test's time to write).
    ScratchFolder movies;
    MovieContent::Settings settings;
    settings.framesPerSecond = 2;
    settings.frames = 240 * settings.framesPerSecond;
    settings.sampleRate = 8000;
    ASSERT_TRUE(MovieContent::WriteMovie((movies.Path() / "intro.mov").string(), settings));
    // From the signal to the closed game window takes 0.2 s when the logo plays and up to a second
    // when a movie does, under the sanitizers on a busy 2-core machine; each limit lies far below
    // the rest of what plays. Under the emulator the close alone takes seconds (1.8 s from the logo
    // and 2.2 s from a movie on two cores busy four times over): a movie's limit is half its length,
    // and the logo's rest is too near to tell apart, so there the logo's end is checked for its
    // order only and the native runs check its time.
    const struct {
        const char *what;
        const char *key;
        bool logo; // with the logo's files the logo plays first (8 s); without them only the movies
        int signal;
        double atOnce; // seconds; none when negative
    } cases[] = {
        {"logo, SIGTERM", "logo_SIGTERM", true, SIGTERM, kSlowdown == 1 ? 4.0 : -1.0},
        {"movie, SIGINT", "movie_SIGINT", false, SIGINT, kSlowdown == 1 ? 20.0 : 120.0},
        {"movie, SIGTERM", "movie_SIGTERM", false, SIGTERM, kSlowdown == 1 ? 20.0 : 120.0},
    };
    const Window root = DefaultRootWindow(display);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder data;
        ScratchFolder::Write("_boot.lua", kWindowedBootScript);
        for (const char *name : {"intro1.mov", "intro2.mov", "intro3.mov", "intro4.mov"})
            fs::create_hard_link(movies.Path() / "intro.mov", data.Path() / name);
        if (c.logo)
            for (const char *name : {"pelLogo.ac", "pelLogo.tga", "pelLogo2.tga"})
                fs::copy_file(sample / name, data.Path() / name);
        Terminal terminal;
        ASSERT_TRUE(terminal.Ready());
        Player player = StartPlayer(data.Path(), false, terminal.Slave());
        terminal.CloseSlave();
        ASSERT_TRUE(player.Started());
        const pid_t pid = player.Pid();
        // The signal comes once the logo's build-up or the movie shows.
        const bool shown = WaitUntil(
            [&] {
                terminal.Collect(std::chrono::milliseconds(20));
                const Window window = FindWindow(display, root, "Game Window", pid);
                return window && WindowShowsColour(display, window);
            },
            kHang);
        if (!shown)
            player.End();
        ASSERT_TRUE(shown) << "the intro shows:\n" << terminal.Text();
        EXPECT_FALSE(fs::exists(data.Path() / "booted.txt")) << "the intro is still playing";
        // A windowed start writes the preferences already: the shutdown writes them again.
        const auto prefsBefore = PrefsWritten(data.Path());
        const SignalledEnd end = SignalAndWaitForTheEnd(
            player, c.signal, terminal, [&] { return FindWindow(display, root, "Game Window", pid) == 0; });
        EXPECT_GE(end.watchedSeconds, 0.0) << "the game window closes";
        if (c.atOnce >= 0) {
            EXPECT_LT(end.watchedSeconds, c.atOnce) << "the game window closes at once";
        }
        ASSERT_TRUE(end.ended) << "the game still ran " << kHang.count() << " s after the signal:\n"
                               << terminal.Text();
        terminal.Collect(std::chrono::milliseconds(200));
        EXPECT_EQ(end.status, 0) << terminal.Text();
        EXPECT_GT(PrefsWritten(data.Path()), prefsBefore) << "the engine shut down and wrote the preferences:\n"
                                                             << terminal.Text();
        // The margins, in the XML report: seconds from the signal to the closed window and to the end.
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%.2f %.2f", end.watchedSeconds, end.seconds);
        RecordProperty(c.key, seconds);
    }
    XCloseDisplay(display);
#endif
}

// A termination signal while the quit alert is up ends the game as a confirmed quit (the alert,
// unanswered, would wait for ever): the alert closes and the engine shuts down and writes the
// preferences.
TEST(PlayerI1, ASignalWhileTheQuitAlertIsUpEndsTheGameAtOnce) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());
    WindowedGame windowed("\"quit_title\" = \"Leave the game on a signal?\";\n", terminal.Slave());
    terminal.CloseSlave();
    ASSERT_TRUE(windowed.player.Started());
    const auto root = DefaultRootWindow(display);
    const Window window = windowed.WaitForTheWindow(display);
    if (window)
        SendClose(display, window);
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(display, root, "Leave the game on a signal?", 0) != 0; }, kHang))
        << "the quit alert is shown";
    XCloseDisplay(display);
    // A windowed start writes the preferences already: the shutdown writes them again.
    const auto prefsBefore = PrefsWritten(windowed.data.Path());
    const SignalledEnd end = SignalAndWaitForTheEnd(windowed.player, SIGTERM, terminal);
    ASSERT_TRUE(end.ended) << "the game still ran " << kHang.count() << " s after the signal:\n"
                           << terminal.Text();
    terminal.Collect(std::chrono::milliseconds(200));
    EXPECT_EQ(end.status, 0) << terminal.Text();
    EXPECT_GT(PrefsWritten(windowed.data.Path()), prefsBefore)
        << "the engine shut down and wrote the preferences:\n" << terminal.Text();
#endif
}

// The sample game plays its scripted session to its end, headless as ./run.sh plays it without a
// display, and on the display when asked: the walk, the conversation with both choices, a save, and
// a load that puts the hero back where the save found him; no error line; sound was mixed (music and
// voices).
TEST(PlayerI1, TheSampleGamePlaysItsScriptedSession) {
    ScratchFolder scratch;
    const fs::path data = scratch.Path() / "data";
    fs::copy(fs::path(SOURCE_FOLDER) / "sample", data, fs::copy_options::recursive);
    for (const char *stale : {"prefs.prop", "sample.save"})
        fs::remove(data / stale);
    const char *kTranscript[] = {
        "Sample game: boot script running.",
        "Sample game: A scripted session begins.",
        "Sample game: The conversation begins.",
        "Sample game: INNKEEPER: Welcome to the Crooked Lantern, traveller.",
        "Sample game: The player chooses \"Ask about a room\".",
        "Sample game: PLAYER: Do you have a room for the night?",
        "Sample game: The player chooses \"Leave\".",
        "Sample game: INNKEEPER: Mind the step on your way out.",
        "Sample game: The conversation ends.",
        "Sample game: The game is saved as \"sample\", the hero at (0.5, 0.0, 0.0).",
        "Sample game: The hero stands at (2.0, 0.0, 4.0).",
        "Sample game: The save is loaded: the hero stands at (0.5, 0.0, 0.0) again.",
        "Sample game: The scripted session is over.",
    };
    WaveCapture capture(22050);
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "on the display");
        if (!headless && !std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        fs::remove(data / "sample.save");
        // Headless the session is the game's own choice; on a display it is asked for.
        if (!headless)
            setenv("QUORVANE_SAMPLE_SESSION", "1", 1);
        const auto [status, text] = RunOnTerminal(data, headless, 5 * kHang);
        unsetenv("QUORVANE_SAMPLE_SESSION");
        EXPECT_EQ(status, 0) << text;
        size_t at = 0;
        for (const char *line : kTranscript) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << text;
            if (found != std::string::npos)
                at = found;
        }
        EXPECT_EQ(text.find("ERROR ["), std::string::npos) << text;
        EXPECT_GT(fs::exists(data / "sample.save") ? fs::file_size(data / "sample.save") : 0u, 0u);
        const std::vector<int16_t> samples = capture.Samples();
        int peak = 0;
        for (const int16_t sample : samples)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        EXPECT_GT(peak, 1000) << "the music and the voices are heard";
    }
}

// The window closed while the logo plays: the question shows at once, though the game thread, busy
// with the logo, does not stop for it. A termination or interrupt signal then ends the game at once
// as a confirmed quit, after the engine's shutdown wrote the preferences; it used to leave both
// threads waiting for each other.
TEST(PlayerI1, ASignalAfterTheWindowWasClosedDuringTheLogoEndsTheGame) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    const fs::path sample = fs::path(SOURCE_FOLDER) / "sample";
    const auto root = DefaultRootWindow(display);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        ScratchFolder data;
        ScratchFolder::Write("_boot.lua", kWindowedBootScript);
        ScratchFolder::Write("Elements.strings", "\"quit_title\" = \"Leave the game during the logo?\";\n");
        for (const char *name : {"pelLogo.ac", "pelLogo.tga", "pelLogo2.tga"})
            fs::copy_file(sample / name, data.Path() / name);
        Terminal terminal;
        ASSERT_TRUE(terminal.Ready());
        Player player = StartPlayer(data.Path(), false, terminal.Slave());
        terminal.CloseSlave();
        ASSERT_TRUE(player.Started());
        const pid_t pid = player.Pid();
        Window window = 0;
        EXPECT_TRUE(WaitUntil([&] { return (window = FindWindow(display, root, "Game Window", pid)) != 0; }, kHang));
        // The logo starts moments after the window shows, and plays 8 s.
        XWindowAttributes attributes{};
        EXPECT_TRUE(WaitUntil(
            [&] { return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable; },
            kHang));
        terminal.Collect(std::chrono::milliseconds(2000));
        if (window)
            SendClose(display, window);
        // The boot script has not run, and the question is up over the logo.
        EXPECT_TRUE(WaitUntil(
            [&] {
                terminal.Collect(std::chrono::milliseconds(20));
                return FindWindow(display, root, "Leave the game during the logo?", 0) != 0;
            },
            kHang))
            << "the question is shown";
        ASSERT_FALSE(fs::exists(data.Path() / "booted.txt")) << "the logo is still playing";
        // A windowed start writes the preferences already: the shutdown writes them again.
        const auto prefsBefore = PrefsWritten(data.Path());
        const SignalledEnd end = SignalAndWaitForTheEnd(player, signal, terminal);
        ASSERT_TRUE(end.ended) << "the game still ran " << kHang.count() << " s after the signal:\n" << terminal.Text();
        terminal.Collect(std::chrono::milliseconds(200));
        EXPECT_EQ(end.status, 0) << terminal.Text();
        EXPECT_GT(PrefsWritten(data.Path()), prefsBefore) << "the engine shut down and wrote the preferences:\n"
                                                             << terminal.Text();
    }
    XCloseDisplay(display);
#endif
}

#ifdef PLAYER_X11
namespace {

// The window's frame on the root window: x, y, width, height; all 0 when it is gone.
std::vector<int> RootFrame(Display *display, Window window) {
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {0, 0, 0, 0};
    return {x, y, attributes.width, attributes.height};
}

Window FocusOf(Display *display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

void PressKey(Display *display, KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
}

} // namespace
#endif

// The quit alert opens centred over the game window and takes the keyboard, so that Escape and
// Return answer it (both keep the game here: "quit_no" is the default button and the cancel answer);
// once it has gone the keyboard is where it was before. It used to open low right, past the game
// window's edge, with the keys still going to the game. None of it waits on the game thread.
TEST(PlayerI1, TheQuitAlertOpensCentredOverTheGameWindowAndTakesTheKeyboard) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor))
        GTEST_SKIP() << "no display with XTest";
    const auto root = DefaultRootWindow(display);
    for (const GameThreadCase &c : kGameThreadCases) {
        SCOPED_TRACE(c.name);
        WindowedGame windowed("\"quit_title\" = \"Leave the game by the keyboard?\";\n"
                              "\"quit_no\" = \"Play on\";\n\"quit_yes\" = \"Quit\";\n",
                              -1, c.inALongCall);
        ASSERT_TRUE(windowed.player.Started());
        const Window window = windowed.WaitForTheWindow(display);
        for (const KeySym key : {XK_Escape, XK_Return}) {
            SCOPED_TRACE(key == XK_Escape ? "Escape" : "Return");
            if (!window)
                break;
            const Window focusBefore = FocusOf(display);
            SendClose(display, window);
            Window alert = 0;
            EXPECT_TRUE(WaitUntil(
                [&] { return (alert = FindWindow(display, root, "Leave the game by the keyboard?", 0)) != 0; }, kHang))
                << "the quit alert is shown";
            if (!alert)
                break;
            // Centred: the two frames' centres lie within a pixel of each other.
            const std::vector<int> game = RootFrame(display, window);
            std::vector<int> shown;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    shown = RootFrame(display, alert);
                    return shown[2] > 0 && std::abs(2 * shown[0] + shown[2] - 2 * game[0] - game[2]) <= 2 &&
                           std::abs(2 * shown[1] + shown[3] - 2 * game[1] - game[3]) <= 2;
                },
                kHang))
                << "the alert at " << shown[0] << "," << shown[1] << " (" << shown[2] << " x " << shown[3]
                << "), the game window at " << game[0] << "," << game[1] << " (" << game[2] << " x " << game[3] << ")";
            EXPECT_TRUE(WaitUntil([&] { return FocusOf(display) == alert; }, kHang)) << "the alert has the keyboard";
            PressKey(display, key);
            EXPECT_TRUE(
                WaitUntil([&] { return FindWindow(display, root, "Leave the game by the keyboard?", 0) == 0; }, kHang))
                << "the key answered the alert";
            EXPECT_TRUE(WaitUntil([&] { return FocusOf(display) == focusBefore; }, kHang)) << "the keyboard is back";
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(windowed.player.Running()) << "the game plays on";
        }
        windowed.Release();
        windowed.player.Signal(SIGTERM);
        EXPECT_EQ(WaitForExit(windowed.player, kHang), 0);
    }
    XCloseDisplay(display);
#endif
}

// The quit alert shows in a process of its own that leads its own group (the message box's forked
// child shows the window) and, running natively, has one thread. The game killed outright takes the
// whole group with it: nothing of the panel outlives the game.
TEST(PlayerI1, KillingTheGameWhileTheQuitAlertIsUpLeavesNoPanelProcess) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    WindowedGame windowed("\"quit_title\" = \"Leave the game that is killed?\";\n");
    ASSERT_TRUE(windowed.player.Started());
    const pid_t pid = windowed.player.Pid();
    const auto root = DefaultRootWindow(display);
    const Window window = windowed.WaitForTheWindow(display);
    ASSERT_NE(window, 0u);
    SendClose(display, window);
    ASSERT_TRUE(WaitUntil([&] { return FindWindow(display, root, "Leave the game that is killed?", 0) != 0; }, kHang))
        << "the quit alert is shown";
    // Beside it the game's web address opener runs, started before the game restricted its writes.
    std::vector<pid_t> panels;
    std::vector<pid_t> openers;
    for (const pid_t child : ProcessTable::ChildrenOf(pid))
        (ProcessTable::Read("/proc/" + std::to_string(child) + "/cmdline").find("UrlOpener") != std::string::npos
             ? openers
             : panels)
            .push_back(child);
    ASSERT_EQ(panels.size(), 1u) << "the panel's process";
    EXPECT_EQ(openers.size(), 1u) << "the opener's process";
    const pid_t panel = panels[0];
    EXPECT_EQ(getpgid(panel), panel) << "it leads a group of its own";
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(panel) + "/exe", error);
    if (program.filename().string().rfind("AlertPanel", 0) == 0) {
        EXPECT_EQ(ProcessTable::StatusValue(panel, "Threads"), 1) << "one thread, natively (an emulator has threads of its own)";
    }
    windowed.player.Signal(SIGKILL);
    EXPECT_EQ(WaitForExit(windowed.player, kHang), 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return kill(-panel, 0) != 0 && errno == ESRCH; }, kHang))
        << "no process of the panel's group remains";
    for (const pid_t opener : openers)
        EXPECT_TRUE(WaitUntil([&] { return !StartedProgram::GroupLives(opener); }, kHang))
            << "the opener ends with the game";
    EXPECT_TRUE(WaitUntil([&] { return FindWindow(display, root, "Leave the game that is killed?", 0) == 0; }, kHang));
    XCloseDisplay(display);
#endif
}

#ifdef PLAYER_X11
namespace {

// The window's pixels (0xRRGGBB), row by row, and its width; empty when it cannot be read.
std::vector<unsigned long> WindowPixels(Display *display, Window window, int &width) {
    XWindowAttributes attributes{};
    width = 0;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<unsigned long> pixels;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    width = attributes.width;
    return pixels;
}

// How many pixels outside the rectangle (x, y, width, height) differ between two pictures of a
// window of the width; all of them when the pictures differ in size.
size_t DifferingOutside(const std::vector<unsigned long> &one, const std::vector<unsigned long> &other, int width,
                        const std::vector<int> &hole) {
    if (one.size() != other.size() || width <= 0)
        return std::max(one.size(), other.size());
    size_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        const int x = static_cast<int>(i % static_cast<size_t>(width)), y = static_cast<int>(i / static_cast<size_t>(width));
        const bool inside = x >= hole[0] && x < hole[0] + hole[2] && y >= hole[1] && y < hole[1] + hole[3];
        differing += !inside && one[i] != other[i];
    }
    return differing;
}

} // namespace
#endif

// While the quit alert is up the game thread draws nothing, yet outside the alert the game window
// shows the frame it showed before, on a display without a window manager too: the alert shows
// first where it stays (it used to leave its first frame drawn low right, where it opened before it
// was moved over the window's centre), and what another window uncovers meanwhile is drawn again.
TEST(PlayerI1, WhileTheQuitAlertIsUpTheGameWindowShowsItsFrameOutsideTheAlert) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = OpenDisplay();
    if (!display)
        GTEST_SKIP() << "no display";
    const auto root = DefaultRootWindow(display);
    for (const GameThreadCase &c : kGameThreadCases) {
        SCOPED_TRACE(c.name);
        WindowedGame windowed("\"quit_title\" = \"Leave the game that leaves no trace?\";\n", -1, c.inALongCall);
        ASSERT_TRUE(windowed.player.Started());
        const Window window = windowed.WaitForTheWindow(display);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitUntil([&] { return WindowIsAllOneColour(display, window, 0x000000); }, kHang))
            << "the window shows the device's clear colour";
        int width = 0, widthNow = 0;
        const std::vector<unsigned long> before = WindowPixels(display, window, width);
        SendClose(display, window);
        Window alert = 0;
        std::vector<int> hole;
        ASSERT_TRUE(WaitUntil(
            [&] {
                alert = FindWindow(display, root, "Leave the game that leaves no trace?", 0);
                const std::vector<int> game = RootFrame(display, window), shown = RootFrame(display, alert);
                hole = {shown[0] - game[0], shown[1] - game[1], shown[2], shown[3]};
                return alert && shown[2] > 0 && std::abs(2 * shown[0] + shown[2] - 2 * game[0] - game[2]) <= 2 &&
                       std::abs(2 * shown[1] + shown[3] - 2 * game[1] - game[3]) <= 2;
            },
            kHang))
            << "the alert is centred over the game window";
        EXPECT_EQ(DifferingOutside(before, WindowPixels(display, window, widthNow), width, hole), 0u)
            << "a trace of the alert's first frame around it";
        // Another program's window covers the game window, then goes.
        const std::vector<int> game = RootFrame(display, window);
        XSetWindowAttributes cover{};
        cover.background_pixel = 0xFFFFFF;
        cover.override_redirect = True;
        const Window other =
            XCreateWindow(display, root, game[0], game[1], static_cast<unsigned>(game[2]), static_cast<unsigned>(game[3]),
                          0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &cover);
        XMapRaised(display, other);
        XSync(display, False);
        EXPECT_TRUE(WaitUntil([&] { return WindowIsAllOneColour(display, other, 0xFFFFFF); }, kHang));
        XDestroyWindow(display, other);
        XSync(display, False);
        size_t differing = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                return (differing = DifferingOutside(before, WindowPixels(display, window, widthNow), width, hole)) == 0;
            },
            kHang))
            << differing << " pixels around the alert differ from the frame shown before";
        SendClose(display, alert);
        EXPECT_TRUE(WaitUntil(
            [&] { return FindWindow(display, root, "Leave the game that leaves no trace?", 0) == 0; }, kHang));
        windowed.Release();
        windowed.player.Signal(SIGTERM);
        EXPECT_EQ(WaitForExit(windowed.player, kHang), 0);
    }
    XCloseDisplay(display);
#endif
}
