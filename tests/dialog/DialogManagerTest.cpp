/*
 * Drives the dialog manager through requests, frames, continuations, stops and clears, and checks
 * the order of what scripts and notifications log. A request only gets an id and waits; the next
 * Frame begins it, with its Begin entry ahead of its first script. A conversation keeps its id and
 * the state of its dialogs while ContinueDialog switches between them. Log and Lines hand out what
 * is new since their last call, so the place of each read in a test matters.
 */
#include <climits>

#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialogInstance.h"
#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

class DialogManagerTest : public DialogRuntimeFixture {
protected:
    // A dialog whose start branch plays an enter item that logs its enter script and speaks a line.
    Ptr<DialogDialog> Greeting(const char *name) {
        // Each call writes the same record 1 again, so several greetings in one test share the
        // line.
        AddLine(1, "GUARD", "Halt.");
        Ptr<DialogDialog> dialog = NewDialog(name);
        Ptr<DialogBranch> start = dialog->GetStartBranch();
        start->mEnterScript = String("Log('enter ") + name + "')";
        AddExchanges(start->AddEnterItem(), {1});
        return dialog;
    }
};

TEST_F(DialogManagerTest, ARequestBeginsInTheNextFrameBeforeItsFirstScript) {
    Greeting("gate");
    Greeting("wall");
    const int32_t first = Manager().RunDialog(mhResource, String("gate"), String());
    // No frame passes between the two requests, so the second finds the first still waiting and
    // takes its slot.
    const int32_t second = Manager().RunDialog(mhResource, String("wall"), String());
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(Log(), "");
    // The first request was replaced in its slot: it is gone and never begins.
    EXPECT_EQ(Manager().GetDialogInstance(first), nullptr);
    EXPECT_NE(Manager().GetDialogInstance(second), nullptr);
    // A waiting dialog cannot be continued yet.
    EXPECT_FALSE(Manager().ContinueDialog(second, String("gate")));

    Frame();
    EXPECT_EQ(Log(), "Begin(" + std::to_string(second) + ") enter wall");
    EXPECT_EQ(Manager().GetActiveDialogInstance(), Manager().GetDialogInstance(second));

    // The world reset deletes it without an end notification.
    Manager().Clear();
    // A frame after the clear shows that no late script or End entry turns up.
    Frame();
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Manager().GetDialogInstance(second), nullptr);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DialogManagerTest, BadRequestsAreReportedAndContinuingTheRunningDialogIsRefused) {
    Greeting("gate");
    // A dialog and a solo item may share a name in the resource; the clash is reported only when
    // that name is requested.
    mResource->NewSoloItem()->mName = "gate";
    EXPECT_EQ(Manager().RunDialog(mhResource, String("nowhere"), String()), -1);
    EXPECT_EQ(Manager().RunDialog(mhResource, String("gate"), String()), -1);
    EXPECT_EQ(Manager().RunDialog(Handle<DialogResource>(), String("gate"), String()), -1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Error: Dialog resource \"talk.dlg\" has neither a dialog nor solo item with name \"nowhere\"",
                           "Error: Dialog resource \"talk.dlg\" has both a dialog and solo item with name \"gate\"",
                           "Invalid handle to DialogResource"}));
    // A failed request leaves neither a running instance nor a queued id behind; -1 stands for the
    // empty queue.
    EXPECT_TRUE(Manager().mRunning.empty());
    EXPECT_EQ(Manager().mQueuedID, -1);

    Greeting("wall");
    const int32_t id = Manager().RunDialog(mhResource, String("wall"), String());
    Frame();
    // Drops whatever the start of the dialog printed, so that the next read holds only the
    // continuation's line.
    Lines();
    // Names match without regard to case. Asking for the dialog already running returns true, yet
    // it only prints the message and queues nothing; an unknown id gives false.
    EXPECT_TRUE(Manager().ContinueDialog(id, String("WALL")));
    EXPECT_EQ(Lines(), std::vector<std::string>{"trying to run dialog twice"});
    EXPECT_EQ(Manager().mQueuedID, -1);
    EXPECT_FALSE(Manager().ContinueDialog(id + 100, String("wall")));
}

TEST_F(DialogManagerTest, IdsSkipEveryLiveHolderAfterWrapping) {
    mResource->NewSoloItem()->mName = "cough";
    Manager().mNextID = INT_MAX - 1;
    const int32_t a = Manager().RunDialog(mhResource, String("cough"), String());
    const int32_t b = Manager().RunDialog(mhResource, String("cough"), String());
    EXPECT_EQ(a, INT_MAX - 1);
    EXPECT_EQ(b, INT_MAX);
    Frame(); // both run now
    // Setting the counter back makes the search meet both running ids again: INT_MAX - 1 and
    // INT_MAX are taken, so it wraps to 1, not to 0 or a negative number. The request after that
    // finds 1 held as well and gets 2.
    Manager().mNextID = INT_MAX - 1;
    // A waiting request holds its id too.
    const int32_t c = Manager().RunDialog(mhResource, String("cough"), String());
    EXPECT_EQ(c, 1);
    const int32_t d = Manager().RunDialog(mhResource, String("cough"), String());
    EXPECT_EQ(d, 2);
    EXPECT_EQ(Manager().GetInstanceID(Manager().GetDialogInstance(d)), d);
}

TEST_F(DialogManagerTest, AScriptThatClearsTheManagerDuringTheUpdateLeavesNothingDangling) {
    Ptr<DialogDialog> dialog = Greeting("gate");
    dialog->GetStartBranch()->mEnterScript = String("Log('enter') TestClearDialogs() Log('cleared')");
    Ptr<DialogDialog> other = Greeting("wall");
    // This clear comes from the exit script of an exchange, after its line has run, so it strikes
    // the update at a later point than the enter script above.
    other->GetStartBranch()->GetEnterItem(0)->GetExchange(0)->mExitScript = String("TestClearDialogs()");
    Manager().RunDialog(mhResource, String("gate"), String());
    Frame();
    // The script carries on to its last Log after the clear, and no End entry follows because
    // clearing sends no end notification.
    EXPECT_EQ(Log(), "Begin(1) enter cleared");
    EXPECT_TRUE(Manager().mRunning.empty());

    const int32_t id = Manager().RunDialog(mhResource, String("wall"), String());
    Frame();
    for (int frame = 0; frame < 40 && !Manager().mRunning.empty(); ++frame)
        Frame();
    EXPECT_EQ(Log(), "Begin(" + std::to_string(id) + ") enter wall");
    EXPECT_TRUE(Manager().mRunning.empty());
}

TEST_F(DialogManagerTest, AStoppedDialogEndsAtTheNextUpdateAndWakesItsWaiters) {
    Greeting("gate");
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    // A thread may wait for a request that has not begun yet.
    Run("function Waiter(id) TestWaitForDialog(id) Log('woke') end");
    ScriptManager::ExecuteCommand(String("Waiter(") + String(id) + ")");
    Frame();
    EXPECT_EQ(Log(), "Begin(" + std::to_string(id) + ") enter gate");
    // The one callback is the waiter's: it was registered on the waiting request and survived the
    // start of the dialog.
    EXPECT_EQ(Manager().GetDialogInstance(id)->mStopCallbacks.GetCount(), 1);
    EXPECT_TRUE(Manager().StopDialog(id));
    Frame();
    // The waiters wake before the End notification goes out, so the thread's entry comes first.
    EXPECT_EQ(Log(), "woke End(" + std::to_string(id) + ")");
    EXPECT_EQ(Manager().GetActiveDialogInstance(), nullptr);
    EXPECT_FALSE(Manager().StopDialog(id));
}

TEST_F(DialogManagerTest, AContinuedConversationKeepsTheStateOfEachDialogItRan) {
    AddLine(1, "GUARD", "Halt.");
    for (const char *name : {"gate", "wall"}) {
        Ptr<DialogDialog> dialog = NewDialog(name);
        Ptr<DialogBranch> start = dialog->GetStartBranch();
        start->mEnterScript = String("Log('enter ") + name + "')";
        // AddItem makes a choice item, unlike the enter item of Greeting, so the branch stops at
        // its choices and the conversation stays alive for the continuations.
        AddExchanges(start->AddItem(), {1});
        Ptr<DialogBranch> side = dialog->AddBranch();
        side->mName = "side";
        side->mEnterScript = String("Log('side ") + name + "')";
        AddExchanges(side->AddItem(), {1});
    }
    // A branch set while the request waits is where the dialog begins.
    const int32_t id = Manager().RunDialog(mhResource, String("gate"), String());
    Manager().GetDialogInstance(id)->SetActiveBranch(String("gate"), String("side"));
    Frame();
    const std::string n = std::to_string(id);
    EXPECT_EQ(Log(), "Begin(" + n + ") side gate Choice(" + n + ")");

    EXPECT_TRUE(Manager().ContinueDialog(id, String("wall")));
    Frame();
    // The id stays the same across a continuation, while Begin is logged anew for each one.
    EXPECT_EQ(Log(), "Begin(" + n + ") enter wall Choice(" + n + ")");
    // Back to the first dialog: its branch offers its choices again, without entering anew.
    EXPECT_TRUE(Manager().ContinueDialog(id, String("gate")));
    Frame();
    EXPECT_EQ(Log(), "Begin(" + n + ") Choice(" + n + ")");
    DialogInstance *instance = Manager().GetDialogInstance(id);
    // Returning to the first dialog took up its kept state and added no third one.
    EXPECT_EQ(instance->mDialogInstances.size(), 2u);
    EXPECT_EQ(instance->mActiveDialogName, "gate");
    EXPECT_EQ(instance->GetNumChoices(), 1);
    // A continuation of a conversation that ends first is dropped.
    EXPECT_TRUE(Manager().ContinueDialog(id, String("wall")));
    // The continuation is already queued when the stop arrives; the next frame settles both, and
    // the end wins.
    instance->Stop();
    Frame();
    EXPECT_EQ(Log(), "End(" + n + ")");
    EXPECT_EQ(Manager().mQueuedID, -1);
}

} // namespace
