// The game program whose scene entry never yields (`while true do end`): it still ends as it does
// otherwise. Headless, a termination signal ends it (the preferences written, status 0) and past its
// limit the script is ended and the run with status 1, naming the line; on a display, closing the
// window brings the quit alert, whose Quit ends the game, and so does a termination signal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <string>
#include <vector>

#include "tests/Shared/GameWrapper/PlayerOfThisBuild.h"
#include "tests/Shared/GameWrapper/PlayerTestLimits.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WindowedSampleRoom.h"

#ifdef PLAYER_X11
#include "tests/support/X11Windows.h"
#endif

namespace fs = std::filesystem;

namespace {

// The room's entry marks that it runs, then never yields (line 4).
constexpr const char *kBoot = "function room()\n"
                              "  local f = io.open('looping.txt', 'w') f:write('yes') f:close()\n"
                              "  local n = 0\n"
                              "  while true do n = n + 1 end\n"
                              "end\n"
                              "SceneOpen('room.scene')\n";

// The sample's room without its scripts, archive, movies and logo: the boot script is the test's.
void MakeGame(const fs::path &data) {
    CopyWindowedSampleRoom(fs::path(SOURCE_FOLDER) / "sample", data);
    ScratchFolder::Write((data / "_boot.lua").string(), kBoot);
    ScratchFolder::Write((data / "Elements.strings").string(),
                         "\"quit_title\" = \"Leave the stuck game?\";\n\"quit_no\" = \"Play on\";\n"
                         "\"quit_yes\" = \"Quit\";\n");
}

class StuckGame {
public:
    // The game on a fresh folder, headless or on the display, with the script limits given.
    StuckGame(bool headless, const char *warnSeconds, const char *endSeconds) {
        MakeGame(Data());
        const fs::path home = mScratch.Path() / "home";
        StartedProgram::Options options;
        options.environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(),
                               std::string("QUORVANE_SCRIPT_WARN_SECONDS=") + warnSeconds,
                               std::string("QUORVANE_SCRIPT_END_SECONDS=") + endSeconds,
                               // Each test wants the orderly end: the quit's bound only catches a hang,
                               // also on a busy machine under the emulator, where 5 s were once passed.
                               "QUORVANE_QUIT_SECONDS=" + std::to_string(kHang.count())};
        if (headless) {
            options.environment.push_back("DISPLAY");
            options.environment.push_back("WAYLAND_DISPLAY");
        }
        if (!std::getenv("LSAN_OPTIONS"))
            options.environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + SOURCE_FOLDER +
                                          "/tools/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0");
        options.output = StartedProgram::Stream::kDiscard;
        options.errors = StartedProgram::Stream::kCapture;
        std::vector<std::string> command = StartedProgram::ProgramOfThisBuild(PlayerOfThisBuild());
        command.push_back(Data().string());
        mProgram = std::make_unique<StartedProgram>(command, options);
    }

    fs::path Data() const { return mScratch.Path() / "game"; }
    StartedProgram &Program() { return *mProgram; }
    // Whether the room's entry has started its endless loop.
    bool Looping() { return WaitUntil([&] { return fs::exists(Data() / "looping.txt") || mProgram->Ended(); }, kHang) &&
                            !mProgram->Ended(); }
    // When "prefs.prop" was last written; the clock's earliest time when it is absent.
    fs::file_time_type PrefsWritten() const {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(Data() / "prefs.prop", error);
        return error ? fs::file_time_type::min() : written;
    }
    // That the game ends in time with status 0 through the engine's shutdown, which writes the
    // preferences again, and nothing in its output bears the error marker given.
    void ExpectAnOrderlyEnd(fs::file_time_type prefsBefore, const char *errorMarker) {
        const StartedProgram::End end = mProgram->Wait(kHang);
        const std::string &errors = mProgram->Output();
        EXPECT_TRUE(end.inTime) << errors;
        EXPECT_EQ(end.status, 0) << errors;
        EXPECT_GT(PrefsWritten(), prefsBefore)
            << "the engine shut down and wrote the preferences\n" << errors;
        EXPECT_EQ(errors.find(errorMarker), std::string::npos) << errors;
    }

private:
    ScratchFolder mScratch;
    std::unique_ptr<StartedProgram> mProgram;
};

} // namespace

TEST(StuckScript, HeadlessATerminationSignalEndsTheGameWithItsPreferencesWritten) {
    StuckGame game(true, "0.5", "600");
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    ASSERT_TRUE(game.Looping()) << game.Program().Output();
    const fs::file_time_type prefsBefore = game.PrefsWritten();
    kill(game.Program().Pid(), SIGTERM);
    game.ExpectAnOrderlyEnd(prefsBefore, "ERROR");
}

TEST(StuckScript, HeadlessPastItsLimitTheScriptIsEndedAndTheRunEndsWithStatusOne) {
    StuckGame game(true, "0.5", "2");
    ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
    const StartedProgram::End end = game.Program().Wait(kHang);
    const std::string &errors = game.Program().Output();
    EXPECT_TRUE(end.inTime) << errors;
    EXPECT_EQ(end.status, 1) << errors;
    const size_t warning = errors.find("WARNING [Script] _boot.lua:4: the script has run");
    const size_t error = errors.find("ERROR [Script] _boot.lua:4: the script ran");
    EXPECT_NE(warning, std::string::npos) << errors;
    EXPECT_NE(error, std::string::npos) << errors;
    EXPECT_LT(warning, error) << errors;
    EXPECT_EQ(errors.find("WARNING [Script]", warning + 1), std::string::npos) << "named once\n" << errors;
    EXPECT_TRUE(fs::exists(game.Data() / "prefs.prop")) << errors;
}

TEST(StuckScript, OnADisplayTheCloseAsksAndQuitEndsTheGameAsDoesATerminationSignal) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    using namespace X11Windows;
    XSetErrorHandler(&IgnoreXError);
    const std::unique_ptr<Display, int (*)(Display *)> connection(XOpenDisplay(nullptr), &XCloseDisplay);
    Display *display = connection.get();
    if (!display)
        GTEST_SKIP() << "no display";
    const Window root = DefaultRootWindow(display);
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the alert's Quit");
        StuckGame game(false, "0.5", "1");
        ASSERT_TRUE(game.Program().Started()) << game.Program().Error();
        ASSERT_TRUE(game.Looping()) << game.Program().Output();
        const fs::file_time_type prefsBefore = game.PrefsWritten();
        if (bySignal) {
            kill(game.Program().Pid(), SIGTERM);
        } else {
            Window window = 0;
            ASSERT_TRUE(WaitUntil(
                [&] { return (window = FindWindow(display, root, "Sample Game", game.Program().Pid())) != 0; }, kHang));
            SendClose(display, window);
            Window alert = 0;
            EXPECT_TRUE(WaitUntil([&] { return (alert = FindWindow(display, root, "Leave the stuck game?")) != 0; }, kHang))
                << "the quit alert is shown";
            EXPECT_FALSE(game.Program().Ended()) << "a windowed game's script is not ended by the limit";
            // Unanswered, the alert would keep the game waiting for ever.
            ASSERT_TRUE(alert && ClickTheLastButton(display, alert, kHang)) << "a click on Quit answers the alert";
        }
        game.ExpectAnOrderlyEnd(prefsBefore, "ERROR [Script");
    }
#endif
}
