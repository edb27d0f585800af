/*
 * Runs the intro sequences with scripted players in place of real ones, so that no movie file has
 * to be read. The fixture fills a Script, which the players reach through gScript, and hands
 * IntroSequence its steps: a logo function that records the device's texture stages, and the
 * factory of the scripted players. The tests change what the movies answer, run a sequence and
 * compare the list of movies played. When a test ends, the fixture checks that no player is left
 * alive.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/GameWrapper/IntroSequence.h"
#include "Shared/RenderStuff/Basics.h"
#include "tests/support/GLTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

namespace {

// Movies by name: what openFile answers (missing names: 0) and the status a play ends with.
struct Script {
    std::map<std::string, int32_t> opens;
    std::map<std::string, int32_t> endings;
    std::vector<std::string> played;
    // Raised by the player's constructor and lowered by its destructor, so a player that was not
    // released leaves it above 0.
    int32_t live = 0;
    std::atomic<bool> endless{false};
    int32_t stops = 0;
};
// The factory takes no argument, so the players find their script here. It is set only while a
// fixture lives; creating a player at another time would go through a null pointer.
Script *gScript = nullptr;

class ScriptedPlayer : public Tovik::MoviePlayer {
public:
    ScriptedPlayer() { ++gScript->live; }
    int32_t AddRef() override { return ++mRefs; }
    // A new player starts with one reference, its creator's, so one Release without an AddRef
    // deletes it. The 0 is written out because mRefs is gone with the object.
    int32_t Release() override {
        if (--mRefs == 0) {
            delete this;
            return 0;
        }
        return mRefs;
    }
    int32_t openFile(const char *path) override {
        mName = path;
        auto it = gScript->opens.find(mName);
        return it == gScript->opens.end() ? 0 : it->second;
    }
    void setNiceScaling(float minimum, float maximum) override {
        EXPECT_EQ(minimum, 0.0f);
        EXPECT_EQ(maximum, 2.0f);
    }
    void setScaleToFit() override {}
    void show() override {}
    void gotoPosterFrame() override {}
    void gotoBeginning() override {}
    void play(int32_t skipFlags) override {
        EXPECT_EQ(skipFlags, 31);
        gScript->played.push_back(mName);
        mPolls = 0;
    }
    // Plays for three polls (for ever when the script says so, until stopped), then ends as scripted.
    int32_t getStatus() override {
        if (gScript->endless && !mStopped)
            return 1;
        // Polls 1 to 3 answer 1 and the fourth gives the ending, 2 unless the script names
        // another. A stopped endless movie comes through here too, so it may still answer 1 up to
        // three times after the stop.
        if (++mPolls <= 3)
            return 1;
        auto it = gScript->endings.find(mName);
        return it == gScript->endings.end() ? 2 : it->second;
    }
    void stop() override {
        mStopped = true;
        ++gScript->stops;
    }
    void setVolume(float) override {}

protected:
    ~ScriptedPlayer() override { --gScript->live; }

private:
    int32_t mRefs = 1;
    std::string mName;
    int32_t mPolls = 0;
    bool mStopped = false;
};

Tovik::MoviePlayer *CreateScripted() {
    return new ScriptedPlayer;
}

struct StagesSeen {
    // Starts at -1, so that a logo never drawn cannot be taken for one drawn at depth 0.
    int32_t depth = -1;
    Windows::DWORD values[7] = {};
    int32_t calls = 0;
    GLContextRef context;
};
StagesSeen gSeen;

// Takes the place of the logo drawing. The values have to be copied during the call, because the
// pop that follows brings the earlier ones back.
void RecordLogo(GLContextRef context) {
    gSeen.context = context;
    Tovik::IDirect3DDeviceImp *device = Tovik::GetCurrentDevice();
    Tovik::DXTextureStages &stages = device->TextureStages();
    gSeen.depth = stages.Depth();
    gSeen.values[0] = stages.GetStageValue(0, D3DTSS_COLOROP);
    gSeen.values[1] = stages.GetStageValue(0, D3DTSS_COLORARG1);
    gSeen.values[2] = stages.GetStageValue(0, D3DTSS_COLORARG2);
    gSeen.values[3] = stages.GetStageValue(0, D3DTSS_ALPHAOP);
    gSeen.values[4] = stages.GetStageValue(0, D3DTSS_ALPHAARG1);
    gSeen.values[5] = stages.GetStageValue(0, D3DTSS_ALPHAARG2);
    gSeen.values[6] = stages.GetStageValue(1, D3DTSS_COLOROP);
    ++gSeen.calls;
}

class IntroSequenceTest : public ::testing::Test {
protected:
    IntroSequenceTest() {
        gScript = &script;
        // The record is global and would otherwise carry the calls of an earlier test into this
        // one.
        gSeen = StagesSeen{};
        for (int i = 1; i <= 8; ++i)
            script.opens["intro" + std::to_string(i) + ".mov"] = 1;
    }
    ~IntroSequenceTest() override {
        EXPECT_EQ(script.live, 0) << "every player is released";
        gScript = nullptr;
    }

    Script script;
    const IntroSequenceSteps steps{&RecordLogo, &CreateScripted};
};

} // namespace

TEST_F(IntroSequenceTest, TheLogoDrawsWithTheStagesSetBetweenThePushAndThePopOfTheDevice) {
    GLTrace trace;
    trace.strings[GL_VERSION] = "2.1 Test";
    Tovik::IDirect3DDeviceImp *device = new Tovik::IDirect3DDeviceImp;
    // The context the logo draws into.
    int context = 0;
    // Only the address matters: it gives a context that can be recognised later, with no GL
    // context behind it.
    SetMainGLContext(GLContextRef::FromOther(&context));
    Tovik::DXTextureStages &stages = device->TextureStages();
    // Both start values differ from what the logo needs, so the change and its undoing can both be
    // seen: stage 0 goes from SELECTARG1 to MODULATE and back, stage 1 from MODULATE to DISABLE
    // and back.
    stages.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    stages.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    IntroSequence(true, steps);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.context, GLContextRef::FromOther(&context));
    EXPECT_EQ(GetCurrentGLContext(), GLContextRef::FromOther(&context)) << "made current for the logo";
    EXPECT_EQ(gSeen.depth, 1) << "inside the device's push";
    const Windows::DWORD expected[7] = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
                                        D3DTA_TEXTURE,   D3DTA_DIFFUSE, D3DTOP_DISABLE};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(gSeen.values[i], expected[i]) << i;
    EXPECT_EQ(stages.Depth(), 0) << "popped after the logo";
    EXPECT_EQ(stages.GetStageValue(0, D3DTSS_COLOROP), D3DTOP_SELECTARG1);
    EXPECT_EQ(stages.GetStageValue(1, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_THAT(script.played, ::testing::ElementsAre("intro1.mov", "intro2.mov", "intro3.mov", "intro4.mov"));

    // The second call plays the second group without the logo.
    script.played.clear();
    IntroSequence(false, steps);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_THAT(script.played, ::testing::ElementsAre("intro5.mov", "intro6.mov", "intro7.mov", "intro8.mov"));
    device->Release();
}

TEST_F(IntroSequenceTest, MissingMoviesArePassedOverAndASkipEndsTheGroup) {
    // Two ways of not opening: without its entry intro2 answers 0, and intro7 answers -1. Both are
    // passed over, but intro7 belongs to the second group and so matters only in the last call.
    script.opens.erase("intro2.mov");
    script.opens["intro7.mov"] = -1; // not a movie
    IntroSequence(true, steps);
    EXPECT_EQ(gSeen.calls, 0) << "no device or context, nothing to draw the logo into";
    EXPECT_THAT(script.played, ::testing::ElementsAre("intro1.mov", "intro3.mov", "intro4.mov"));

    script.played.clear();
    // Ending with 0 is a skip: intro1 has played and the other three of its group are dropped. The
    // skip holds for that call alone, as the second group plays afterwards.
    script.endings["intro1.mov"] = 0;
    IntroSequence(true, steps);
    EXPECT_THAT(script.played, ::testing::ElementsAre("intro1.mov"));
    script.played.clear();
    IntroSequence(false, steps);
    EXPECT_THAT(script.played, ::testing::ElementsAre("intro5.mov", "intro6.mov", "intro8.mov"));
}

TEST_F(IntroSequenceTest, AStopEndsTheMoviePlayingAndTheSequencesAfterIt) {
    script.endless = true;
    // IntroSequence keeps this thread busy while the endless movie plays, so the stop has to come
    // from another. The delay lets the first movie start before it is stopped.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        StopIntroSequence(true);
    });
    IntroSequence(true, steps);
    stopper.join();
    EXPECT_THAT(script.played, ::testing::ElementsAre("intro1.mov"));
    EXPECT_EQ(script.stops, 1) << "the movie playing was stopped";
    script.played.clear();
    IntroSequence(false, steps);
    EXPECT_TRUE(script.played.empty()) << "nothing plays once stopped";
    // The stop stays in force until it is taken back. It is not part of the fixture, so without
    // this call it would also silence the sequences of later tests.
    StopIntroSequence(false);
    script.endless = false;
    IntroSequence(false, steps);
    EXPECT_EQ(script.played.size(), 4u);
}
