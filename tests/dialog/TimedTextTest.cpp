#include "dialog/TimedText.h"
#include "dialog/VoiceData.h"
#include "platform/Cocoa/WarningTally.h"
#include "tests/dialog/DialogRuntimeFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/sound/SoundEncoding.h"

namespace {

class TimedTextTest : public DialogRuntimeFixture {
protected:
    Ptr<DialogExchange> Exchange(std::initializer_list<int32_t> lines) {
        Ptr<DialogItem> item = mResource->NewSoloItem();
        AddExchanges(item, {});
        Ptr<DialogExchange> exchange = item->AddExchange();
        for (int32_t id : lines)
            exchange->AddLine()->mLangResProxy.mLangID = id;
        return exchange;
    }
};

TEST_F(TimedTextTest, ALineWithoutVoiceIsTimedByItsTextAndAVoicedLineByItsVoice) {
    AddLine(1, "GUARD", "Twenty bytes of text");
    AddLine(2, "GUARD", "Spoken.");
    const std::vector<int16_t> tone = SoundEncoding::Tone(16000, 1, 0.6f, 300.0f, 14000.0f);
    int32_t frameSize = 0;
    const auto packets = SoundEncoding::EncodeSpeex(tone, 1, 8, &frameSize);
    ASSERT_TRUE(SoundEncoding::WriteVox(PathOf("2.vox"), packets, 1, 16000, frameSize, true));
    const float voiceLength = Handle<VoiceData>(String("2.vox"))->mLength;
    ASSERT_GT(voiceLength, 0.5f);

    TimedText text(-1, Exchange({1, 2}));
    text.Update();
    ASSERT_NE(text.GetController(), nullptr);
    EXPECT_FLOAT_EQ(text.GetController()->mLength, 2.5f);
    EXPECT_TRUE(text.GetController()->GetActive());
    // The line's end starts the next line at the following update.
    for (float dt : {0.0f, 2.6f, 0.0f})
        PlaybackController::UpdateAll(dt);
    text.Update();
    EXPECT_FLOAT_EQ(text.GetController()->mLength, voiceLength);
    EXPECT_TRUE(text.GetController()->mFlags.mFlags & PlaybackController::kVoice);
    EXPECT_FALSE(text.IsDone());
}

// A line whose record names a voice that is not there plays as text, and the author is told once,
// however often it plays; a line whose record names no voice is one of text alone, by design.
TEST_F(TimedTextTest, AMissingVoiceIsNamedOnceWithItsLineAndItsFile) {
    AddLine(1, "GUARD", "Halt.");
    AddLine(3, "GUARD", "Who goes there?").mhVoiceData = String("3.vox");
    WarningTally::EndRun(); // a run of its own
    LogCapture log;
    for (int play = 0; play < 2; ++play) {
        TimedText text(-1, Exchange({1, 3}));
        text.Update();
        text.OnPlaybackComplete(nullptr);
        text.Update();
        ASSERT_NE(text.GetController(), nullptr);
        EXPECT_FLOAT_EQ(text.GetController()->mLength, 1.5f + 0.05f * 15.0f);
        EXPECT_FALSE(text.GetController()->mFlags.mFlags & PlaybackController::kVoice);
    }
    const std::string named = "WARNING [Dialog] The voice file \"3.vox\" of the dialog line 3 (GUARD: \"Who goes "
                              "there?\") was not found: the line plays without its voice, for its text's reading time";
    EXPECT_EQ(log.Lines(), std::vector<std::string>{named});
    log.Clear();
    WarningTally::EndRun();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{named + " (2 times this run)"});
}

TEST_F(TimedTextTest, SequenceFlagsGoToTheFirstAndLastLinesWithText) {
    AddLine(2, "GUARD", "[clears throat]");
    AddLine(3, "GUARD", "Halt.");
    AddLine(4, "GUARD", "[nods]");
    // Line 1 has no record: the first update skips it and plays line 3, which begins the sequence.
    TimedText text(-1, Exchange({1, 3, 4}));
    text.Update();
    ASSERT_NE(text.GetSubtitle(), nullptr);
    EXPECT_EQ(text.GetSubtitle()->mSequenceFlags, Subtitle::eSequence_Begin | Subtitle::eSequence_End);
    text.OnPlaybackComplete(nullptr);
    text.Update();
    EXPECT_EQ(text.GetSubtitle()->mSequenceFlags, 0);
    text.OnPlaybackComplete(nullptr);
    text.Update();
    EXPECT_TRUE(text.IsDone());
}

TEST_F(TimedTextTest, AnEmptyExchangeEndsAtOnceAndTheUserInterfaceDeletesIt) {
    DialogUI::PlayExchange(7, Exchange({}));
    ASSERT_EQ(DialogUI::Get()->GetTimedTexts().mSize, 1);
    DialogUI::Get()->GetTimedTexts().mpStorage[0]->Update();
    EXPECT_TRUE(DialogUI::Get()->GetTimedTexts().mpStorage[0]->IsDone());
    DialogUI::Get()->Update();
    EXPECT_EQ(DialogUI::Get()->GetTimedTexts().mSize, 0);
}

TEST_F(TimedTextTest, TheEndOfADialogCutsItsTimedTextShort) {
    AddLine(1, "GUARD", "Halt.");
    AddLine(2, "GUARD", "Who goes there?");
    DialogUI::PlayExchange(7, Exchange({1, 2}));
    TimedText *text = DialogUI::Get()->GetTimedTexts().mpStorage[0];
    Frame();
    EXPECT_FLOAT_EQ(text->GetController()->GetTime(), 0.0f);
    Frame();
    DialogUI::Get()->EndDialog(7);
    for (int frame = 0; frame < 4 && DialogUI::Get()->GetTimedTexts().mSize > 0; ++frame)
        Frame();
    EXPECT_EQ(DialogUI::Get()->GetTimedTexts().mSize, 0);
    EXPECT_EQ(Log(), "End(7)");
}

TEST_F(TimedTextTest, CallbackNamesAreGlobalKeysNeverCompiledAndTheTestCommandPassesNamesIntact) {
    DialogUI &ui = *DialogUI::Get();
    // Text that would run as code names no function: nothing runs (the script system says so).
    ui.SetDlgBeginCallback(String("os.exit(1) --"));
    EXPECT_TRUE(ui.NotifyDlgBegin(3));
    EXPECT_EQ(Log(), "");
    // Any text is the exact key of a global function.
    Run("_G['Begin dialog'] = function(id) Log('begin ' .. id) end");
    ui.SetDlgBeginCallback(String("Begin dialog"));
    EXPECT_TRUE(ui.NotifyDlgBegin(3));
    EXPECT_EQ(Log(), "begin 3");
    Run("function Test(resource, dialog) Log(resource .. '|' .. dialog) end");
    ui.SetDlgTestCallback(String("Test"));
    EXPECT_TRUE(ui.NotifyDlgTest(String("a\") os.exit(1) --"), String("b\\\"")));
    EXPECT_EQ(Log(), "a\") os.exit(1) --|b\\\"");
    // A name of no function is reported by the script system and still counts as sent.
    ui.SetDlgEndCallback(String("Missing"));
    EXPECT_TRUE(ui.NotifyDlgEnd(3));
}

} // namespace
