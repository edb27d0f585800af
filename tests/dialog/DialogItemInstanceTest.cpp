/*
 * Exercises how a dialog item picks the exchange to play from one play to the next, and how a solo
 * item runs through the dialog manager frame by frame. The choice outlives the short-lived
 * instance, so the tests build one instance after another on the same item and compare the indices
 * they report. Random modes draw from a scripted source: Script fills the shared draw list,
 * rewinds it and installs ScriptedRand, and the fixture's destructor takes it out again.
 */
#include <vector>

#include "core/Random.h"
#include "dialog/DialogItemInstance.h"
#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

// The scripted rand() values the random picks draw, in order.
std::vector<int32_t> gDraws;
size_t gNextDraw = 0;
// A draw past the end of the script gives 0, so a test needs to list only the draws that matter to
// it.
int32_t ScriptedRand() { return gNextDraw < gDraws.size() ? gDraws[gNextDraw++] : 0; }

class DialogItemInstanceTest : public DialogRuntimeFixture {
protected:
    // Script installs the source through a static call, so without this it would stay in place
    // after the test that set it.
    ~DialogItemInstanceTest() override { Random::SetSource(nullptr); }

    void Script(std::vector<int32_t> draws) {
        gDraws = std::move(draws);
        gNextDraw = 0;
        Random::SetSource(&ScriptedRand);
    }

    // The exchanges use language ids from 100 upwards: Item(0, 3) refers to 100, 101 and 102. No
    // records are added for them here; a test that runs the lines adds its own.
    Ptr<DialogItem> Item(int32_t mode, int32_t exchanges) {
        Ptr<DialogItem> item = mResource->NewSoloItem();
        item->mPlaybackMode = mode;
        AddExchanges(item, {});
        for (int32_t i = 0; i < exchanges; ++i)
            AddExchanges(item, {100 + i});
        return item;
    }

    // The exchange each of the plays plays, each through an instance of its own.
    static std::vector<int32_t> Plays(Ptr<DialogItem> item, int count) {
        std::vector<int32_t> played;
        for (int i = 0; i < count; ++i) {
            // AdvanceExchange leaves the next choice behind for the instance built in the next
            // pass. A hidden item is recorded as -1, which is no valid index.
            DialogItemInstance instance(item, String(), -1, 0);
            played.push_back(instance.IsVisible() ? instance.GetCurrentExchangeIndex() : -1);
            instance.AdvanceExchange();
        }
        return played;
    }
};

TEST_F(DialogItemInstanceTest, PlaybackModesChooseTheNextExchange) {
    EXPECT_EQ(Plays(Item(0, 3), 4), (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(Plays(Item(1, 2), 3), (std::vector<int32_t>{0, 1, 1}));
    // Mode 2 hides the item after its last exchange.
    EXPECT_EQ(Plays(Item(2, 2), 3), (std::vector<int32_t>{0, 1, -1}));
    // Mode 3 with one exchange repeats it.
    EXPECT_EQ(Plays(Item(3, 1), 3), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(DialogItemInstanceTest, ModeFourPlaysTheOthersInRandomOrderThenTheLastForEver) {
    // The first instance picks 1 of {0, 1}; the second play takes the one left.
    Script({INT32_C(1) << 30});
    // 2^30 is half of 2^31, a draw of 0.5, which picks the second of two candidates.
    EXPECT_EQ(Plays(Item(4, 3), 5), (std::vector<int32_t>{1, 0, 2, 2, 2}));
    Script({0});
    EXPECT_EQ(Plays(Item(4, 3), 4), (std::vector<int32_t>{0, 1, 2, 2}));
}

TEST_F(DialogItemInstanceTest, ARandomPickHalvesTheChancesOfTheEnds) {
    struct Case {
        int32_t count;
        double r;
        int32_t index;
    };
    // The cases fit r * (count - 1) rounded to the nearest index. For count 3, 0.24 gives 0.48 and
    // index 0, 0.26 gives 0.52 and index 1, 0.76 gives 1.52 and index 2: the middle one owns half
    // of the range and each end a quarter.
    const Case cases[] = {{1, 0.99, 0}, {2, 0.49, 0}, {2, 0.5, 1},  {3, 0.24, 0},
                          {3, 0.26, 1}, {3, 0.74, 1}, {3, 0.76, 2}, {4, 0.999, 3}};
    for (const Case &c : cases) {
        // Scaling by 2^31 turns r into the raw integer draw; r below 1 keeps the product within
        // int32_t.
        Script({static_cast<int32_t>(c.r * 2147483648.0)});
        EXPECT_EQ(DialogItemInstance::PickIndex(c.count), c.index) << c.count << " " << c.r;
    }
}

TEST_F(DialogItemInstanceTest, TheFirstInstanceMakesTheInitialChoiceAndMarksTheItemVisible) {
    Script({static_cast<int32_t>(0.9 * 2147483648.0)});
    Ptr<DialogItem> item = Item(5, 3);
    // The element's own visibility test is the first instance.
    EXPECT_TRUE(item->IsVisible());
    // The script held a single draw and the visibility test used it up; a fresh draw here would
    // yield 0.
    DialogItemInstance instance(item, String(), -1, 0);
    EXPECT_EQ(instance.GetCurrentExchangeIndex(), 2);
    // An exchange counts as played as soon as it is chosen; AdvanceExchange has not run yet.
    EXPECT_TRUE(instance.IsExchangePlayed(2));
    EXPECT_FALSE(instance.IsExchangePlayed(0));
    String key;
    DialogItemInstance::GetPlayedKey(2, key);
    EXPECT_EQ(key, "sp_2");
    EXPECT_EQ(instance.mInstanceName, String(item->mUID));
    // An item without exchanges never counts as visible.
    EXPECT_FALSE(Item(0, 0)->IsVisible());
}

TEST_F(DialogItemInstanceTest, ASoloItemPlaysOneExchangeAsATimedTextAndRunsItsScripts) {
    AddLine(100, "GUARD", "Halt.");
    Ptr<DialogItem> item = Item(0, 2);
    item->mName = "halt";
    item->mEnterScript = "Log('item in')";
    item->mExitScript = "Log('item out')";
    item->GetExchange(0)->mEnterScript = "Log('exchange in')";
    item->GetExchange(0)->mExitScript = "Log('exchange out')";
    item->GetExchange(0)->mBranchLink = "elsewhere";
    item->mBranchLink = "there";
    const int32_t id = Manager().RunDialog(mhResource, String("halt"), String());
    Frame();
    EXPECT_EQ(Log(), "Begin(" + std::to_string(id) + ") item in exchange in");
    ASSERT_EQ(DialogUI::Get()->GetTimedTexts().mSize, 1);
    // The cap keeps a dialog that does not end from hanging the test.
    for (int frame = 0; frame < 40 && Manager().GetDialogInstance(id); ++frame)
        Frame();
    // Exit scripts run from the inside out, exchange before item, and the end notification comes
    // last.
    EXPECT_EQ(Log(), "exchange out item out End(" + std::to_string(id) + ")");
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "Warning, item halt has branch jump for both item (there) and exchange (elsewhere), using exchange"});
    // The next run plays the next exchange.
    DialogItemInstance next(item, String(), -1, 0);
    EXPECT_EQ(next.GetCurrentExchangeIndex(), 1);
}

TEST_F(DialogItemInstanceTest, AdvancingTheCurrentLineCutsEachLineShort) {
    AddLine(100, "GUARD", "Halt.");
    AddLine(101, "GUARD", "Who goes there?");
    Ptr<DialogItem> item = mResource->NewSoloItem();
    item->mName = "halt";
    AddExchanges(item, {});
    Ptr<DialogExchange> exchange = item->AddExchange();
    for (int32_t line : {100, 101})
        exchange->AddLine()->mLangResProxy.mLangID = line;
    // Unhurried, the two lines take 1.75 s and 2.25 s.
    auto framesToEnd = [&](bool advance) {
        const int32_t id = Manager().RunDialog(mhResource, String("halt"), String());
        int frames = 0;
        for (; frames < 100 && (frames == 0 || Manager().GetDialogInstance(id)); ++frames) {
            if (advance)
                Manager().AdvanceCurrentLine(id);
            Frame();
        }
        return frames;
    };
    EXPECT_GE(framesToEnd(false), 40);
    EXPECT_LE(framesToEnd(true), 10);
}

} // namespace
