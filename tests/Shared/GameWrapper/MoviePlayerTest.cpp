/*
 * Plays small generated movies through the real player and through the proxy that passes its work
 * to the main thread. The real player is driven on the test's own thread, with keys and clicks
 * handed straight to MyMovieWindow::routeEvent instead of coming from an event loop. With the
 * proxy, a game thread gives the orders and polls while the main thread runs the loop. A status of
 * 1 means playing, 0 skipped, 2 ended by itself and -1 nothing to play. Tests that need a movie
 * skip themselves in a build without a decoder.
 */
#include "Shared/Elements/MovieHooks.h"
#include "Shared/GameWrapper/CreateMoviePlayer.h"
#include "Shared/GameWrapper/MyMovieWindow.h"
#include "Shared/GameWrapper/ProxyCommandQueue.h"
#include "Shared/GameWrapper/ProxyMoviePlayer.h"
#include "Shared/GameWrapper/RealMoviePlayer.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/MainThreadEvents.h"
#include "platform/GameShell/GameThread.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceFolderGuard.h"
#include "tests/support/ScratchFolder.h"
#include "tests/Shared/GameWrapper/PlayerTestLimits.h"
#include "tools/movie/MovieContent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A movie of the project's own of the size and length, without sound.
void WriteMovie(const std::string &path, int32_t width, int32_t height, int32_t frames) {
    MovieContent::Settings settings;
    settings.width = width;
    settings.height = height;
    // The frame rate is left at its default. Going by the lengths noted in the tests, 60 frames
    // for five seconds and 3 for a quarter second, it is 12 frames a second.
    settings.frames = frames;
    settings.sampleRate = 0;
    ASSERT_TRUE(MovieContent::WriteMovie(path, settings));
}

// The game's window object of the given size, without a window on the display.
class GameWindow {
public:
    // The size given here is the game area that the players scale and centre their movies in, so
    // the object has to exist before a movie is shown.
    GameWindow(int32_t width, int32_t height) : mObject(BasicHWNDImpOBJC::initWith(width, height, "Game")) {}
    ~GameWindow() {
        mObject->close();
        mObject->release();
    }
    // A copy would close and release the same window object a second time.
    GameWindow(const GameWindow &) = delete;
    GameWindow &operator=(const GameWindow &) = delete;

private:
    BasicHWNDImpOBJC *mObject;
};

// Fields that are not set stay zero, so the key comes without modifiers and not as a repeat.
SDL_Event KeyDown(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event Click() {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    return event;
}

} // namespace

TEST(RealMoviePlayer, ScalesTheMovieNicelyOrToFitTheGameArea) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    WriteMovie("movie.mov", 320, 240, 2);
    // To fit, the smaller ratio counts: in 800 x 500 they are 800/320 = 2.5 and 500/240 = 2.0833,
    // which gives 666.67 x 500. Nice scaling goes in steps instead: 400 x 300 has room for 1.25
    // times the movie, yet it stays at 1.0. The maximum itself is not reached: 1200 x 900 could
    // hold 2.0, but the result is 1.5.
    struct Case {
        int32_t areaWidth, areaHeight;
        bool fit;
        float width, height;
    } const cases[] = {
        {800, 600, false, 480.0f, 360.0f}, // 1.5 fits, 2.0 is the maximum
        {400, 300, false, 320.0f, 240.0f}, // 1.5 does not fit: the movie's own size
        {1200, 900, false, 480.0f, 360.0f},
        {800, 600, true, 800.0f, 600.0f},
        {800, 500, true, 666.6667f, 500.0f},
    };
    for (const Case &c : cases) {
        GameWindow game(c.areaWidth, c.areaHeight);
        RealMoviePlayer *player = new RealMoviePlayer;
        ASSERT_EQ(player->openFile("movie.mov"), 1);
        EXPECT_EQ(player->displayWidth(), 320.0f);
        if (c.fit)
            player->setScaleToFit();
        else
            player->setNiceScaling(0.0f, 2.0f);
        player->show();
        EXPECT_NEAR(player->displayWidth(), c.width, 0.01f) << c.areaWidth << " x " << c.areaHeight;
        EXPECT_NEAR(player->displayHeight(), c.height, 0.01f) << c.areaWidth << " x " << c.areaHeight;
        ASSERT_NE(player->movieView(), nullptr);
        // The space left over is split evenly: a movie of 480 x 360 in an area of 800 x 600 starts
        // at x = 160 and y = 120.
        const QuickTime::Rect &frame = player->movieView()->view().Frame();
        EXPECT_NEAR(frame.x, (c.areaWidth - c.width) / 2.0f, 0.01f) << "centred";
        EXPECT_NEAR(frame.y, (c.areaHeight - c.height) / 2.0f, 0.01f) << "centred";
        EXPECT_TRUE(player->movieWindow()->isVisible());
        EXPECT_EQ(MyMovieWindow::keyWindow(), player->movieWindow());
        player->Release();
        // The release has to give up the key window as well, or later events would be routed to
        // the window of a player that is gone.
        EXPECT_EQ(MyMovieWindow::keyWindow(), nullptr);
    }
}

TEST(RealMoviePlayer, OpensMoviesOnly) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    ScratchFolder::Write("words.mov", "not a movie");
    RealMoviePlayer *player = new RealMoviePlayer;
    EXPECT_EQ(player->statusValue(), -1);
    // An empty name is answered with 0, a missing file or one that is no movie with -1. To learn
    // whether a movie was opened, a caller has to test for a value above 0.
    EXPECT_EQ(player->openFile(""), 0);
    EXPECT_EQ(player->openFile("missing.mov"), -1);
    EXPECT_EQ(player->openFile("words.mov"), -1);
    EXPECT_EQ(player->statusValue(), -1);
    player->play(31);
    EXPECT_EQ(player->statusValue(), -1) << "nothing to play";
    player->Release();
}

TEST(RealMoviePlayer, PlaysNoMovieThatLeadsOutOfTheGamesFolders) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    namespace fs = std::filesystem;
    EnvironmentGuard environment{"QUORVANE_USER_DIRECTORY"};
    // Takes the variable out of the environment, so that the outcome does not depend on how the
    // test program was started.
    EnvironmentGuard::Put("QUORVANE_USER_DIRECTORY", nullptr);
    ResourceFolderGuard resourceFolder;
    ScratchFolder folder;
    const fs::path outside = folder.Path() / "outside";
    fs::create_directories("game/Movies");
    fs::create_directories(outside);
    WriteMovie("game/Movies/intro.mov", 32, 32, 2);
    WriteMovie((outside / "other.mov").string(), 32, 32, 2);
    // A relative link is resolved from the folder it lies in: from game/Movies, two steps up lead
    // to the scratch folder and from there into outside.
    fs::create_symlink("../../outside/other.mov", "game/Movies/out-relative.mov");
    fs::create_symlink(outside / "other.mov", "game/Movies/out-absolute.mov");
    fs::create_directory_symlink(outside, "game/Movies/out-folder");
    Bundle::SetResourceFolder((folder.Path() / "game").string());
    // The names below are resolved from inside Movies. One step up is therefore still within the
    // game folder, while two steps up leave it.
    fs::current_path("game/Movies");
    const std::string outsideMovie = (outside / "other.mov").string();
    // What counts is where a path leads and not how it is spelt. The second name has backslashes
    // and a parent step but comes back into Movies, so it opens. The three names that go through
    // links contain no parent step, yet they are refused because their targets lie outside.
    const struct {
        std::string name;
        int32_t real; // RealMoviePlayer::openFile; the proxy answers 0 for every refused name
    } cases[] = {
        {"intro.mov", 1},
        {"..\\Movies\\intro.mov", 1},
        {"out-relative.mov", -1},
        {"out-absolute.mov", -1},
        {"out-folder/other.mov", -1},
        {"../../outside/other.mov", -1},
        {outsideMovie, -1},
    };
    LogCapture log;
    for (const auto &c : cases) {
        RealMoviePlayer *player = new RealMoviePlayer;
        EXPECT_EQ(player->openFile(c.name.c_str()), c.real) << c.name;
        player->Release();
        // The names that open are done here; what follows checks how a refusal is logged and how
        // the proxy answers it.
        if (c.real > 0)
            continue;
        // The capture spans the whole loop, so the lines of earlier cases are still in it. The
        // quoted name picks out those of this case.
        const std::vector<std::string> lines = log.Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string &line) {
                                    return line.find("WARNING") != std::string::npos &&
                                           line.find("\"" + c.name + "\"") != std::string::npos;
                                }))
            << c.name;
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), "DEBUG [Movie] There is no movie \"" + c.name + "\".") !=
                    lines.end())
            << c.name;
        ProxyMoviePlayer *proxy = new ProxyMoviePlayer(new RealMoviePlayer, ProxyCommandQueue::Get());
        EXPECT_EQ(proxy->openFile(c.name.c_str()), 0) << c.name;
        // No event loop runs in this test, so a command handed to the main thread would still be
        // waiting in the queue.
        EXPECT_TRUE(ProxyCommandQueue::Get().IsEmpty()) << c.name << ": refused before the main thread";
        proxy->Release();
    }
    fs::current_path(folder.Path());
}

TEST(RealMoviePlayer, SkipsOnlyByWhatItsFlagsAllowAndTheSkipSticks) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    // Has to outlast the key checks: a movie that ended meanwhile would answer 2 where 1 is
    // expected.
    WriteMovie("movie.mov", 160, 120, 60); // five seconds
    GameWindow game(800, 600);
    // SDL_PushEvent and SDL_PeepEvents below need SDL's event queue, which this starts without
    // opening a window.
    SDL_InitSubSystem(SDL_INIT_EVENTS);

    // Flags 1: a click skips, no key does.
    RealMoviePlayer *clickOnly = new RealMoviePlayer;
    ASSERT_EQ(clickOnly->openFile("movie.mov"), 1);
    clickOnly->play(1);
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_x, SDLK_RETURN, SDLK_SPACE}) {
        // True says that the movie window took the event, not that it skipped: keys that the flags
        // do not allow are swallowed too.
        EXPECT_TRUE(MyMovieWindow::routeEvent(KeyDown(key)));
        EXPECT_EQ(clickOnly->getStatus(), 1) << SDL_GetKeyName(key);
    }
    EXPECT_TRUE(MyMovieWindow::routeEvent(Click()));
    EXPECT_EQ(clickOnly->statusValue(), 0);
    clickOnly->Release();

    // Flags 2: Escape and any other key skip, Return and Space do not. A key pressed before the
    // movie starts is dropped.
    SDL_Event early = KeyDown(SDLK_ESCAPE);
    ASSERT_EQ(SDL_PushEvent(&early), 1);
    RealMoviePlayer *keys = new RealMoviePlayer;
    ASSERT_EQ(keys->openFile("movie.mov"), 1);
    keys->play(2);
    // Without a buffer SDL_PeepEvents only counts the waiting events of the given range. A count
    // of 0 shows that play() has removed the Escape pushed before it.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP), 0);
    EXPECT_EQ(keys->getStatus(), 1);
    EXPECT_TRUE(MyMovieWindow::routeEvent(Click()));
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_SPACE}) {
        MyMovieWindow::routeEvent(KeyDown(key));
        EXPECT_EQ(keys->getStatus(), 1) << SDL_GetKeyName(key);
    }
    MyMovieWindow::routeEvent(KeyDown(SDLK_x));
    // statusValue() reads the status without acting on it. The skip is noted at once, but the
    // movie runs on until getStatus() is called, so a caller has to keep polling for the movie to
    // stop.
    EXPECT_EQ(keys->statusValue(), 0);
    EXPECT_TRUE(keys->movieView()->view().IsPlaying());
    // The first poll stops the movie; the skip is still seen by every later one.
    EXPECT_EQ(keys->getStatus(), 0);
    EXPECT_FALSE(keys->movieView()->view().IsPlaying());
    EXPECT_EQ(keys->getStatus(), 0);
    keys->Release();

    // A skip is not taken back, so Escape can only be tried on a new player.
    RealMoviePlayer *escape = new RealMoviePlayer;
    ASSERT_EQ(escape->openFile("movie.mov"), 1);
    escape->play(2);
    MyMovieWindow::routeEvent(KeyDown(SDLK_ESCAPE));
    EXPECT_EQ(escape->getStatus(), 0);
    escape->Release();
}

TEST(RealMoviePlayer, AMovieThatEndsBySelfEndsWithStatus2) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    WriteMovie("short.mov", 160, 120, 3); // a quarter second
    GameWindow game(800, 600);
    RealMoviePlayer *player = new RealMoviePlayer;
    ASSERT_EQ(player->openFile("short.mov"), 1);
    player->play(31);
    // The movie ends during the second play waits; a busy machine may hold its thread back longer.
    int32_t status = 1;
    const Clock::time_point start = Clock::now();
    while ((status = player->getStatus()) == 1 && Clock::now() - start < kHang)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(status, 2);
    player->Release();
}

TEST(ProxyMoviePlayer, AMissingFileIsAnsweredWithoutTheMainThread) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    ScratchFolder folder;
    // Wake-ups that earlier tests of the program left for a main thread that never ran.
    SDL_Event event;
    // The queue has to be empty before the proxy is used; otherwise the last check could find an
    // event that this test did not cause.
    while (MainThreadEvents::Take(event)) {
    }
    ProxyMoviePlayer *proxy = new ProxyMoviePlayer(new RealMoviePlayer, ProxyCommandQueue::Get());
    EXPECT_EQ(proxy->openFile("missing.mov"), 0);
    EXPECT_TRUE(ProxyCommandQueue::Get().IsEmpty());
    proxy->Release();
    EXPECT_TRUE(ProxyCommandQueue::Get().IsEmpty());
    EXPECT_FALSE(MainThreadEvents::Take(event)) << "the main thread was never woken";
}

TEST(ProxyMoviePlayer, PlaysOnTheMainThreadAndAnswersPlayingUntilThePlayCommandEnds) {
    if (!QuickTime::Movie::Available())
        GTEST_SKIP() << "this build has no movie decoder";
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    ScratchFolder folder;
    WriteMovie("short.mov", 160, 120, 3);
    GameWindow game(800, 600);
    // Has to come before the game thread starts: CreateMoviePlayer gives a proxy only to a thread
    // other than the main one, and the proxy needs this thread's loop to carry out its commands.
    Cocoa::EventLoop::Claim();
    std::atomic<bool> done{false};
    // The game thread writes these plain variables and this thread reads them only after the join;
    // done is the one watched while both run. The starting value -2 is no expected answer, so a
    // result that was never set is noticed.
    bool proxied = false;
    int32_t opened = 0, missing = -2, finalStatus = -2;
    double firstOther = -1.0;
    RealMoviePlayer *real = nullptr;
    std::thread gameThread([&] {
        Tovik::MoviePlayer *player = CreateMoviePlayer();
        ProxyMoviePlayer *proxy = dynamic_cast<ProxyMoviePlayer *>(player);
        proxied = proxy != nullptr;
        if (proxy) {
            real = proxy->real();
            // A failed open does not use the player up: the same one opens short.mov next.
            missing = proxy->openFile("missing.mov");
            opened = proxy->openFile("short.mov");
            proxy->setNiceScaling(0.0f, 2.0f);
            // Taken before play(), so that the time measured includes the play command's wait. The
            // movie lasts only a quarter second, so a result of at least 1.0 cannot come from its
            // length.
            const Clock::time_point start = Clock::now();
            proxy->play(31);
            int32_t status = 1;
            // The poll finds the quarter-second movie ended after the play command's wait, within
            // a second on a quiet machine; the limit only guards against a hang.
            while ((status = proxy->getStatus()) == 1 && Clock::now() - start < kHang)
                GameThreadYield();
            firstOther = std::chrono::duration<double>(Clock::now() - start).count();
            finalStatus = status;
        }
        player->Release();
        // The flag is set before the loop is woken. In the other order the loop could wake, find
        // it still false and go back to sleep with no further wake-up to come.
        done = true;
        Cocoa::EventLoop::Wake();
    });
    Cocoa::EventLoop::RunUntil(done);
    gameThread.join();
    ASSERT_TRUE(proxied) << "a thread other than the main thread gets a proxy";
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(finalStatus, 2) << "the poll finds the movie ended";
    EXPECT_GE(firstOther, 1.0) << "the play command's wait of a second";
    // The real player may be gone by now. The pointer is only used to ask whether the queue still
    // knows it and is not followed here.
    EXPECT_FALSE(ProxyCommandQueue::Get().isRegistered(real));
    Cocoa::EventLoop::RemoveTimers();
}

TEST(MovieHooks, ReachTheShellsPlayersOnlyWhileTheShellFillsThem) {
    // With no hooks set, asking for a player gives null and asking for the intro gives false, so a
    // caller can tell that nothing was played.
    EXPECT_EQ(Tovik::MovieHooks::CreatePlayer(), nullptr);
    EXPECT_FALSE(Tovik::MovieHooks::PlayIntroSequence(true));
    // Static, so that the lambda below can reach it without a capture; only a lambda without
    // captures converts to a plain function pointer.
    static bool introFirst = false;
    Tovik::MovieHooks::Set(&CreateMoviePlayer, [](bool first) { introFirst = first; });
    Tovik::MoviePlayer *player = Tovik::MovieHooks::CreatePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_NE(dynamic_cast<RealMoviePlayer *>(player), nullptr) << "the calling thread runs no event loop";
    player->Release();
    EXPECT_TRUE(Tovik::MovieHooks::PlayIntroSequence(true));
    EXPECT_TRUE(introFirst);
    // The hooks are shared by the whole program. Clearing them brings back the state checked at
    // the start, for this test's last line and for the tests that follow.
    Tovik::MovieHooks::Clear();
    EXPECT_EQ(Tovik::MovieHooks::CreatePlayer(), nullptr);
}
