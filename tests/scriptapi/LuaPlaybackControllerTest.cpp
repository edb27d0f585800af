// The playback controller, audio, voice and movie functions: the call frame they share, the play
// pattern, waits that end when a controller is killed, and the controller operations.
#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "resource/ResourceRequester.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "Shared/Elements/MovieHooks.h"
#include "scriptapi/MoviePlayback.h"
#include "tests/scriptapi/MediaTestSupport.h"

namespace {

class LuaPlaybackControllerTest : public MediaTest {
protected:
    LuaPlaybackControllerTest() {
        Cache("theme.aud", new AudioData())->mLength = 10.0f;
        Cache("silence.aud", new AudioData());
        Cache("hello.vox", new VoiceData())->mLength = 2.0f;
    }
    ~LuaPlaybackControllerTest() override { Tovik::MovieHooks::Clear(); }

    // The newest controller of that name.
    static PlaybackController *Named(const char *name) {
        for (PlaybackController *c = PlaybackController::GetList().mpTail; c; c = c->mpPrev)
            if (c->mName == name)
                return c;
        return nullptr;
    }
};

TEST_F(LuaPlaybackControllerTest, TheFrameReportsCountsAndBadObjects) {
    Take("ScriptError");
    CallFromEngine("ControllerPlay", 2);
    EXPECT_EQ(Take("ScriptError"),
              std::vector<std::string>{"Console:(ControllerPlay)Expected 1 arguments, but received 2 arguments"});
    Run("ControllerPlay(5)");
    std::vector<std::string> errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors, ": Parameter is not a valid Quorvane object! (no table)"));
    // The kill reads the argument twice: once for its script object, once for the controller.
    Run("ControllerKill(5)");
    errors = Take("ScriptError");
    EXPECT_EQ(errors.size(), 2u);
    Run("ControllerPlay(nil)");
    EXPECT_TRUE(Take("ScriptError").empty());
    // The getters' answers without a controller.
    EXPECT_EQ(Run("return ControllerGetLength(nil), ControllerIsPlaying(nil), ControllerGetTime(nil), "
                  "ControllerGetContribution(nil)"),
              (std::vector<std::string>{"nil", "false", "0", "0"}));
}

TEST_F(LuaPlaybackControllerTest, TheTraceFlagOutlivesARebuiltState) {
    ScriptManager::SetFunctionTrace("ControllerPlay", true);
    ScriptManager::Initialize();
    Take("ScriptOutput");
    CallFromEngine("ControllerPlay", 1);
    EXPECT_EQ(Take("ScriptOutput"), std::vector<std::string>{"ControllerPlay:Console"});
    // A wrong count writes only the error line.
    CallFromEngine("ControllerPlay", 0);
    EXPECT_TRUE(Take("ScriptOutput").empty());
    ScriptManager::SetFunctionTrace("ControllerPlay", false);
}

TEST_F(LuaPlaybackControllerTest, AudioPlayHandsOutAPlayingControllerNamedByItsRecord) {
    EXPECT_EQ(Run("c = AudioPlay('theme') return ControllerIsPlaying(c), ControllerGetLength(c), "
                  "ControllerGetContribution(c)"),
              (std::vector<std::string>{"true", "10", "1"}));
    PlaybackController *controller = Named("theme.aud");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->mFlags.mFlags & PlaybackController::kScriptHeld);
    // A second argument nil reads as volume 0; a negative fade only plays.
    EXPECT_EQ(Run("return ControllerGetContribution(AudioPlay('theme.wav', nil)), "
                  "ControllerGetContribution(AudioPlay('theme', 0.5, -1))"),
              (std::vector<std::string>{"0", "0.5"}));
    EXPECT_EQ(Run("return AudioPlay('nothing'), VoicePlay('nothing'), GetVoiceLength('nothing'), "
                  "GetVoiceLength('hello')"),
              (std::vector<std::string>{"nil", "nil", "0", "2"}));
    // A voice marked as a language line, also by the number 0.
    Run("v = VoicePlay('hello', 1, 0)");
    EXPECT_TRUE(Named("hello.vox")->mFlags.mFlags & PlaybackController::kVoice);
}

TEST_F(LuaPlaybackControllerTest, TimesWrapAndFractionsScaleByTheLength) {
    Run("c = AudioPlay('theme') ControllerSetTime(c, 12)");
    EXPECT_EQ(Run("return ControllerGetTime(c)"), std::vector<std::string>{"2"});
    Named("theme.aud")->SetLength(8.0f);
    Run("ControllerSetTimePercent(c, 0.5) ControllerSetLooping(c, 0)");
    EXPECT_EQ(Run("return ControllerGetTime(c)"), std::vector<std::string>{"4"});
    EXPECT_TRUE(Named("theme.aud")->mFlags.mFlags & PlaybackController::kLooping);
    Run("ControllerPause(c)");
    EXPECT_EQ(Run("return ControllerIsPlaying(c)"), std::vector<std::string>{"true"});
    Run("ControllerStop(c)");
    EXPECT_EQ(Run("return ControllerIsPlaying(c)"), std::vector<std::string>{"false"});
    Run("ControllerSetVolume(c, 3) ControllerSetMusic(c, true) ControllerDisableTimeSync(c, 1)");
    EXPECT_EQ(Run("return ControllerGetContribution(c)"), std::vector<std::string>{"3"});
    EXPECT_EQ(Named("theme.aud")->mFlags.mFlags & (PlaybackController::kMusic | PlaybackController::kNoTimeSync),
              PlaybackController::kMusic | PlaybackController::kNoTimeSync);
}

TEST_F(LuaPlaybackControllerTest, WaitsEndInsideTheKill) {
    // A fade-out without time stops and kills at once: the waiting thread resumes inside the call.
    Run("c = AudioPlay('theme') log = '' function w() ControllerWait(c) log = log .. 'woke' end");
    Run("ThreadStart(w) ControllerFadeOut(c, 0) log = log .. '|after'");
    EXPECT_EQ(Run("return log"), std::vector<std::string>{"woke|after"});

    // A sound played to its end: the wait returns within the frame of the kill.
    Run("done = 0 function f() AudioPlayAndWait('theme') done = 1 end ThreadStart(f)");
    Frame(0.1f); // the first update only ends the started state
    Frame(6.0f);
    Frame(6.0f); // past the end: marked ended
    EXPECT_EQ(Run("return done"), std::vector<std::string>{"0"});
    PlaybackController::UpdateAll(0.1f); // killed
    EXPECT_EQ(Run("return done"), std::vector<std::string>{"1"});

    // A sound of no length ends at once, so its wait returns.
    Run("silent = 0 function s() AudioPlayAndWait('silence') silent = 1 end ThreadStart(s)");
    EXPECT_EQ(Run("return silent"), std::vector<std::string>{"1"});

    // A missing resource returns at once; outside a script thread (a script file's top level) the
    // wait reports and returns.
    Take("ScriptError");
    ScratchFolder::Write("top.lua", "AudioPlayAndWait('nothing') VoicePlayAndWait('hello') ChorePlayAndWait('none') top = 1");
    ASSERT_TRUE(ScriptManager::DoLoad("top.lua"));
    const std::vector<std::string> errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors, "(VoicePlayAndWait)Cannot wait outside a script thread!"));
    EXPECT_EQ(Run("return top"), std::vector<std::string>{"1"});
}

TEST_F(LuaPlaybackControllerTest, AWaitThatCannotYieldLeavesNoCallBehind) {
    // Inside pcall a script thread cannot yield: Lua's error reaches the pcall from the yield
    // itself, and the waiting function's call has ended before it.
    Run("c = AudioPlay('theme') errs = '' function w(f, ...) local ok, err = pcall(f, ...) "
        "errs = errs .. (ok and 'yielded' or err:match('attempt to yield') or err) .. '|' end");
    for (const char *call : {"ControllerWait, c", "MoviePlay, 'none.mov'", "AudioPlayAndWait, 'theme'"}) {
        Run((std::string("ThreadStart(function() w(") + call + ") end)").c_str());
        EXPECT_EQ(ResourceRequester::Current(), nullptr) << call;
    }
    EXPECT_EQ(Run("return errs"),
              std::vector<std::string>{"attempt to yield|attempt to yield|attempt to yield|"});
}

TEST_F(LuaPlaybackControllerTest, KillUnbindsTheTableAndReportsALoopingController) {
    Run("c = AudioPlay('theme') ControllerSetLooping(c, true)");
    Take("ScriptOutput");
    Run("ControllerKill(c)");
    EXPECT_EQ(Take("ScriptOutput"), std::vector<std::string>{"Possibly leaked playback controller \"theme.aud\""});
    Take("ScriptError");
    EXPECT_EQ(Run("ControllerPlay(c) return ControllerIsPlaying(c)"), std::vector<std::string>{"false"});
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(LuaPlaybackControllerTest, FadesMoveTheContribution) {
    Run("c = AudioPlay('theme', 0.8, 2)");
    EXPECT_EQ(Run("return ControllerGetContribution(c)"), std::vector<std::string>{"0"});
    PlaybackController::UpdateAll(0.0f);
    PlaybackController::UpdateAll(1.0f);
    EXPECT_NEAR(Named("theme.aud")->GetContribution(), 0.4f, 1e-5f);
    Run("ControllerFadeTo(c, 0, 0.25)");
    EXPECT_EQ(Run("return ControllerGetContribution(c), ControllerIsPlaying(c)"),
              (std::vector<std::string>{"0.25", "true"}));
}

// A movie player that plays "intro1.mov" until the test ends it.
class FakeMoviePlayer : public Tovik::MoviePlayer {
public:
    static inline int32_t sStatus = kNoMovie;
    static inline std::vector<std::string> sOpened;
    static inline int32_t sLive = 0;

    FakeMoviePlayer() { ++sLive; }
    ~FakeMoviePlayer() override { --sLive; }
    int32_t AddRef() override { return ++mRefs; }
    int32_t Release() override {
        if (--mRefs == 0) {
            delete this;
            return 0;
        }
        return mRefs;
    }
    int32_t openFile(const char *path) override {
        sOpened.emplace_back(path);
        return std::string(path) == "intro1.mov" ? 1 : 0;
    }
    void setNiceScaling(float, float) override {}
    void setScaleToFit() override {}
    void show() override {}
    void gotoPosterFrame() override {}
    void gotoBeginning() override {}
    void play(int32_t) override { sStatus = kPlaying; }
    int32_t getStatus() override { return sStatus; }
    void stop() override { sStatus = kEnded; }
    void setVolume(float) override {}

private:
    int32_t mRefs = 1;
};

TEST_F(LuaPlaybackControllerTest, MoviePlayWaitsForTheShellsMovieAndGoesOnTheFrameAfterItsEnd) {
    FakeMoviePlayer::sOpened.clear();
    Tovik::MovieHooks::Set([]() -> Tovik::MoviePlayer * { return new FakeMoviePlayer; }, nullptr);
    Run("m = 0 function f() MoviePlay('intro1.mov') m = 1 MoviePlay('none.mov') m = 2 end ThreadStart(f)");
    EXPECT_EQ(FakeMoviePlayer::sOpened, std::vector<std::string>{"intro1.mov"});
    for (int frame = 0; frame < 3; ++frame) {
        Frame(0.1f);
        Periodic::UpdateAll();
    }
    EXPECT_EQ(Run("return m"), std::vector<std::string>{"0"});
    // Skipped: noticed in this frame, the script goes on in the next.
    FakeMoviePlayer::sStatus = Tovik::MoviePlayer::kSkipped;
    Frame(0.1f);
    Periodic::UpdateAll();
    EXPECT_EQ(Run("return m"), std::vector<std::string>{"0"});
    Frame(0.1f);
    Periodic::UpdateAll();
    EXPECT_EQ(Run("return m"), std::vector<std::string>{"1"});
    EXPECT_EQ(FakeMoviePlayer::sLive, 0);
    // A file that is no movie delays the script by one frame.
    ScriptManager::Update(0.1f);
    EXPECT_EQ(Run("return m"), std::vector<std::string>{"2"});

    // A movie still playing at shutdown is stopped and let go.
    FakeMoviePlayer::sStatus = Tovik::MoviePlayer::kNoMovie;
    Run("function g() MoviePlay('intro1.mov') end ThreadStart(g)");
    EXPECT_EQ(FakeMoviePlayer::sLive, 1);
    MoviePlayback::StopAll();
    EXPECT_EQ(FakeMoviePlayer::sLive, 0);

    // Without the shell there is no movie; a wrong count neither plays nor yields.
    Tovik::MovieHooks::Clear();
    Take("ScriptError");
    Run("MoviePlay('a', 'b')");
    EXPECT_TRUE(Contains(Take("ScriptError"), "(MoviePlay)Expected 1 arguments, but received 2 arguments"));
    EXPECT_EQ(FakeMoviePlayer::sOpened.size(), 3u);
}

} // namespace
