#include <chrono>
#include <string>
#include <vector>

#include "Shared/WindowsCompat/WinMessages.h"
#include "engine/FrameTime.h"
#include "engine/GameEngineCommand.h"
#include "engine/GameWindow.h"
#include "engine/Periodic.h"
#include "platform/Cocoa/NoDisplay.h"
#include "resource/SaveGame.h"
#include "script/GameLogic.h"
#include "script/InputMapper.h"
#include "script/ScriptManager.h"
#include "tests/engine/EngineFixture.h"

namespace {

std::vector<std::string> gCalls;
uint32_t gNowMilliseconds = 0;

void Record(const std::string &call) {
    gCalls.push_back(call);
}

// Two visible scenes around a hidden one.
Scene *const kSceneA = reinterpret_cast<Scene *>(0x10);
Scene *const kHidden = reinterpret_cast<Scene *>(0x20);
Scene *const kSceneC = reinterpret_cast<Scene *>(0x30);

std::string SceneName(Scene *scene) {
    return scene == kSceneA ? "A" : scene == kHidden ? "hidden" : "C";
}

void InstallRecorders() {
    SubsystemHooks &h = gSubsystemHooks;
    h.mpUpdatePlaybackControllers = [](float t) { Record("controllers " + std::to_string(t)); };
    h.mpUpdateVoiceSounds = [] { Record("voices"); };
    h.mpUpdateAudioSounds = [] { Record("sounds"); };
    h.mpUpdateScenes = [] { Record("scenes"); };
    h.mpProcessInputEvents = [] { Record("input"); };
    h.mpCallPendingCallbacks = [] { Record("key callbacks"); };
    h.mpProcessPendingLoad = [] { Record("save load"); };
    h.mpUpdateScriptThreads = [](float) { Record("scripts"); };
    h.mpUpdateDialogs = [] { Record("dialogs"); };
    h.mpUpdateChoreInstances = [] { Record("chores"); };
    h.mpUpdateAnimationManagers = [](uint32_t mask) { Record(mask == 1 ? "poses" : "animations"); };
    h.mpUpdateNavCams = [] { Record("navcams"); };
    h.mpUpdateMovers = [](float) { Record("movers"); };
    h.mpUpdateTriggers = [] { Record("triggers"); };
    h.mpUpdateWalkAnimators = [](float) { Record("walk animators"); };
    h.mpIsRenderEnabled = [] { return true; };
    h.mpBeginScene = [] { Record("begin"); };
    h.mpClear = [] { Record("clear"); };
    h.mpFirstActiveScene = [] { return kSceneA; };
    h.mpNextActiveScene = [](Scene *scene) {
        return scene == kSceneA ? kHidden : scene == kHidden ? kSceneC : nullptr;
    };
    h.mpIsSceneHidden = [](Scene *scene) { return scene == kHidden; };
    h.mpRenderScene = [](Scene *scene) { Record("render " + SceneName(scene)); };
    h.mpDrawLines = [] { Record("lines"); };
    h.mpClearZBuffer = [] { Record("clear depth"); };
    h.mpDrawCursor = [] { Record("cursor"); };
    h.mpEndScene = [] { Record("end"); };
    h.mpPresent = [] { Record("present"); };
}

class Probe : public Periodic {
public:
    void Update() override { Record("periodic"); }
};

class GameEngineLoop : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Start();
        ASSERT_NE(gpGameWindow, nullptr);
        gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds; };
        gbMillisecondFrameClock = true;
        gTimeScale = 1.0f;
        Frame(5000); // settles the clock: a long stall counts as no time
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

} // namespace

TEST_F(GameEngineLoop, OneFrameRunsTheStepsInTheirOrder) {
    InstallRecorders();
    Probe probe;
    gCalls.clear();
    EXPECT_TRUE(Frame(40));
    const std::vector<std::string> expected = {
        "controllers " + std::to_string(0.04f), "voices", "sounds", "scenes", "input", "key callbacks",
        "save load", "scripts", "key callbacks", "dialogs", "key callbacks", "chores", "animations",
        "key callbacks", "navcams", "movers", "triggers", "periodic", "walk animators", "poses",
        "key callbacks",
        // The frame is drawn: every visible scene with its lines and a depth clear, then the cursor.
        "begin", "clear", "render A", "lines", "clear depth", "render C", "lines", "clear depth", "cursor",
        "end", "present"};
    EXPECT_EQ(gCalls, expected);

    // A stall of more than a second is no time: nothing advances and nothing is drawn.
    gCalls.clear();
    EXPECT_TRUE(Frame(1500));
    EXPECT_EQ(gFrameTime, 0.0f);
    EXPECT_TRUE(gCalls.empty());

    // Half a second counts as 0.2 s.
    EXPECT_TRUE(Frame(500));
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls.front(), "controllers " + std::to_string(0.2f));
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

    // A load asked for between frames waits for the frame boundary, where it resets the world,
    // restores the saved game logic and starts the saved script in a new Lua state.
    PropertySet *logic = GetGameLogicProps().GetObject();
    ASSERT_NE(logic, nullptr);
    logic->SetKeyValue("Doors Open", 2);
    String name("slot");
    ASSERT_TRUE(SaveGame::Save(name));
    logic->SetKeyValue("Doors Open", 5);
    static int sResets;
    sResets = 0;
    gSubsystemHooks.mpResetGameWorld = [] { ++sResets; };
    SaveGame::RequestLoad("slot");
    EXPECT_EQ(*logic->GetKeyValue<int>("Doors Open", false), 5);
    ASSERT_TRUE(Frame(40));
    EXPECT_FALSE(SaveGame::IsLoadPending());
    EXPECT_EQ(sResets, 1);
    ASSERT_EQ(GetGameLogicProps().GetObject(), logic);
    ASSERT_NE(logic->GetKeyValue<int>("Doors Open", false), nullptr);
    EXPECT_EQ(*logic->GetKeyValue<int>("Doors Open", false), 2);
    EXPECT_EQ(Lua("loads"), "1");
    EXPECT_EQ(Lua("pressed"), "nil");
}

TEST_F(GameEngineLoop, TheFrameCapMeasuresTheRealFrame) {
    gbFrameCap = true;
    using Clock = std::chrono::steady_clock;
    // A stopped game clock does not make a 50 ms frame sleep.
    gTimeScale = 0.0f;
    Clock::time_point start = Clock::now();
    Frame(50);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(25));
    // A 10 ms frame is stretched to 1/24 s: 31 ms of sleep.
    gTimeScale = 1.0f;
    start = Clock::now();
    Frame(10);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(31));
}

TEST_F(GameEngineLoop, ABootRunPlaysUntilTheWindowClosesThenTheOuterRunMakesOneMoreFrame) {
    ScratchFolder::Write("_boot.lua", "booted = true\n");
    static int sFrames;
    static int sResets;
    static bool sExecutingDuringPlay;
    sFrames = 0;
    sResets = 0;
    sExecutingDuringPlay = false;
    gSubsystemHooks.mpUpdateScenes = [] {
        if (++sFrames == 3) {
            sExecutingDuringPlay = IsExecutingCommandLine();
            Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
        }
    };
    gSubsystemHooks.mpResetGameWorld = [] { ++sResets; };
    gSubsystemHooks.mpHasScriptThreads = [] { return true; };
    gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds += 40; };

    EXPECT_EQ(GameEngine_RunCommand("LoadScript _boot.lua"), 1);
    EXPECT_TRUE(sExecutingDuringPlay) << "the play runs inside the LoadScript command";
    EXPECT_EQ(sFrames, 5) << "the closing frame, the inner run's last frame and the outer run's one frame";
    EXPECT_EQ(sResets, 2);
    EXPECT_EQ(gpGameWindow, nullptr);
    EXPECT_EQ(gpEngineObjects->mGameWindow.m_hWnd, nullptr);
    EXPECT_FALSE(gpEngineObjects->mbRunning);
    EXPECT_EQ(gpEngineObjects->mExitCode, 1);
    EXPECT_TRUE(mBoxes.empty());
    const DCArray<String> booted = ScriptManager::ExecuteCommand("booted");
    ASSERT_EQ(booted.mSize, 1);
    EXPECT_EQ(booted.mpStorage[0], "true");
}

TEST_F(GameEngineLoop, AFailingCommandLineShowsItsErrorAndStillRuns) {
    gSubsystemHooks.mpUpdateScenes = [] { Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0); };
    gFrameClockSource.mpMilliseconds = [] { return gNowMilliseconds += 40; };
    EXPECT_EQ(GameEngine_RunCommand("LoadScript"), 1);
    EXPECT_EQ(mBoxes, (std::vector<std::string>{"Command Line Error: LoadScript"}));
}

TEST(GameEngineHeadless, WithoutADisplayTheRunEndsWhenNothingIsLeftToRun) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    GameEngine_Initialize();
    static int sFrames;
    sFrames = 0;
    gSubsystemHooks.mpUpdateScenes = [] { ++sFrames; };
    gFrameClockSource.mpMilliseconds = [] {
        static uint32_t now = 0;
        return now += 40;
    };
    EXPECT_EQ(GameEngine_RunCommand(nullptr), 1);
    EXPECT_EQ(sFrames, 1) << "one world update, then nothing is left";
    GameEngine_Shutdown();
    gSubsystemHooks.mpUpdateScenes = nullptr;
}
