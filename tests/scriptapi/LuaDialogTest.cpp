// The dialog and subtitle functions: starting and waiting on dialogs, 1-based choices, instance ids
// read as integers, callbacks named by Lua identifiers only, and the subtitles' lines.
#include <memory>
#include <string>
#include <vector>

#include "dialog/DialogItemInstance.h"
#include "dialog/LanguageResource.h"
#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

// A fixture for driving dialogs from Lua. Tests build the content first, usually with Offering,
// then start it through Run and step the manager with Frame, because an instance begins, offers
// its choices and ends over frames and not inside the script call. Script errors are read from the
// console, which keeps the older lines too.
class LuaDialogTest : public DialogRuntimeFixture {
protected:
    // The finished "ScriptError" lines since the last call.
    std::vector<std::string> Errors() {
        // The whole channel is read anew at each call, and mErrorsSeen tells how much of it was
        // handed out before. With 3 lines seen and 5 present, the last two are returned.
        std::vector<std::string> lines;
        for (const String &line : fsfix::ChannelLines(mConsole, "ScriptError"))
            lines.emplace_back(line.c_str());
        // The clamp keeps the start of the range inside the vector should the channel hold fewer
        // lines than were seen; the result is then empty instead of an invalid range.
        std::vector<std::string> fresh(lines.begin() + std::min(mErrorsSeen, lines.size()), lines.end());
        mErrorsSeen = lines.size();
        return fresh;
    }
    static bool Has(const std::vector<std::string> &lines, const std::string &text) {
        for (const std::string &line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // A dialog whose start branch offers two items; the first leads to a branch that logs "deeper".
    void Offering(const char *name) {
        // The numbers tie each text to the exchange that speaks it below: 1 to the first choice, 2
        // to the second, 3 to the answer in the deeper branch.
        AddLine(1, "PLAYER", "[smiles] Hello.");
        AddLine(2, "PLAYER", "Bye.");
        AddLine(3, "GUARD", "Halt.");
        Ptr<DialogDialog> dialog = NewDialog(name);
        Ptr<DialogBranch> start = dialog->GetStartBranch();
        Ptr<DialogItem> hello = start->AddItem();
        AddExchanges(hello, {1});
        // The link is a name, set before its branch exists, so it must match the mName given to
        // the added branch below.
        hello->mBranchLink = "deeper";
        Ptr<DialogItem> bye = start->AddItem();
        AddExchanges(bye, {2});
        bye->mExitTrigger = 2;
        Ptr<DialogBranch> deeper = dialog->AddBranch();
        deeper->mName = "deeper";
        deeper->mEnterScript = "Log('deeper')";
        // An enter item is spoken on entering the branch and is not offered as a choice.
        Ptr<DialogItem> answer = deeper->AddEnterItem();
        AddExchanges(answer, {3});
        answer->mExitTrigger = 1;
    }
    // The limit of 200 frames keeps a dialog that never ends from hanging the run. Reaching it is
    // not reported, so callers check the outcome themselves. For an id that is not known no frame
    // passes.
    void PlayOut(int32_t id) {
        for (int frame = 0; frame < 200 && Manager().GetDialogInstance(id); ++frame)
            Frame();
    }

    size_t mErrorsSeen = 0;
};

TEST_F(LuaDialogTest, RunRefusesNamesThatAreBothOrNeither) {
    Offering("gate");
    // The name now belongs to a dialog and to a solo item, so DialogRun cannot tell which one is
    // meant and refuses.
    mResource->NewSoloItem()->mName = "gate";
    mResource->NewSoloItem()->mName = "cough";
    EXPECT_EQ(Run("return DialogRun('talk', 'gate')"), "-1");
    EXPECT_TRUE(Has(Lines(), "has both a dialog and solo item with name \"gate\""));
    // Both calls must give -1 for the sum to be -2: one has an unknown name, the other an unknown
    // resource.
    EXPECT_EQ(Run("return DialogRun('talk', 'nowhere') + DialogRun('missing', 'gate')"), "-2");
    // The solo item is called "cough", so finding 'COUGH' shows that names are compared without
    // regard to case, and that solo items count as existing.
    EXPECT_EQ(Run("return tostring(DialogExists('talk', 'COUGH')) .. tostring(DialogExists('talk', 'nowhere')) .. "
                  "tostring(DialogExists('missing', 'gate'))"),
              "truefalsefalse");
    // A solo item starts with a branch given; the branch is not used.
    const std::string id = Run("return DialogRun('talk', 'cough', 'somewhere')");
    EXPECT_NE(id, "-1");
    EXPECT_EQ(Run(("return DialogIsRunning(" + id + ")").c_str()), "true");
}

TEST_F(LuaDialogTest, ChoicesAreCountedFromOne) {
    Offering("gate");
    const int32_t id = std::stoi(Run("return DialogRun('talk', 'gate')"));
    // Waiting to begin: known, but not running yet.
    EXPECT_EQ(Run(("return tostring(DialogIsRunning(" + std::to_string(id) + ")) .. tostring(DialogContinue(" +
                   std::to_string(id) + ", 'gate'))")
                      .c_str()),
              "truefalse");
    // Choices can be asked for once they are offered, which takes some frames. If that never
    // happens the loop gives up after 20 and the count below fails.
    for (int frame = 0; frame < 20 && Log().find("Choice") == std::string::npos; ++frame)
        Frame();
    const std::string instance = std::to_string(id);
    // An unknown instance gives -1, which a script can tell from a dialog with no choices.
    EXPECT_EQ(Run(("return DialogGetNumChoices(" + instance + ") .. ' ' .. DialogGetNumChoices(99)").c_str()), "2 -1");
    // With two choices, 0 and 3 lie just outside the range on either side. A text asked for with
    // such an index is empty.
    EXPECT_EQ(Run(("return tostring(DialogSelectChoice(" + instance + ", 0)) .. tostring(DialogSelectChoice(" +
                   instance + ", 3)) .. '|' .. DialogGetChoiceDispText(" + instance + ", 0) .. '|'")
                      .c_str()),
              "falsefalse||");
    // Director's comments go unless the preferences keep them.
    EXPECT_EQ(Run(("return DialogGetChoiceFirstLine(" + instance + ", 1)").c_str()), "Hello.");
    // The same choice is read again without restarting the dialog, so the preference has to be
    // consulted at each read.
    Prefs().SetKeyValue("Strip director's comments", d_bool(false));
    EXPECT_EQ(Run(("return DialogGetChoiceFirstLine(" + instance + ", 1)").c_str()), "[smiles] Hello.");
    // Choice 1 is the engine's first: the one that leads deeper.
    EXPECT_EQ(Run(("return DialogSelectChoice(" + instance + ", 1.9)").c_str()), "true");
    for (int frame = 0; frame < 20 && Log().find("deeper") == std::string::npos; ++frame)
        Frame();
    EXPECT_EQ(Run(("return DialogGetInstanceActiveDlgName(" + instance + ")").c_str()), "gate");
    // Neither value names an instance: 1e20 is far beyond a 32-bit integer and has to be refused
    // before it is converted.
    EXPECT_EQ(Run("return tostring(DialogStop(nil)) .. tostring(DialogStop(1e20))"), "falsefalse");
}

TEST_F(LuaDialogTest, CallbacksAreGlobalFunctionsCalledWithTheId) {
    Offering("gate");
    Run("function OnBegin(id) Log('OnBegin(' .. id .. ')') end");
    Run("DialogUISetDlgBeginCallback('OnBegin')");
    // The id is fixed beforehand so that the logged text is known.
    Manager().mNextID = 3;
    EXPECT_EQ(Run("return DialogRun('talk', 'gate')"), "3");
    Frame();
    EXPECT_NE(Log().find("OnBegin(3)"), std::string::npos);
    // A text that is no identifier is never compiled: refused, and the callback stays as it was.
    Errors();
    // Both refusals come from one chunk, so a refused name does not end the script. 'x.y' would be
    // a valid Lua expression, but it is not a single identifier.
    Run("DialogUISetDlgBeginCallback('Log(1) OnBegin') SubtitleSetCreateCallback('x.y')");
    const std::vector<std::string> errors = Errors();
    EXPECT_TRUE(Has(errors, "(DialogUISetDlgBeginCallback)\"Log(1) OnBegin\" is not the name of a Lua function!"));
    EXPECT_TRUE(Has(errors, "(SubtitleSetCreateCallback)"));
    Run("DialogStopAll()");
    Frame();
    // A different id makes the new log line distinct from the OnBegin(3) already there, so finding
    // it proves that the old callback was called again.
    Manager().mNextID = 5;
    Run("DialogRun('talk', 'gate')");
    Frame();
    EXPECT_NE(Log().find("OnBegin(5)"), std::string::npos);
}

TEST_F(LuaDialogTest, RunAndWaitGoesOnWhenTheInstanceEnds) {
    Offering("gate");
    Run("function Choice(id) DialogSelectChoice(id, 2) end");
    // The wait on 'nowhere' has nothing to wait for and returns at once, so done is 1 as soon as
    // the thread has started. The second wait then holds it.
    Run("done = 0 function f() DialogRunAndWait('talk', 'nowhere') done = 1 DialogRunAndWait('talk', 'gate') done = 2 "
        "end ThreadStart(f)");
    EXPECT_EQ(Run("return done"), "1");
    // The script does not pass the id on, so both candidates are played out; the extra frame lets
    // the waiting thread go on.
    PlayOut(1);
    PlayOut(2);
    Frame();
    EXPECT_EQ(Run("return done"), "2");
}

TEST_F(LuaDialogTest, SubtitlesGiveTheirLine) {
    AddLine(1, "GUARD", "[stern] Halt.");
    auto *controller = new PlaybackController();
    controller->SetLength(2.0f);
    controller->mContribution = 0.5f;
    controller->Play();
    auto subtitle = std::make_unique<Subtitle>();
    subtitle->SetPlaybackController(controller, Handle<LanguageResource>(String("1.langres")));
    const std::string id = std::to_string(subtitle->mID);
    EXPECT_EQ(Run(("return SubtitleGetText(" + id + ") .. '|' .. SubtitleGetPrefix(" + id +
                   ") .. '|' .. SubtitleGetAgentName(" + id + ") .. '|' .. SubtitleGetContribution(" + id + ")")
                      .c_str()),
              "Halt.|GUARD|GUARD|0.5");
    // A subtitle that belongs to no dialog and an unknown subtitle both give nil.
    EXPECT_EQ(Run(("return tostring(SubtitleGetDlgInstanceID(" + id + ")) .. tostring(SubtitleGetDlgInstanceID(999))")
                      .c_str()),
              "nilnil");
    EXPECT_EQ(Run("return SubtitleGetText(999) .. '|' .. SubtitleGetContribution(999)"), "|0");
    Run(("SubtitleAdvanceToEnd(" + id + ")").c_str());
    EXPECT_TRUE(subtitle->mbAdvance);
    // The subtitle goes first, so it no longer holds the controller when KillAll runs.
    subtitle.reset();
    PlaybackController::KillAll();
}

TEST_F(LuaDialogTest, ScriptsMoveADialogToABranchAndAdvanceItsCurrentLine) {
    Offering("gate");
    const std::string id = Run("return DialogRun('talk', 'gate')");
    Run("DialogSetBranch(999, 'gate', 'deeper') DialogSetBranch(nil, 'gate', 'deeper')"); // neither is running
    Run(("DialogSetBranch(" + id + ", 'gate', 'deeper')").c_str());
    DialogItemInstance *item = nullptr;
    for (int frame = 0; frame < 50 && !item; ++frame) {
        Frame();
        if (DialogInstance *instance = Manager().GetDialogInstance(std::stoi(id)))
            item = instance->GetCurrentItemInstance();
    }
    ASSERT_NE(item, nullptr) << "the deeper branch plays its line at once, with no choice offered";
    EXPECT_NE(Run("return table.concat(log, ',')").find("deeper"), std::string::npos);

    Run("DialogAdvanceCurrentLine(999)");
    EXPECT_FALSE(item->mbAdvanceRequested) << "another instance's line";
    Run(("DialogAdvanceCurrentLine(" + id + ")").c_str());
    EXPECT_TRUE(item->mbAdvanceRequested);
    // Cleared by hand, so that the call without an id has to set it again.
    item->mbAdvanceRequested = false;
    Run("DialogAdvanceCurrentLine()");
    EXPECT_TRUE(item->mbAdvanceRequested) << "every running dialog's line";
    PlayOut(std::stoi(id));
    EXPECT_EQ(Manager().GetDialogInstance(std::stoi(id)), nullptr);
}

TEST_F(LuaDialogTest, AdvancingTheActiveSubtitlesEndsTheAudibleOneNearestItsEnd) {
    AddLine(1, "GUARD", "Halt.");
    struct Shown {
        float length, time, contribution;
    };
    // The time left is 3.0, 1.5 and 0.1 seconds. The third is nearest its end but contributes
    // nothing, so the second is the one to advance.
    const Shown shown[] = {{4.0f, 1.0f, 1.0f}, {2.0f, 0.5f, 1.0f}, {1.0f, 0.9f, 0.0f}};
    std::vector<std::unique_ptr<Subtitle>> subtitles;
    for (const Shown &s : shown) {
        auto *controller = new PlaybackController();
        controller->SetLength(s.length);
        controller->mContribution = s.contribution;
        controller->Play();
        controller->SetTime(s.time);
        subtitles.push_back(std::make_unique<Subtitle>());
        subtitles.back()->SetPlaybackController(controller, Handle<LanguageResource>(String("1.langres")));
    }
    Run("AdvanceActiveSubtitles()");
    EXPECT_FALSE(subtitles[0]->mbAdvance);
    EXPECT_TRUE(subtitles[1]->mbAdvance) << "1.5 s left";
    EXPECT_FALSE(subtitles[2]->mbAdvance) << "silent, however near its end";
    // The second subtitle is already marked, so the first is the one watched here.
    Run("AdvanceActiveSubtitles(1)");
    EXPECT_FALSE(subtitles[0]->mbAdvance) << "a call with arguments is refused";
    subtitles.clear();
    PlaybackController::KillAll();
}

} // namespace
