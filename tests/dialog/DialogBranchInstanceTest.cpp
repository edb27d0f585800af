/*
 * Runs small conversations built in code and checks how they move through their branches: jumps,
 * exits, choices, fallback items, background chores and a script that replaces the branch stack.
 * Most tests add lines, build a dialog, start it with RunDialog and step it with Frame or PlayOut.
 * Lua callbacks and the scripts of the elements write to one log, whose order shows what ran and
 * when. Log returns what was written since it was last read, so a read also empties it for the
 * next check.
 */
#include "chore/Chore.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

class DialogBranchInstanceTest : public DialogRuntimeFixture {
protected:
    // Frames until the conversation has ended (or a limit).
    void PlayOut(int32_t id) {
        // The limit of 200 frames makes a conversation that never ends fail a check instead of
        // hanging the test.
        for (int frame = 0; frame < 200 && Manager().GetDialogInstance(id); ++frame)
            Frame();
    }
};

TEST_F(DialogBranchInstanceTest, TheBranchStackIsReflectedWithAQuietPanelAndNumberedElements) {
    MetaClassDescription *entry = MetaClassDescription_Typed<Ptr<DialogBranchInstance>>::GetMetaClassDescription();
    EXPECT_NE(entry->mMetaOperations[MetaOp_AddToPanel], nullptr);
    DCArray<Ptr<DialogBranchInstance>> stack;
    stack.Push_Back();
    stack.Push_Back();
    // Elements are numbered from 0, so the second one is called 1.
    EXPECT_EQ(stack.GetElementName(1), "Element: 1");
}

TEST_F(DialogBranchInstanceTest, AJumpToAMissingBranchIsReportedAndPopsTheBranch) {
    AddLine(1, "GUARD", "Halt.");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    Ptr<DialogItem> enter = dialog->GetStartBranch()->AddEnterItem();
    AddExchanges(enter, {1});
    // The link is followed once the item has been played. The start branch is the only one on the
    // stack, so popping it ends the conversation, and End(1) is still logged.
    enter->mBranchLink = "nowhere";
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    PlayOut(id);
    EXPECT_EQ(Manager().GetDialogInstance(id), nullptr);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error, attempt to jump to branch nowhere failed, unable to find branch"),
              lines.end());
    EXPECT_EQ(Log(), "Begin(1) End(1)");
}

TEST_F(DialogBranchInstanceTest, JumpsPushTheTargetAndChoicesAreOfferedAgainAfterItsExit) {
    for (int32_t line = 1; line <= 3; ++line)
        AddLine(line, "GUARD", "Halt.");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    Ptr<DialogItem> ask = start->AddItem();
    AddExchanges(ask, {1});
    ask->mBranchLink = "deeper";
    Ptr<DialogItem> leave = start->AddItem();
    AddExchanges(leave, {2});
    // Exit trigger 2 ends the whole conversation, while the 1 set on the answer below leaves only
    // the branch it is in and returns to the one beneath.
    leave->mExitTrigger = 2;
    Ptr<DialogBranch> deeper = dialog->AddBranch();
    deeper->mName = "deeper";
    deeper->mEnterScript = "Log('deeper')";
    deeper->mExitScript = "Log('back')";
    Ptr<DialogItem> answer = deeper->AddEnterItem();
    AddExchanges(answer, {3});
    answer->mExitTrigger = 1;

    // The choice depends on how much has been logged. At the first offer the log holds Begin(1)
    // and Choice, two entries, so item 0 is taken and jumps to the deeper branch. At the second it
    // holds five, so item 1 is taken and ends the conversation.
    Run("function Choice(id) Log('Choice') if #log == 2 then TestSelectChoice(id, 0) else TestSelectChoice(id, 1) end end");
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    PlayOut(id);
    EXPECT_EQ(Log(), "Begin(1) Choice deeper back Choice End(1)");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DialogBranchInstanceTest, UnderTheVosk1GameSetInvisibleEnterItemsStartAndFinishAtOnce) {
    AddLine(1, "GUARD", "Halt.");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    Ptr<DialogItem> enter = dialog->GetStartBranch()->AddEnterItem();
    AddExchanges(enter, {1});
    enter->mExitScript = "Log('enter item done')";
    enter->GetExchange(0)->mEnterScript = "Log('spoken')";
    // The item instance is a temporary, but the visibility set through it outlasts it and is found
    // by the conversations started later.
    DialogItemInstance(enter, String(), -1, 0).SetVisible(false);

    // Elsewhere an invisible enter item is passed over.
    int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    PlayOut(id);
    // Neither of the two scripts has logged, so both the item and its exchange were passed over.
    EXPECT_EQ(Log(), "Begin(1) End(1)");

    // ProjectName gives a reference, so this assignment changes the name for the run that follows.
    ProjectName() = "vosk1";
    id = Manager().RunDialog(mhResource, String("gate"), String());
    Frame();
    EXPECT_EQ(Log(), "Begin(2)");
    EXPECT_EQ(DialogUI::Get()->GetTimedTexts().mSize, 0);
    PlayOut(id);
    // The item's exit script has run but the exchange's enter script has not: the item finishes
    // without its line being spoken.
    EXPECT_EQ(Log(), "enter item done End(2)");
}

TEST_F(DialogBranchInstanceTest, ItemStateOutlivesTheConversationUntilTheRuntimeStateIsCleared) {
    AddLine(1, "GUARD", "Halt.");
    AddLine(2, "GUARD", "Who goes there?");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    Ptr<DialogItem> enter = dialog->GetStartBranch()->AddEnterItem();
    enter->mPlaybackMode = 3;
    AddExchanges(enter, {1, 2});
    int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    PlayOut(id);
    Handle<PropertySet> runtime = Manager().GetRuntimeProps();
    ASSERT_NE(runtime.GetObject(), nullptr);
    // The state of an item is kept in a property set of its own, stored under the item's unique ID
    // written as a string.
    const PropertySet *state = runtime->GetKeyValue<PropertySet>(String(enter->mUID), false);
    ASSERT_NE(state, nullptr);
    // The cast only allows the calls to ExistKey; nothing is written through it.
    auto *props = const_cast<PropertySet *>(state);
    // The exchanges are numbered from 0, so two exchanges leave sp_0 and sp_1.
    EXPECT_TRUE(props->ExistKey("sp_0", false));
    EXPECT_TRUE(props->ExistKey("sp_1", false));
    EXPECT_TRUE(props->ExistKey("dlg current exchange index", false));

    Manager().ClearRuntimeState();
    EXPECT_FALSE(Manager().GetRuntimeProps()->ExistKey(String(enter->mUID), false));
}

TEST_F(DialogBranchInstanceTest, AVisibleFallbackItemIsTheOnlyChoiceWhenNoNormalItemIsVisible) {
    AddLine(1, "GUARD", "Halt.");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    Ptr<DialogItem> hidden = start->AddItem();
    AddExchanges(hidden, {1});
    DialogItemInstance(hidden, String(), -1, 0).SetVisible(false);
    Ptr<DialogItem> fallback = start->AddItem();
    AddExchanges(fallback, {1});
    fallback->mbFallbackModeOn = true;
    // With input 2 the fallback is offered as soon as no normal item is visible, so the hidden
    // item must not count as a second choice.
    fallback->mFallbackInput = 2;
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    Frame();
    EXPECT_EQ(Log(), "Begin(1) Choice(1)");
    DialogInstance *instance = Manager().GetDialogInstance(id);
    ASSERT_EQ(instance->GetNumChoices(), 1);
    EXPECT_EQ(instance->GetChoiceFirstLine(0), "Halt.");
    // With input 1 it is offered only when no enter item can be picked: none exists here.
    fallback->mFallbackInput = 1;
    // The first conversation is stopped and its log thrown away, so the next check sees the second
    // conversation alone.
    Manager().StopDialog(id);
    Frame();
    Log();
    Manager().RunDialog(mhResource, String("gate"), String());
    Frame();
    EXPECT_EQ(Log(), "Begin(2) Choice(2)");
}

TEST_F(DialogBranchInstanceTest, ABackgroundChoreSharedByTwoElementsStartsOnce) {
    // The chore goes to the cache manager, and dialog and branch then name it by the same handle.
    auto *chore = new Chore();
    chore->SetLength(5.0f);
    mManager.AddCachedObject("hum.chore", chore, Describe<Chore>());
    AddLine(1, "GUARD", "Halt.");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    dialog->mhBackgroundChore = String("hum.chore");
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    start->mhBackgroundChore = String("hum.chore");
    AddExchanges(start->AddItem(), {1});
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    Frame();
    DialogInstance *instance = Manager().GetDialogInstance(id);
    ASSERT_NE(instance, nullptr);
    DialogDialogInstance *state = instance->GetActiveDialogDialogInstance();
    ASSERT_NE(state, nullptr);
    // The dialog has started the chore and holds its controller. The branch finds it playing
    // already, so its own controller stays null and there is nothing for it to stop.
    PlaybackController *hum = state->mpBackgroundController;
    ASSERT_NE(hum, nullptr);
    EXPECT_TRUE(hum->GetActive());
    EXPECT_TRUE(hum->mFlags.mFlags & PlaybackController::kLooping);
    EXPECT_EQ(hum->mPriority, 50);
    EXPECT_EQ(instance->GetTopBranchInstance()->mpBackgroundController, nullptr);
    EXPECT_TRUE(instance->IsBackgroundChorePlaying(String("hum.chore")));

    // The element that started it stops it when the conversation ends.
    Manager().StopDialog(id);
    Frame();
    EXPECT_EQ(Manager().GetDialogInstance(id), nullptr);
    // The controllers are looked at one frame after the conversation has gone. They may still be
    // in the list, but none may be active.
    Frame();
    for (PlaybackController *c = PlaybackController::GetList().mpHead; c; c = c->mpNext)
        EXPECT_FALSE(c->GetActive()) << c->mName.c_str();
}

TEST_F(DialogBranchInstanceTest, AScriptThatReplacesTheBranchStackWhileItsItemFinishesLeavesItUnstarted) {
    AddLine(1, "GUARD", "Halt.");
    Ptr<DialogDialog> dialog = NewDialog("gate");
    Ptr<DialogItem> enter = dialog->GetStartBranch()->AddEnterItem();
    AddExchanges(enter, {1});
    // The script runs while its own item is still being updated and takes the branch away from
    // under it. Neither the item's exit script nor the new branch's enter script may log after
    // that.
    enter->GetExchange(0)->mExitScript = "TestSetBranch(1, 'gate', 'later') Log('replaced')";
    enter->mExitScript = "Log('item exit')";
    Ptr<DialogBranch> later = dialog->AddBranch();
    later->mName = "later";
    later->mEnterScript = "Log('later')";
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    // This conversation does not end by itself, so a fixed number of frames is run in place of
    // PlayOut.
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    // The replaced item stops where the script left it; the new branch waits to be continued.
    EXPECT_EQ(Log(), "Begin(1) replaced");
    DialogInstance *instance = Manager().GetDialogInstance(id);
    ASSERT_NE(instance, nullptr);
    Ptr<DialogBranchInstance> top = instance->GetTopBranchInstance();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->mpElement, later);
    EXPECT_FALSE(top->mbEnterScriptRun);
}

} // namespace
