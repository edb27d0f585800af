/*
 * Runs the sample game's greeting from its first line to its end, with Lua callbacks logging each
 * step. The files are copied into the test folder, the callbacks are installed, the dialog is
 * started, and frames are stepped until its instance is gone. The log is then compared as one
 * ordered string.
 */
#include <filesystem>

#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

class SampleConversationTest : public DialogRuntimeFixture {};

// The sample game's greeting, played headless as the game's scripts would: the player asks about
// the room, then leaves.
TEST_F(SampleConversationTest, TheGreetingRunsToItsEnd) {
    for (const char *name : {"sample.dlg", "game.langdb"})
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name, PathOf(name));
    mManager.RemoveCachedObject("game.langdb");
    // Each choice takes the front entry of picks, so the first answer is item 0 and the second is
    // item 1.
    Run("picks = {0, 1} "
        "function Choice(id) Log('Choice(' .. id .. ')') TestSelectChoice(id, table.remove(picks, 1)) end "
        "function Show(id) Log('Show') end "
        "function Hide(id) Log('Hide') end "
        "function SequenceBegins() Log('[') end "
        "function SequenceEnds() Log(']') end");
    Subtitle::SetCreateCallback(String("Show"));
    Subtitle::SetDestroyCallback(String("Hide"));
    Subtitle::SetBeginSequenceCallback(String("SequenceBegins"));
    Subtitle::SetEndSequenceCallback(String("SequenceEnds"));

    Handle<DialogResource> sample(String("sample.dlg"));
    ASSERT_NE(sample.GetObject(), nullptr);
    const int32_t id = Manager().RunDialog(sample, String("greeting"), String());
    ASSERT_GT(id, 0);
    int frames = 0;
    // The cap of 600 frames at 0.1 s, one minute of game time, turns a dialog that never ends into
    // a failure instead of a hang.
    for (; frames < 600 && Manager().GetDialogInstance(id); ++frames)
        Frame(0.1f);
    EXPECT_LT(frames, 600);
    const std::string n = std::to_string(id);
    // The welcome (one line), the room (two lines), the farewell (two lines).
    EXPECT_EQ(Log(), "Begin(" + n + ") Show [ Hide ] Choice(" + n + ") Show [ Hide Show Hide ] Choice(" + n +
                         ") Show [ Hide Show Hide ] End(" + n + ")");
    Frame();
    EXPECT_EQ(DialogUI::Get()->GetTimedTexts().mSize, 0);
    EXPECT_EQ(Subtitle::List().mCount, 0);
}

} // namespace
