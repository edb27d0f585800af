#include <chrono>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Shared/WindowsCompat/LaunchClock.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "chore/PlaybackController.h"
#include "core/Random.h"
#include "script/FrameTime.h"
#include "support/OwnNameTable.h"
#include "engine/GameEngineCommand.h"
#include "engine/GameWindow.h"
#include "script/Periodic.h"
#include "platform/Cocoa/NoDisplay.h"
#include "platform/Cocoa/SystemLog.h"
#include "resource/SaveGame.h"
#include "scene/Agent.h"
#include "render/RenderDevice.h"
#include "render/RenderObjectInterface.h"
#include "scene/Scene.h"
#include "script/GameLogic.h"
#include "script/InputMapper.h"
#include "script/LuaCompat.h"
#include "script/ScriptManager.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/LogCapture.h"

namespace {

std::vector<std::string> gLoopCalls;
uint32_t gNowMilliseconds = 0;

void Record(const std::string &call) {
    gLoopCalls.push_back(call);
}

// Record(text) for the tests' scripts.
int RecordFromLua(lua_State *L) {
    Record(lua_tostring(L, 1) ? lua_tostring(L, 1) : "");
    return 0;
}

class Probe : public Periodic {
public:
    void Update() override { Record("periodic"); }
};

// A drawn object of a scene: records the scene's name when drawn (once a pass).
class DrawProbe : public RenderObjectInterface {
public:
    DrawProbe(Scene *scene, std::string name) : RenderObjectInterface(scene), mName(std::move(name)) {}
    void Render(int32_t pass) override {
        if (pass == 0)
            Record("render " + mName);
    }
    std::string mName;
};

// The sample game's files (its scene and the property sets the scene names) in the data folder. Its
// scripts and its archive stay behind: the enciphered scripts in the archive would be read in place
// of a test's own boot script.
void CopySampleGame() {
    for (const auto &entry : std::filesystem::directory_iterator(SAMPLE_FOLDER))
        if (entry.is_regular_file() && entry.path().extension() != ".md" && entry.path().extension() != ".lua" &&
            entry.path().extension() != ".qvarch")
            std::filesystem::copy_file(entry.path(), std::filesystem::current_path() / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
}

class GameEngineLoop : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        CopySampleGame();
        Start();
        ASSERT_NE(gpGameWindow, nullptr);
        gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds; };
        gbMillisecondFrameClock = true;
        gTimeScale = 1.0f;
        Frame(5000); // settles the clock: a long stall counts as no time
        LuaCompat::RegisterGlobal(ScriptManager::GetLuaState(), "Record", &RecordFromLua);
        gLoopCalls.clear();
    }
    void TearDown() override {
        gbFrameCap = false;
        EngineFixture::TearDown();
    }

    static bool Frame(uint32_t milliseconds) {
        gNowMilliseconds += milliseconds;
        return GameEngine_Loop();
    }

    // The first value of a Lua expression, as tostring makes it.
    static std::string Lua(const char *expression) {
        const DCArray<String> values = ScriptManager::ExecuteCommand(expression);
        return values.mSize > 0 ? std::string(values.mpStorage[0].c_str()) : std::string();
    }
};

void OnTestKey(int value) {
    Record("key callback " + std::to_string(value));
}

} // namespace

TEST_F(GameEngineLoop, OneFrameRunsTheStepsInTheirOrder) {
    // Each step of the frame leaves a mark: a playing controller advances, a queued scene open runs
    // its entry command, a queued key reaches its mapping, a changed key calls its callback, a
    // queued script runs, a periodic object updates, and the scenes draw.
    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(10.0f);
    controller->Play();
    // The update after Play only clears the start; the next one advances the time.
    EXPECT_TRUE(Frame(40));
    ASSERT_EQ(controller->GetTime(), 0.0f);
    static PlaybackController *sController;
    sController = controller;
    LuaCompat::RegisterGlobal(ScriptManager::GetLuaState(), "ControllerAdvanced", [](lua_State *L) {
        lua_pushboolean(L, sController->GetTime() > 0.0f);
        return 1;
    });
    ScriptManager::ExecuteCommand("function Mark(step) Record(step .. (ControllerAdvanced() and ' late' or ' early')) end\n"
                                  "function OnKey() Mark('input') end\n"
                                  "function Waiting() coroutine.yield() Mark('scripts') end");
    // An add (not an open, which would reset the world first) runs its entry command at the update.
    Scene::QueueAdd("room.scene", "Mark('scenes')");
    InputMapper mapper;
    mapper.AddEvent(static_cast<InputCode>('A'), InputMapper::eEvent_Down, "OnKey");
    mapper.SetActive(true);
    ASSERT_TRUE(InputMapper::IsInputEnabled()) << "the game window is in play mode";
    InputMapper::QueueRawEvent(static_cast<InputCode>('A'), InputMapper::eEvent_Down, 0.0f, 0.0f, nullptr);
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    ASSERT_NE(prefs, nullptr);
    prefs->AddCallback("Test Key", &OnTestKey);
    prefs->SetKeyValue("Test Key", 7);
    // A script thread waiting for the next frame.
    ScriptManager::CallFunction("Waiting", nullptr, nullptr);
    Probe probe;
    gLoopCalls.clear();

    EXPECT_TRUE(Frame(40));
    EXPECT_EQ(gLoopCalls, (std::vector<std::string>{"scenes late", "input late", "key callback 7",
                                                    "scripts late", "periodic"}))
        << "controllers, scenes, input, key callbacks, script threads, periodic objects";
    EXPECT_TRUE(Scene::IsSceneActive("room.scene"));

    // The drawing: every visible active scene in render-priority order, a hidden one skipped.
    Scene *room = Scene::FindActiveScene("room.scene");
    ASSERT_NE(room, nullptr);
    DrawProbe drawn(room, "room");
    gLoopCalls.clear();
    EXPECT_TRUE(Frame(40));
    EXPECT_EQ(gLoopCalls, (std::vector<std::string>{"periodic", "render room"}));
    room->SetHidden(true);
    gLoopCalls.clear();
    EXPECT_TRUE(Frame(40));
    EXPECT_EQ(gLoopCalls, (std::vector<std::string>{"periodic"}));

    // A stall of more than a second is no time: nothing advances and nothing is drawn.
    const float before = controller->GetTime();
    gLoopCalls.clear();
    EXPECT_TRUE(Frame(1500));
    EXPECT_EQ(gFrameTime, 0.0f);
    EXPECT_TRUE(gLoopCalls.empty());
    EXPECT_EQ(controller->GetTime(), before);

    // Half a second counts as 0.2 s.
    EXPECT_TRUE(Frame(500));
    EXPECT_FLOAT_EQ(controller->GetTime(), before + 0.2f);
    controller = nullptr;
}

TEST_F(GameEngineLoop, TheSampleSceneOpensAndItsAgentsAreSetUpAtTheNextUpdate) {
    ScriptManager::ExecuteCommand("function OnSetupAgent(agent) Record('setup') end");
    Scene::QueueOpen("room.scene");
    EXPECT_TRUE(Frame(40));
    ASSERT_TRUE(Scene::IsSceneActive("room.scene"));
    EXPECT_NE(Agent::FindAgent("Cup").get(), nullptr);
    EXPECT_TRUE(gLoopCalls.empty()) << "set-up runs at the update after creation";
    EXPECT_TRUE(Frame(40));
    EXPECT_GE(gLoopCalls.size(), 4u) << "the scene agent and the three props";
    // The end of the run resets the world: the scene is shut down.
    Scene::ResetGameWorld();
    EXPECT_FALSE(Scene::IsAnySceneActive());
}

TEST_F(GameEngineLoop, AFrameHandsQueuedKeysToTheInputMappersAndCarriesOutAPendingLoad) {
    ScratchFolder::Write("_game.lua", "loads = (loads or 0) + 1\n"
                                      "function OnKey(event) pressed = event.code end\n");
    ScriptManager::SetPendingScript("_game.lua");
    ASSERT_TRUE(Frame(40));
    ASSERT_EQ(Lua("loads"), "1");

    // A key pressed in the game window's play mode reaches the mapping at the next frame.
    InputMapper mapper;
    mapper.AddEvent(static_cast<InputCode>('A'), InputMapper::eEvent_Down, "OnKey");
    mapper.SetActive(true);
    Windows::SendMessage(gpGameWindow->m_hWnd, Windows::WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(Lua("pressed"), "nil");
    ASSERT_TRUE(Frame(40));
    EXPECT_EQ(Lua("pressed"), "65");

    // A load asked for between frames waits for the frame boundary, where it resets the world
    // (the input mappers are deactivated), restores the saved game logic and starts the saved
    // script in a new Lua state.
    PropertySet *logic = GetGameLogicProps().GetObject();
    ASSERT_NE(logic, nullptr);
    logic->SetKeyValue("Doors Open", 2);
    String name("slot");
    ASSERT_TRUE(SaveGame::Save(name));
    logic->SetKeyValue("Doors Open", 5);
    SaveGame::RequestLoad("slot");
    EXPECT_EQ(*logic->GetKeyValue<int>("Doors Open", false), 5);
    EXPECT_TRUE(mapper.IsActive());
    ASSERT_TRUE(Frame(40));
    EXPECT_FALSE(SaveGame::IsLoadPending());
    EXPECT_FALSE(mapper.IsActive()) << "the world was reset";
    ASSERT_EQ(GetGameLogicProps().GetObject(), logic);
    ASSERT_NE(logic->GetKeyValue<int>("Doors Open", false), nullptr);
    EXPECT_EQ(*logic->GetKeyValue<int>("Doors Open", false), 2);
    EXPECT_EQ(Lua("loads"), "1");
    EXPECT_EQ(Lua("pressed"), "nil");
}

TEST_F(GameEngineLoop, TheFrameCapMeasuresTheRealFrame) {
    gbFrameCap = true;
    using Clock = std::chrono::steady_clock;
    // The clock moves by the frame's work between the frame's reading and the cap's: each frame
    // is a frame of that many milliseconds.
    static uint32_t sWork;
    gFrameClockSource.mpMilliseconds = [] {
        static bool sFrameReading = false;
        sFrameReading = !sFrameReading;
        return sFrameReading ? gNowMilliseconds : gNowMilliseconds += sWork;
    };
    // A stopped game clock does not make a 50 ms frame sleep: 48 such frames take far less than the
    // two seconds that stretching each to 1/24 s would sleep.
    gTimeScale = 0.0f;
    sWork = 50;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 48; ++i)
        GameEngine_Loop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    // A 10 ms frame is stretched to 1/24 s: 31 ms of sleep.
    gTimeScale = 1.0f;
    sWork = 10;
    start = Clock::now();
    GameEngine_Loop();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(31));
    // On the real clock, which also sees the wait that ended the frame before, every frame is
    // stretched: 12 frames of little work take 12 waits, about half a second.
    gFrameClockSource.mpMilliseconds = &Windows::timeGetTime;
    GameEngine_Loop();
    start = Clock::now();
    for (int i = 0; i < 12; ++i)
        GameEngine_Loop();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(12 * 40));
}

// Closes the game window at the third frame of the play, noting whether the play runs inside the
// command, and counts the frames.
class CloseAtThirdFrame : public Periodic {
public:
    void Update() override {
        if (++mFrames == 3) {
            mbExecutingDuringPlay = IsExecutingCommandLine();
            Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
        }
    }
    int mFrames = 0;
    bool mbExecutingDuringPlay = false;
};

TEST_F(GameEngineLoop, ABootRunPlaysUntilTheWindowClosesThenTheOuterRunMakesOneMoreFrame) {
    // The boot script keeps a script thread alive, so that a run without a display plays on too.
    ScratchFolder::Write("_boot.lua", "booted = true\n"
                                      "function Forever() while true do coroutine.yield() end end\n"
                                      "ThreadStart(Forever)\n");
    CloseAtThirdFrame probe;
    gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds += 40; };
    InputMapper mapper;
    mapper.SetActive(true);

    EXPECT_EQ(GameEngine_RunCommand("LoadScript _boot.lua"), 1);
    EXPECT_TRUE(probe.mbExecutingDuringPlay) << "the play runs inside the LoadScript command";
    EXPECT_EQ(probe.mFrames, 5) << "the closing frame, the inner run's last frame and the outer run's one frame";
    EXPECT_FALSE(mapper.IsActive()) << "the end of the run resets the world";
    EXPECT_EQ(gpGameWindow, nullptr);
    EXPECT_EQ(gpEngineObjects->mGameWindow.m_hWnd, nullptr);
    EXPECT_FALSE(gpEngineObjects->mbRunning);
    EXPECT_EQ(gpEngineObjects->mExitCode, 1);
    EXPECT_TRUE(mBoxes.empty());
    const DCArray<String> booted = ScriptManager::ExecuteCommand("booted");
    ASSERT_EQ(booted.mSize, 1);
    EXPECT_EQ(booted.mpStorage[0], "true");
}

// Closes the window at once.
class CloseAtOnce : public Periodic {
public:
    void Update() override { Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0); }
};

TEST_F(GameEngineLoop, AFailingCommandLineShowsItsErrorAndStillRuns) {
    CloseAtOnce probe;
    gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds += 40; };
    EXPECT_EQ(GameEngine_RunCommand("LoadScript"), 1);
    EXPECT_EQ(mBoxes, (std::vector<std::string>{"Command Line Error: LoadScript"}));
}

TEST(GameEngineHeadless, WithoutADisplayTheRunEndsWhenNothingIsLeftToRun) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    GameEngine_Initialize();
    class Counter : public Periodic {
    public:
        void Update() override { ++mFrames; }
        int mFrames = 0;
    } counter;
    gFrameClockSource.mpMilliseconds = [] {
        static uint32_t now = 0;
        return now += 40;
    };
    EXPECT_EQ(GameEngine_RunCommand(nullptr), 1);
    // Nothing was started: a whole frame passes so (a quit asked for in the first would end the run
    // at its end), and the next ends it.
    EXPECT_EQ(counter.mFrames, 2) << "two world updates, then nothing is left";
    GameEngine_Shutdown();
}

TEST(GameEngineHeadless, WithAnOpenSceneOnlyWhatCanStillStartAScriptKeepsTheRunGoing) {
    // The frame the run ends at, with the sample's room open (its idle animations loop) and no script
    // thread left: a controller that ends by itself keeps the run going until it has ended, one that
    // plays or stands still for ever does not, and an error logged ends the run at once.
    enum class Extra { kNothing, kPlayedOnce, kLooping, kPaused, kPlayedOnceThenAnError };
    const struct {
        Extra extra;
        int frames; // 0: until the controller has ended
    } cases[] = {
        {Extra::kNothing, 2}, // the open, then the agents' set-up
        {Extra::kPlayedOnce, 0},
        {Extra::kLooping, 2},
        {Extra::kPaused, 2},
        {Extra::kPlayedOnceThenAnError, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.extra));
        NoDisplay headless;
        PrefsSandbox sandbox;
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        CopySampleGame();
        LogCapture log;
        GameEngine_Initialize();
        Scene::QueueOpen("room.scene");
        Ptr<PlaybackController> controller;
        if (c.extra != Extra::kNothing) {
            controller = new PlaybackController;
            controller->SetLength(1.0f);
            if (c.extra == Extra::kLooping)
                controller->mFlags.mFlags |= PlaybackController::kLooping;
            controller->Play();
            if (c.extra == Extra::kPaused)
                controller->Pause();
        }
        // Counts the frames and logs an error at the fifth when asked to; closes the window at the 200th,
        // so that a run that does not end by itself fails instead of hanging.
        class Frames : public Periodic {
        public:
            explicit Frames(bool error) : mbError(error) {}
            void Update() override {
                ++mCount;
                if (mbError && mCount == 5)
                    SystemLog::Write(SystemLog::kError, "ERROR [Test] went wrong");
                if (mCount == 200)
                    Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
            }
            bool mbError;
            int mCount = 0;
        } frames(c.extra == Extra::kPlayedOnceThenAnError);
        gFrameClockSource.mpMilliseconds = [] {
            static uint32_t now = 0;
            return now += 40;
        };
        EXPECT_EQ(GameEngine_RunCommand(nullptr), 1);
        if (c.frames > 0) {
            EXPECT_EQ(frames.mCount, c.frames);
        } else {
            EXPECT_GT(frames.mCount, 5);
            EXPECT_LT(frames.mCount, 200);
            EXPECT_FALSE(controller->GetActive());
        }
        controller = nullptr;
        GameEngine_Shutdown();
    }
}

TEST(GameEngineHeadless, AScriptOrSceneWaitingForTheNextUpdateKeepsTheRunGoing) {
    // The first script only queues the second, which only queues the scene's open: at the end of
    // each of those frames no thread and no scene is left, yet the run must go on.
    NoDisplay headless;
    PrefsSandbox sandbox;
    NameTable::SetFileName(OwnNameTable());
    NameTable::Enable();
    CopySampleGame();
    ScratchFolder::Write("first.lua", "LoadScript('second.lua')\n");
    ScratchFolder::Write("second.lua", "function room() entered = true end\nSceneOpen('room.scene')\n");
    GameEngine_Initialize();
    class CloseScene : public Periodic {
    public:
        void Update() override {
            if (Scene::IsAnySceneActive()) {
                mbSawScene = true;
                Scene::ResetGameWorld();
            }
        }
        bool mbSawScene = false;
    } closer;
    gFrameClockSource.mpMilliseconds = [] {
        static uint32_t now = 0;
        return now += 40;
    };
    EXPECT_EQ(GameEngine_RunCommand("LoadScript first.lua"), 1);
    EXPECT_TRUE(closer.mbSawScene);
    const DCArray<String> entered = ScriptManager::ExecuteCommand("entered");
    ASSERT_EQ(entered.mSize, 1);
    EXPECT_EQ(entered.mpStorage[0], "true");
    GameEngine_Shutdown();
}

namespace {

// The sample room played twice in one process, each time by an engine of its own (headless: the
// clock and the random numbers are the engine's, whatever draws).
class GameEngineRestart : public EngineFixture {
protected:
    void TearDown() override {
        EngineFixture::TearDown();
        gFrameClockSource = mFoundSource;
    }
    NoDisplay mHeadless;
    const FrameClockSource mFoundSource = gFrameClockSource;
};

} // namespace

TEST_F(GameEngineRestart, AnEngineStartedAgainCountsItsTimeAndDrawsItsRandomNumbersAsTheFirstStartDid) {
    CopySampleGame();
    struct Seen {
        std::string scriptTime;
        float total, average;
        double draws[3];
        bool drawing;
    };
    const auto play = [] {
        Start();
        gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds; };
        gNowMilliseconds = 0;
        Seen seen{};
        seen.drawing = RenderDevice::mbRenderEnabled;
        ScriptManager::ExecuteCommand("function room() end SceneOpen('room.scene')");
        // The room's agents draw random numbers as its time passes (their eyes, their idles).
        for (int32_t frame = 0; frame < 90; ++frame) {
            gNowMilliseconds += 33;
            GameEngine_Loop();
        }
        const DCArray<String> time = ScriptManager::ExecuteCommand("GetTotalTime()");
        seen.scriptTime = time.mSize > 0 ? time.mpStorage[0].c_str() : "";
        seen.total = gTotalTime;
        seen.average = gAverageFrameTime;
        for (double &draw : seen.draws)
            draw = Random::Unit();
        // How a game may leave the clock and the drawing when it ends.
        ScriptManager::ExecuteCommand("SetTimeScale(0.5) RenderEnable(false)");
        gNowMilliseconds += 33;
        GameEngine_Loop();
        GameEngine_Shutdown();
        return seen;
    };
    const Seen first = play();
    EXPECT_TRUE(first.drawing);
    EXPECT_NEAR(first.total, 90 * 0.033f, 1e-4f) << "from its first frame on";
    EXPECT_FLOAT_EQ(first.average, 0.033f);
    const Seen again = play();
    EXPECT_EQ(again.scriptTime, first.scriptTime);
    EXPECT_EQ(again.total, first.total);
    EXPECT_EQ(again.average, first.average);
    for (size_t i = 0; i < std::size(first.draws); ++i)
        EXPECT_EQ(again.draws[i], first.draws[i]) << "draw " << i;
    EXPECT_TRUE(again.drawing);
}
