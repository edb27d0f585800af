/*
 * Runs the application object inside the test process, first headless and then, in builds with
 * PLAYER_X11, with a window on a display. The tests point the resource folder at a scratch folder,
 * usually with a boot script in it, and call run(), which blocks the calling thread until the game
 * has ended. Afterwards they check the status, the log lines and the files left behind. While a
 * windowed game runs, a second thread has to watch it and close it, and these tests skip
 * themselves when there is no display.
 */
#include "Shared/GameWrapper/GameAppDelegate.h"
#include "tests/Shared/GameWrapper/PlayerTestLimits.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/NoDisplay.h"
#include "tests/support/PrefsSandbox.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#ifdef PLAYER_X11
#include "Shared/GameWrapper/OBApplication.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Display.h"
#include "script/InputMapper.h"
#include "tests/support/WaitUntil.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: the X headers define names (None, Bool, Status) that others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;

TEST(GameAppDelegate, SettlesInTheResourceFolderCreatesTheDataDirsAndRunsTheEngine) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    const fs::path resources = sandbox.Path() / "Game" / "Resources";
    fs::create_directories(resources);
    fs::current_path(resources);
    // The second folder has a parent that does not exist yet, so the run has to create Meta as
    // well as Meta/Cache.
    PrefsSandbox::WriteDefaults("<key>dataDirs</key>\n<array>\n<string>Save</string>\n"
                                "<string>Meta/Cache</string>\n</array>\n");
    std::FILE *boot = std::fopen("_boot.lua", "w");
    ASSERT_NE(boot, nullptr);
    std::fputs("print('booted')\n", boot);
    std::fclose(boot);
    // Steps out of the resource folder again, so that finding the current folder there after the
    // run proves that the run itself changed to it.
    fs::current_path(sandbox.Path());
    const ResourceFolderGuard resourceFolder;
    Bundle::SetResourceFolder(resources.string());

    LogCapture log;
    GameAppDelegate app;
    EXPECT_EQ(app.run(), 0);
    EXPECT_THAT(log.Lines(), ::testing::Contains("INFO [ScriptOutput] booted"))
        << "the shell's console listener";
    EXPECT_EQ(fs::current_path(), resources);
    EXPECT_TRUE(fs::is_directory(resources / "Save"));
    EXPECT_TRUE(fs::is_directory(resources / "Meta" / "Cache"));
    EXPECT_TRUE(fs::exists(resources / "prefs.prop")) << "the engine ran in the resource folder";
}

TEST(GameAppDelegate, TheGameThreadIsItsOwnAndAHeadlessGameHasNoWindowViewOrScreen) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    std::ofstream(sandbox.Path() / "_boot.lua") << "print('booted')\n";
    Bundle::SetResourceFolder(sandbox.Path().string());
    GameAppDelegate app;
    // A default-constructed id stands for no thread. This check and its opposite after the run
    // show that the game thread is started by run() and not by the constructor.
    EXPECT_EQ(app.mainGameThread(), std::thread::id()) << "no game thread before the start";
    EXPECT_EQ(app.getGameWindow(), nullptr);
    EXPECT_EQ(app.getGameResponder(), nullptr);
    EXPECT_FALSE(app.getGameScreen().has_value());
    // Display 0 means no display; the screen of a window that does not exist and an empty optional
    // both lead to it.
    EXPECT_EQ(DisplayForScreen(GetGameWindowScreen()), 0u);
    EXPECT_EQ(DisplayForScreen(std::nullopt), 0u);
    EXPECT_EQ(app.run(), 0);
    // Both ids can still be read once run() has returned. The application thread is the one that
    // called run(), the game thread a different one.
    EXPECT_EQ(app.mainAppThread(), std::this_thread::get_id());
    EXPECT_NE(app.mainGameThread(), std::thread::id());
    EXPECT_NE(app.mainGameThread(), app.mainAppThread());
}

TEST(GameAppDelegate, AMissingResourceFolderEndsTheGameThreadWithoutStartingTheEngine) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    const std::string nowhere = (sandbox.Path() / "nowhere").string();
    const ResourceFolderGuard resourceFolder;
    Bundle::SetResourceFolder(nowhere);
    LogCapture log;
    GameAppDelegate app;
    EXPECT_EQ(app.run(), 1);
    // The folder was set without a trailing slash, but the message names it with one, hence the
    // added "/".
    EXPECT_THAT(log.Lines(),
                ::testing::Contains("ERROR [GameAppDelegate] The data folder " + nowhere + "/ does not exist."));
    EXPECT_THAT(log.Lines(), ::testing::Not(::testing::Contains(::testing::HasSubstr("[FileSystem]"))))
        << "the engine entry was never called";
    // The first test finds prefs.prop where the engine ran, so its absence is a second sign,
    // beside the log, that no engine was started.
    EXPECT_FALSE(fs::exists(sandbox.Path() / "prefs.prop"));
}

// The folder exists this time but holds no _boot.lua. The status is 1 as for a missing folder, so
// only the log tells the two failures apart.
TEST(GameAppDelegate, AMissingBootScriptEndsTheRunWithStatusOne) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    const ResourceFolderGuard resourceFolder;
    Bundle::SetResourceFolder(sandbox.Path().string());
    LogCapture log;
    GameAppDelegate app;
    EXPECT_EQ(app.run(), 1);
    EXPECT_THAT(log.Lines(),
                ::testing::Contains(::testing::HasSubstr("cannot read _boot.lua: No such file")));
}

#ifdef PLAYER_X11
namespace {

using namespace std::chrono_literals;

// A file that does not exist yet gives an empty string and no error, so a caller may poll a file
// that the game has still to write.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A data folder on a display: the boot script marks that it ran, then the test runs on a thread of
// its own while the application runs on this one.
class WindowedGame {
public:
    explicit WindowedGame(const std::string &boot) {
        mResources = mSandbox.Path() / "Resources";
        fs::create_directories(mResources);
        std::ofstream(mResources / "_boot.lua") << boot;
        Bundle::SetResourceFolder(mResources.string());
    }
    const fs::path &Resources() const { return mResources; }
    // Runs the application; the step runs meanwhile on another thread.
    int Run(GameAppDelegate &app, const std::function<void()> &step) {
        // The step starts before run(), so it may find no application, window or finished boot yet
        // and has to wait for what it needs. run() stays on the calling thread, which becomes the
        // application thread. The join keeps the locals that the step refers to alive until it is
        // done, also when the application ends first.
        std::thread tester(step);
        const int status = app.run();
        tester.join();
        return status;
    }

private:
    // Members are built in this order before the constructor's body runs, so the guard exists
    // before the body sets a new resource folder. They are destroyed in reverse, the guard last,
    // after the sandbox.
    const ResourceFolderGuard mResourceFolder;
    PrefsSandbox mSandbox;
    fs::path mResources;
};

// Asks the application to quit as closing its window does.
void CloseWindow() {
    // SDL_PushEvent copies the event into the queue and may be called from any thread, so the
    // local may end with this function and the tester thread can call it while the application
    // runs.
    SDL_Event close{};
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
}

} // namespace

TEST(GameAppDelegate, AQuitAsksFirstAndAConfirmedQuitShutsTheEngineDown) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    // The endless script thread keeps the game alive: a boot that opens no scene and leaves
    // nothing to run ends by itself with status 1, as the next test shows. The file booted.txt
    // tells the tester thread that the script has run.
    WindowedGame game("local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
                      "ThreadStart(function() while true do Yield() end end)\n");
    // A message with format directives is shown as it is.
    std::ofstream(game.Resources() / "Elements.strings")
        << "\"quit_title\" = \"Quit?\";\n\"quit_message\" = \"100% sure %s%n?\";\n"
           "\"quit_yes\" = \"Quit\";\n\"quit_no\" = \"Play on\";\n";
    // Counted in the hook while the tester thread polls it, hence atomic. The two strings need no
    // such care, as they are read only after Run has returned.
    std::atomic<int> asked{0};
    std::string message, buttons;
    Cocoa::AlertPanel::SetTestHook([&](const Cocoa::AlertPanel &panel) {
        message = panel.Title() + ": " + panel.Message();
        // The first button is the default answer and the second the alternate one, so the order of
        // this text shows which answer keeps the game. With fewer than two buttons at() throws.
        buttons = panel.Buttons().at(0) + "/" + panel.Buttons().at(1);
        // The first time the user plays on, the second time quits.
        return ++asked == 1 ? Cocoa::AlertPanel::kDefault : Cocoa::AlertPanel::kAlternate;
    });
    LogCapture log;
    GameAppDelegate app;
    const std::thread::id applicationThread = std::this_thread::get_id();
    const int status = game.Run(app, [&] {
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(game.Resources() / "booted.txt"); }, kHang));
        // The delegate hands out the window object's window and view, on the screen of its display.
        BasicHWNDImpOBJC *object = GetGameWindowObject();
        ASSERT_NE(object, nullptr);
        EXPECT_NE(app.getGameWindow(), nullptr);
        EXPECT_EQ(app.getGameWindow(), object->getGameWindow());
        EXPECT_NE(app.getGameResponder(), nullptr);
        EXPECT_EQ(app.getGameResponder(), object->getResponder());
        const std::optional<Cocoa::Screen> screen = app.getGameScreen();
        ASSERT_TRUE(screen.has_value());
        EXPECT_NE(DisplayForScreen(screen), 0u);
        EXPECT_EQ(DisplayForScreen(screen), DisplayForScreen(GetGameWindowScreen()));
        EXPECT_EQ(app.mainAppThread(), applicationThread);
        CloseWindow();
        EXPECT_TRUE(WaitUntil([&] { return asked.load() == 1; }, kHang));
        // The count rises inside the hook, before its answer is acted on. The pause gives a quit
        // that was wrongly carried out time to show, before the check that the application is
        // still there.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(GameAppDelegate::getMain(), &app) << "the game plays on";
        CloseWindow();
    });
    // The hook refers to locals of this test, so it has to be gone before they are.
    Cocoa::AlertPanel::SetTestHook({});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(message, "Quit?: 100% sure %s%n?");
    EXPECT_EQ(buttons, "Play on/Quit") << "the default button keeps the game";
    EXPECT_TRUE(fs::exists(game.Resources() / "prefs.prop")) << "the engine shut down";
    EXPECT_THAT(log.Lines(), ::testing::Contains(::testing::HasSubstr("QuickSave: Saved to")));
}

TEST(GameAppDelegate, AWindowedGameThatCannotStartOrGoOnShowsWhyAndEndsWithStatusOne) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    const struct {
        const char *what;
        const char *boot;
        const char *title;
        const char *message; // the first script error line's text, else the first error's
    } cases[] = {
        {"a boot that does not load", "x = = 1\n", "The game cannot start", "_boot.lua:1: unexpected symbol near '='"},
        {"a first scene that does not load", "SceneOpen('nope.scene')\n", "The game cannot start",
         "Scene \"nope.scene\" could not be loaded; it is not opened."},
        {"a boot that leaves nothing to run", "print('booted')\n", "The game cannot start",
         "The boot script opened no scene and left nothing to run: nothing can happen in the game."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WindowedGame game(c.boot);
        // The device's programs: without them the window's first error would be theirs.
        fs::copy(fs::path(SOURCE_FOLDER) / "sample" / "vtx_programs", game.Resources() / "vtx_programs");
        // The player is told why, once, in a panel with one button, before the game ends.
        std::atomic<int> shown{0};
        std::string title, message;
        std::vector<std::string> buttons;
        bool gameStillOpen = false;
        Cocoa::AlertPanel::SetTestHook([&](const Cocoa::AlertPanel &panel) {
            ++shown;
            title = panel.Title();
            message = panel.Message();
            buttons = panel.Buttons();
            // Sampled inside the hook, since after Run has returned nothing tells whether the
            // window object still existed when the panel came up.
            gameStillOpen = GetGameWindowObject() != nullptr;
            return Cocoa::AlertPanel::kDefault;
        });
        GameAppDelegate app;
        const int status = game.Run(app, [&] {
            // The application may not be up yet when the step starts, so the step waits for
            // getMain() to be set and then for it to be null again. Waiting for null alone could
            // succeed at once, before the game had begun.
            EXPECT_TRUE(WaitUntil([] { return GameAppDelegate::getMain() != nullptr; }, kHang));
            // The application ends by itself; closing it is only the safety net of a failure.
            if (!WaitUntil([] { return GameAppDelegate::getMain() == nullptr; }, kHang)) {
                ADD_FAILURE() << "the game still runs";
                app.forceQuit();
            }
        });
        EXPECT_EQ(status, 1);
        Cocoa::AlertPanel::SetTestHook({});
        EXPECT_EQ(shown.load(), 1);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(buttons.size(), 1u);
        EXPECT_TRUE(gameStillOpen);
    }
}

TEST(GameAppDelegate, AKeyPressedOnTheDisplayReachesTheInputMapper) {
    // The test's own connection to the X server. Input faked over it travels through the server to
    // the window, as a keyboard's does, instead of being put into SDL's queue. During the run only
    // the step uses it.
    Display *display = XOpenDisplay(nullptr);
    if (!display || !Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        GTEST_SKIP() << "no XTest";
    // Both handlers append to key.txt, so the file keeps the order and the number of the calls: a
    // lost, doubled or swapped event gives a text other than "A down A up".
    WindowedGame game("local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n"
                      "function OnKeyA() local k = io.open('key.txt', 'a') k:write('A down ') k:close() end\n"
                      "function OnKeyAUp() local k = io.open('key.txt', 'a') k:write('A up') k:close() end\n");
    // The handlers are registered by name here, before the run; the functions exist only once the
    // boot script has defined them. The mapper is deleted after the run, so it outlives the game
    // that uses it.
    auto *mapper = new InputMapper;
    mapper->AddEvent(static_cast<InputCode>('A'), InputMapper::eEvent_Down, "OnKeyA");
    mapper->AddEvent(static_cast<InputCode>('A'), InputMapper::eEvent_Up, "OnKeyAUp");
    mapper->SetActive(true);

    GameAppDelegate app;
    const int status = game.Run(app, [&] {
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(game.Resources() / "booted.txt"); }, kHang));
        // The pointer over the window gives it the keys (no window manager: the focus follows it).
        int width = DisplayWidth(display, DefaultScreen(display));
        int height = DisplayHeight(display, DefaultScreen(display));
        XTestFakeMotionEvent(display, DefaultScreen(display), width / 2, height / 2, 0);
        // XSync sends the request and waits until the server has handled it, but not until the
        // game has. The pause after it leaves the window time to get the focus before the key
        // comes.
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
        // Keycodes depend on the server's keyboard map, so the code is looked up. XK_a is the key
        // without Shift, and the mapper knows the same key as 'A'.
        const KeyCode a = XKeysymToKeycode(display, XK_a);
        XTestFakeKeyEvent(display, a, True, 0);
        XSync(display, False);
        std::this_thread::sleep_for(100ms);
        XTestFakeKeyEvent(display, a, False, 0);
        XSync(display, False);
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(game.Resources() / "key.txt") == "A down A up"; }, kHang))
            << ReadFile(game.Resources() / "key.txt");
        // The step ends the run itself, and the status 0 checked below shows that this counts as a
        // normal end.
        app.forceQuit();
    });
    XCloseDisplay(display);
    EXPECT_EQ(status, 0);
    delete mapper;
}
#endif
