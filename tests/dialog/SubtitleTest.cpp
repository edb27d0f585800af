/*
 * Drives subtitles through playback controllers and checks what they report: script callbacks
 * written to a log, and calls on an installed text display. A subtitle is bound to a controller
 * and a line, then the tests change the controller's contribution or length and call Update to see
 * the reaction. Also covered are the choice of subtitle to advance, id allocation at the top of
 * the range, and lookup by dialog instance.
 */
#include <memory>

#include "dialog/DialogTextDisplay.h"
#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

// Records the calls the subtitles make of the text objects.
class RecordingDisplay : public DialogTextDisplay {
public:
    int32_t Create(const String &agentName) override {
        mCalls += "create " + std::string(agentName.c_str()) + ";";
        // This handle has to come back in Destroy, which the recorded "destroy 5;" shows.
        return 5;
    }
    void Destroy(int32_t text) override { mCalls += "destroy " + std::to_string(text) + ";"; }
    void SetText(int32_t, const String &value) override { mCalls += "text " + std::string(value.c_str()) + ";"; }
    void SetVisible(int32_t, bool visible) override { mCalls += visible ? "show;" : "hide;"; }

    std::string mCalls;
};

// Installs the four script callbacks before a test creates its first subtitle, so every test can
// read the resulting calls from the log. Bound returns a subtitle already attached to a playing
// controller and hands that controller back through its reference parameter, so that the test can
// steer it.
class SubtitleTest : public DialogRuntimeFixture {
protected:
    SubtitleTest() {
        Run("function Create(id) Log('Create(' .. id .. ')') end "
            "function Destroy(id) Log('Destroy(' .. id .. ')') end "
            "function Seq() Log('Seq()') end "
            "function SeqEnd() Log('SeqEnd()') end");
        Subtitle::SetCreateCallback(String("Create"));
        Subtitle::SetDestroyCallback(String("Destroy"));
        Subtitle::SetBeginSequenceCallback(String("Seq"));
        Subtitle::SetEndSequenceCallback(String("SeqEnd"));
    }
    // The installed display is global while a test's display is a local object, so the pointer is
    // cleared after each test.
    ~SubtitleTest() override { DialogTextDisplay::Install(nullptr); }

    // A subtitle of the line on a controller of the given length.
    std::unique_ptr<Subtitle> Bound(int32_t line, float length, PlaybackController *&controller) {
        controller = new PlaybackController();
        controller->SetLength(length);
        controller->Play();
        auto subtitle = std::make_unique<Subtitle>();
        Handle<LanguageResource> handle(String(line) + ".langres");
        subtitle->SetPlaybackController(controller, handle);
        return subtitle;
    }
};

TEST_F(SubtitleTest, VisibilityChangesRunTheCallbacksWithTheId) {
    AddLine(1, "GUARD", "Halt.");
    PlaybackController *controller = nullptr;
    std::unique_ptr<Subtitle> subtitle = Bound(1, 2.0f, controller);
    // With both flags on one line, it opens and closes the sequence by itself.
    subtitle->mSequenceFlags = Subtitle::eSequence_Begin | Subtitle::eSequence_End;
    const std::string id = std::to_string(subtitle->mID);
    subtitle->Update();
    // A contribution of zero makes the line invisible, and the next Update notices the change and
    // runs the callbacks.
    controller->mContribution = 0.0f;
    subtitle->Update();
    controller->mContribution = 1.0f;
    subtitle->Update();
    // Showing logs Create before Seq, hiding logs Destroy before SeqEnd, and showing again repeats
    // the first pair with the same id. Reading the log also empties it, so the later checks see
    // only new calls.
    EXPECT_EQ(Log(), "Create(" + id + ") Seq() Destroy(" + id + ") SeqEnd() Create(" + id + ") Seq()");
    // Detached while visible: destroy and end of sequence once; later updates do nothing.
    controller->Kill();
    EXPECT_EQ(Log(), "Destroy(" + id + ") SeqEnd()");
    subtitle->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(SubtitleTest, ALineWithoutTextRunsOnlyItsSequenceCallbacks) {
    // The text is nothing but a directors' comment, so nothing remains to show and no Create is
    // expected.
    AddLine(1, "GUARD", "[sighs]");
    PlaybackController *controller = nullptr;
    std::unique_ptr<Subtitle> subtitle = Bound(1, 2.0f, controller);
    subtitle->mSequenceFlags = Subtitle::eSequence_Begin;
    subtitle->Update();
    EXPECT_EQ(Log(), "Seq()");
    // Disabled subtitles run no callbacks.
    Prefs().SetKeyValue("Enable Subtitles", d_bool(false));
    controller->mContribution = 0.0f;
    subtitle->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(SubtitleTest, AdvancingPicksTheVisibleSubtitleWithTheLeastTimeLeft) {
    AddLine(1, "GUARD", "Halt.");
    PlaybackController *longer = nullptr;
    PlaybackController *shorter = nullptr;
    PlaybackController *silent = nullptr;
    PlaybackController *same = nullptr;
    std::unique_ptr<Subtitle> a = Bound(1, 0.4f, longer);
    std::unique_ptr<Subtitle> b = Bound(1, 0.2f, shorter);
    std::unique_ptr<Subtitle> c = Bound(1, 0.1f, silent);
    // This one has the least time left, 0.1 s, but is invisible, so the pick falls on the 0.2 s
    // subtitle. No Update has run yet, so visibility has to come from the controller itself.
    silent->mContribution = 0.0f;
    Subtitle::AdvanceActiveSubtitle();
    EXPECT_FALSE(a->mbAdvance);
    EXPECT_TRUE(b->mbAdvance);
    EXPECT_FALSE(c->mbAdvance);
    // On equal times the older one is picked.
    b->mbAdvance = false;
    // Now a, b and d all have 0.4 s left, and a wins because it was created first.
    shorter->SetLength(0.4f);
    std::unique_ptr<Subtitle> d = Bound(1, 0.4f, same);
    Subtitle::AdvanceActiveSubtitle();
    EXPECT_TRUE(a->mbAdvance);
    EXPECT_FALSE(b->mbAdvance);
    EXPECT_FALSE(d->mbAdvance);
    // The advance jumps the controller to its end; the next frames end it and detach the subtitle.
    a->Update();
    EXPECT_FLOAT_EQ(longer->GetTime(), 0.4f);
    // The request is used up by the Update that carries it out.
    EXPECT_FALSE(a->mbAdvance);
    for (float dt : {0.0f, 0.1f, 0.0f})
        PlaybackController::UpdateAll(dt);
    EXPECT_EQ(a->mpController, nullptr);
}

TEST_F(SubtitleTest, IdsSkipLiveSubtitlesWhenTheCounterWraps) {
    auto low = std::make_unique<Subtitle>();
    // Id 1 is occupied by hand, so that the search after the wrap has something to skip.
    low->mID = 1;
    Subtitle::sNextID = INT32_MAX;
    auto last = std::make_unique<Subtitle>();
    EXPECT_EQ(last->mID, INT32_MAX);
    // Counter at the largest id again, which is taken: the lowest free id from 1 upward.
    Subtitle::sNextID = INT32_MAX;
    auto wrapped = std::make_unique<Subtitle>();
    // INT32_MAX belongs to last and 1 to low, so the search settles on 2 and leaves the counter at
    // 3.
    EXPECT_EQ(wrapped->mID, 2);
    EXPECT_EQ(Subtitle::sNextID, 3);
    EXPECT_EQ(Subtitle::FindByID(INT32_MAX), last.get());
}

TEST_F(SubtitleTest, ABoundAgentShowsTheLineWhileItIsVisible) {
    AddLine(1, "GUARD", "Halt. [raises spear]");
    RecordingDisplay display;
    DialogTextDisplay::Install(&display);
    PlaybackController *controller = nullptr;
    std::unique_ptr<Subtitle> subtitle = Bound(1, 2.0f, controller);
    subtitle->BindDisplayAgent(String("Guard"));
    subtitle->Update();
    controller->mContribution = 0.0f;
    subtitle->Update();
    // Destroying the subtitle must release its text object, and it has to happen while the local
    // display still exists.
    subtitle.reset();
    // The text object is created and filled once, without the bracketed comment, and later changes
    // only toggle its visibility.
    EXPECT_EQ(display.mCalls, "create Guard;text Halt.;hide;show;hide;destroy 5;");
}

TEST_F(SubtitleTest, ALineInADialogChoreIsTaggedWithItsConversation) {
    AddLine(1, "GUARD", "Halt.");
    auto *controller = new PlaybackController();
    // The instance id is attached before the subtitle is bound, because the subtitle is expected
    // to know it right after SetPlaybackController, ahead of any Update.
    controller->AddObjData(new DialogInstance::InstanceID(9), String("dialog_instance"));
    controller->SetLength(1.0f);
    controller->Play();
    Subtitle subtitle;
    subtitle.SetPlaybackController(controller, Handle<LanguageResource>(String("1.langres")));
    EXPECT_EQ(subtitle.mDialogInstanceID, 9);
    subtitle.Update();
    EXPECT_EQ(Subtitle::FindVisibleByDialogInstance(9), &subtitle);
    controller->mContribution = 0.0f;
    // The lookup follows the controller's contribution at once, with no Update in between.
    EXPECT_EQ(Subtitle::FindVisibleByDialogInstance(9), nullptr);
}

} // namespace
