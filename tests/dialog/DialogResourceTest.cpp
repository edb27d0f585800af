/*
 * Checks the dialog resource as a container of dialogs, branches, items, exchanges, lines and
 * texts: how ids and names are given, how shared elements survive removal, how copies behave and
 * what a file holds after writing and reading. Elements refer to their children by id, and the
 * resource's maps hold the elements themselves, so tests can edit an id list directly to build a
 * state the normal calls would not. File tests save, drop the cached object and load again, since
 * a name still in the cache would not be read from disk. Some patch the bytes at computed offsets
 * or write the file by hand to get past the writer's pruning.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "tests/dialog/DialogFixture.h"

namespace {

class DialogResourceTest : public DialogFixture {
protected:
    // The item and branch default sets must exist before elements are made; the base fixture's
    // destructor releases them.
    DialogResourceTest() { CreateDefaultDialogProps(); }

    // A new resource in the "dlg" cache under the name, as its elements expect.
    DialogResource &NewResource(const char *name) {
        auto *resource = new DialogResource();
        resource->mResourceName = name;
        mManager.AddCachedObject(name, resource, Describe<DialogResource>());
        return *resource;
    }
    // The resource of a file of the data folder, read through the cache.
    DialogResource *Load(const char *name) {
        // The handle is kept in mHeld so that the returned pointer stays good after this call. To
        // read the same file again, a test clears mHeld and removes the cached object first.
        mHeld.emplace_back(String(name));
        return mHeld.back().GetObject();
    }
    bool Save(DialogResource &resource, const char *name) { return WriteFile(name, resource); }

    // Writes the resource as its file lays it out, every element of every kind in id order, without
    // the writer's own pruning, then forgets the cached copy so the next load reads the file.
    void WriteByHand(DialogResource &resource, const char *name) {
        MetaStream stream;
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(stream.Open(String(PathOf(name).c_str()), MetaStream::eMode_Write));
        resource.mResourceName = name;
        Meta::MetaOperation_Serialize(&resource, Describe<DialogResource>(), nullptr, &stream);
        // The counts stand in the order dialogs, branches, items, exchanges, lines, texts. The
        // last is fixed at 0, so texts are not written by this helper.
        int32_t counts[6] = {int32_t(resource.mDialogMap.size()), int32_t(resource.mBranchMap.size()),
                             int32_t(resource.mItemMap.size()),   int32_t(resource.mExchangeMap.size()),
                             int32_t(resource.mLineMap.size()),   0};
        for (int32_t &count : counts)
            stream.serialize_number(count);
        // For each kind the ids come first as one run, followed by the elements in the same order.
        // The key is copied because a map's key is const and the stream call needs a modifiable
        // number.
        auto write = [&](auto &map) {
            for (auto &[id, element] : map) {
                int32_t key = id;
                stream.serialize_number(key);
            }
            for (auto &[id, element] : map)
                PerformMetaOperation(element->GetMetaClassObjPointer(), element->GetMetaClassDescription(), nullptr,
                                     MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        };
        write(resource.mDialogMap);
        write(resource.mBranchMap);
        write(resource.mItemMap);
        write(resource.mExchangeMap);
        write(resource.mLineMap);
        ASSERT_TRUE(stream.Close());
        mManager.RemoveCachedObject(name);
    }

    // The little-endian 32-bit value at a byte offset of file bytes, whatever this machine's byte order.
    static int32_t Word(const std::string &bytes, size_t at) {
        // Each byte goes through uint8_t before widening, so a byte of 0x80 or more is not
        // sign-extended over the higher ones. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
        return static_cast<int32_t>(value);
    }
    // Writes a little-endian 32-bit value at a byte offset.
    static void PutWord(std::string &bytes, size_t at, int32_t value) {
        // The shift works on the unsigned value, so a negative one is split into its bytes as
        // well.
        for (size_t i = 0; i < 4; ++i)
            bytes.at(at + i) = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    }
    // The body of a meta stream file: what follows its class-version header.
    std::string Body(const std::string &name) const {
        const std::string bytes = FileBytes(name);
        // The first word is skipped, the second is the number of header entries. Each entry is a
        // length word, that many bytes and four bytes more: one entry of length 6 puts the body at
        // 8 + 4 + 6 + 4 = 22.
        size_t at = 4;
        const int32_t count = Word(bytes, at);
        at += 4;
        for (int32_t i = 0; i < count; ++i)
            at += 4 + static_cast<size_t>(Word(bytes, at)) + 4;
        return bytes.substr(at);
    }
    static std::vector<int32_t> Words(const std::string &bytes) {
        // A remainder of one to three bytes at the end is dropped by the division.
        std::vector<int32_t> words(bytes.size() / 4);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = Word(bytes, 4 * i);
        return words;
    }

    // A dialog with a choice item that holds one exchange of one line.
    Ptr<DialogDialog> TavernDialog(DialogResource &resource) {
        // A second call writes the same record 11 again, so two such dialogs have lines of their
        // own but share the language text.
        AddLine(11, "HOST", "Welcome.");
        Ptr<DialogDialog> dialog = resource.NewDialog();
        Ptr<DialogItem> item = dialog->GetStartBranch()->AddItem();
        Ptr<DialogLine> line = item->AddExchange()->AddLine();
        line->mLangResProxy.mLangID = 11;
        return dialog;
    }

    // Being a member of the derived class, this is destroyed before the base destructor runs, so
    // the handles are gone when the caches are purged.
    std::vector<Handle<DialogResource>> mHeld;
};

TEST_F(DialogResourceTest, ANewResourceWritesItsCountersListsAndCounts) {
    DialogResource &resource = NewResource("empty.dlg");
    ASSERT_TRUE(Save(resource, "empty.dlg"));
    // Nineteen words are expected. Each empty list takes two of them: a block size of 8, which
    // counts its own four bytes, and the element count 0.
    const std::vector<int32_t> body = Words(Body("empty.dlg"));
    // Seven counters, three size blocks of an empty list, six counts.
    EXPECT_EQ(body, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 8, 0, 8, 0, 8, 0, 0, 0, 0, 0, 0, 0}));
    // The chore counter is raised before it is returned, so a new resource's 1 gives 2. At
    // INT32_MAX it starts over at 1, never passing through 0 or a negative number.
    EXPECT_EQ(resource.GetNextChoreID(), 2);
    resource.miNextChoreID = INT32_MAX;
    EXPECT_EQ(resource.GetNextChoreID(), 1);

    MetaClassDescription *description = Describe<DialogResource>();
    EXPECT_STREQ(description->mpExt, "dlg");
    EXPECT_STREQ(description->mpDescription, "Dialog File");
    EXPECT_NE(description->mMetaOperations[MetaOp_OpenEditorID], nullptr);
}

TEST_F(DialogResourceTest, IdsGrowFromOneAndAFreedCounterValueIsGivenAgain) {
    DialogResource &resource = NewResource("ids.dlg");
    Ptr<DialogText> text;
    EXPECT_EQ(resource.AddRes(&text, String("a")), 1);
    EXPECT_EQ(resource.AddRes(&text, String("b")), 2);
    // The search for an id starts at the value last given and steps over those in use. Id 2 is
    // that value, so once freed it is given again; id 1 lies below it, so after its removal the
    // next text gets 3.
    resource.RemoveResText(2);
    EXPECT_EQ(resource.AddRes(&text, String("c")), 2);
    resource.RemoveResText(1);
    EXPECT_EQ(resource.AddRes(&text, String("d")), 3);

    // The top value is still given out. The next search wraps to 1, which was freed above; the one
    // after that finds 1, 2 and 3 taken and gets 4.
    resource.miNextTextID = INT32_MAX;
    resource.AddRes(&text, String("top"));
    EXPECT_EQ(resource.ToID(text.get()), INT32_MAX);
    EXPECT_EQ(resource.AddRes(&text, String("wrapped")), 1);
    EXPECT_EQ(resource.AddRes(&text, String("next free")), 4);
}

TEST_F(DialogResourceTest, NewElementsAreNamedByTheFirstFreeNumber) {
    DialogResource &resource = NewResource("names.dlg");
    Ptr<DialogDialog> dialog = resource.NewDialog();
    EXPECT_EQ(dialog->mName, "dialog 1");
    // A new dialog is never without a branch: it comes with the start branch, which takes no
    // number from the series that AddBranch counts.
    ASSERT_EQ(dialog->mBranches.mSize, 1);
    EXPECT_EQ(dialog->GetStartBranch()->mName, "START");
    EXPECT_EQ(dialog->FindBranch(String("Start")), dialog->GetStartBranch());
    EXPECT_EQ(dialog->AddBranch()->mName, "branch 1");
    EXPECT_EQ(dialog->AddBranch()->mName, "branch 2");
    dialog->AddBranchCopy(dialog->GetStartBranch());
    // A copied element gets its number joined straight to the name, unlike the spaced numbers of
    // new ones.
    EXPECT_EQ(dialog->GetBranch(3)->mName, "START1");

    Ptr<DialogBranch> branch = dialog->GetStartBranch();
    branch->AddItem()->mName = "item 1";
    // The case differs on purpose of the check: "ITEM 2" still occupies number 2, so the next new
    // item is number 3.
    branch->AddItem()->mName = "ITEM 2";
    EXPECT_EQ(branch->AddItem()->mName, "item 3");
    EXPECT_EQ(branch->AddEnterItem()->mName, "Enter 1");
    Ptr<DialogItem> exitItem = branch->AddExitItem();
    exitItem->mName = "Greeting";
    // The original sits in the exit list and the copy goes to the choice list, yet the copy is
    // numbered, so the names of both lists count.
    branch->AddItemCopy(exitItem, DialogBranch::eList_Choice);
    EXPECT_EQ(branch->GetItem(3)->mName, "Greeting1");

    resource.NewText()->mName = "Text 1";
    resource.NewText()->mName = "text 2";
    EXPECT_EQ(resource.NewText()->mName, "text 3");

    Ptr<DialogItem> greeting = resource.NewSoloItem();
    greeting->mName = "Greeting";
    resource.CloneSoloItem(greeting);
    // The second clone finds "Greeting1" taken by the first and moves on to 2.
    resource.CloneSoloItem(greeting);
    EXPECT_EQ(resource.GetSoloItemAt(1)->mName, "Greeting1");
    EXPECT_EQ(resource.GetSoloItemAt(2)->mName, "Greeting2");
    EXPECT_EQ(resource.FindSoloItem(String("GREETING")), greeting);

    // A cloned dialog keeps its name; finding it finds the first.
    resource.CloneDialog(dialog);
    ASSERT_EQ(resource.mDialogs.mSize, 2);
    EXPECT_EQ(resource.GetDialogAt(1)->mName, "dialog 1");
    EXPECT_EQ(resource.FindDialog(String("DIALOG 1")), dialog);
    EXPECT_EQ(resource.GetDialogAt(1)->mBranches.mSize, dialog->mBranches.mSize);
    // The lists hold ids, so a differing first entry means the clone got branches of its own and
    // does not point at the original's.
    EXPECT_NE(resource.GetDialogAt(1)->mBranches.mpStorage[0], dialog->mBranches.mpStorage[0]);
}

TEST_F(DialogResourceTest, ShiftsAndMovesRefuseToLeaveTheList) {
    DialogResource &resource = NewResource("order.dlg");
    Ptr<DialogText> first = resource.NewText();
    Ptr<DialogText> last = resource.NewText();
    // With two texts, the last cannot go down and the first cannot go up; a refused shift returns
    // false, which the caller has to look at.
    EXPECT_FALSE(resource.ShiftText(&last, DialogBase::eShift_Down));
    EXPECT_FALSE(resource.ShiftText(&first, DialogBase::eShift_Up));
    EXPECT_TRUE(resource.ShiftText(&first, DialogBase::eShift_Down));
    EXPECT_EQ(resource.GetTextAt(0), last);

    Ptr<DialogDialog> dialog = resource.NewDialog();
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    // The start branch is the only one of a new dialog, so there is no neighbour to change places
    // with. The single item below is refused in both directions for the same reason.
    EXPECT_FALSE(dialog->MoveBranch(start, DialogBase::eShift_Down));
    Ptr<DialogItem> only = start->AddItem();
    EXPECT_FALSE(start->MoveItem(only, DialogBase::eShift_Down));
    EXPECT_FALSE(start->MoveItem(only, DialogBase::eShift_Up));
}

TEST_F(DialogResourceTest, RemovingASubtreeKeepsWhatOthersStillUse) {
    DialogResource &resource = NewResource("shared.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    Ptr<DialogItem> item = start->GetItem(0);
    const int32_t itemId = resource.ToID(item.get());
    // A second branch names the same item; a solo item list names another.
    Ptr<DialogBranch> other = dialog->AddBranch();
    // Writing the id straight into the list makes two branches name one item, whereas AddItem
    // would have made a new one.
    other->mItems.Append() = itemId;
    Ptr<DialogItem> solo = start->AddExitItem();
    resource.mSoloItems.Append() = resource.ToID(solo.get());

    // The branch gives up its lists, but an element is deleted only when nothing else names it:
    // the other branch still lists the first item, and the solo list the second. The single line
    // left in the map belongs to the shared item.
    start->RemoveChildren();
    EXPECT_EQ(start->mItems.mSize + start->mExitItems.mSize, 0);
    EXPECT_EQ(resource.mItemMap.count(itemId), 1u);
    EXPECT_EQ(resource.FindSoloItem(solo->mName), solo);
    ASSERT_EQ(resource.mLineMap.size(), 1u);

    // Once nothing names it, the item goes with its exchanges and lines.
    other->RemoveItemAt(0);
    // Dropping the last reference takes the whole chain with it, from item to exchange to line;
    // none of them may stay in the maps as an orphan.
    EXPECT_EQ(resource.mItemMap.count(itemId), 0u);
    EXPECT_TRUE(resource.mExchangeMap.empty());
    EXPECT_TRUE(resource.mLineMap.empty());
}

TEST_F(DialogResourceTest, CopyingAnElementOntoItselfKeepsItsChildren) {
    DialogResource &resource = NewResource("self.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    Ptr<DialogItem> item = dialog->GetStartBranch()->GetItem(0);
    Ptr<DialogExchange> exchange = item->GetExchange(0);
    *item = *item;
    *dialog->GetStartBranch() = *dialog->GetStartBranch();
    *dialog = *dialog;
    *exchange = *exchange;
    // Assignment replaces the target's children with copies of the source's. With both being the
    // same object, clearing the target first would have emptied the source too.
    EXPECT_EQ(item->mExchanges.mSize, 1);
    EXPECT_EQ(exchange->mLines.mSize, 1);
    EXPECT_EQ(resource.mLineMap.size(), 1u);

    // A copy owns new lines that share the language record.
    Ptr<DialogExchange> copy = item->AddExchange();
    *copy = *exchange;
    ASSERT_EQ(copy->mLines.mSize, 1);
    // The line ids differ while the language id is 11 in both, so editing one copy's line list
    // leaves the other's alone, but a change to the record shows in both.
    EXPECT_NE(copy->mLines.mpStorage[0], exchange->mLines.mpStorage[0]);
    EXPECT_EQ(copy->GetLine(0)->mLangResProxy.mLangID, 11);
    EXPECT_EQ(resource.mLineMap.size(), 2u);
}

TEST_F(DialogResourceTest, AFileRoundTripKeepsTheBytesAndNamesRules) {
    DialogResource &resource = NewResource("tavern.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    Ptr<DialogText> hello = resource.NewText();
    hello->mName = "hello";
    // This gives the rule of "hello" some content; "quiet" keeps an empty rule, and the two are
    // treated differently on reading.
    hello->mRule.mActionProperties.SetKeyValue("greeted", d_bool(true));
    Ptr<DialogText> quiet = resource.NewText();
    quiet->mName = "quiet";
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    start->GetItem(0)->mPlaybackMode = 3;
    start->mEnterScript = "print('in')";
    ASSERT_TRUE(Save(resource, "tavern.dlg"));
    // The cached copy stays out of the way of the one read back.
    mManager.RemoveCachedObject("tavern.dlg");

    DialogResource *read = Load("tavern.dlg");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mResourceName, "tavern.dlg");
    EXPECT_TRUE(read->FindText(String("hello"))->mRule.IsActive());
    // Reading names a rule after its resource and element, joined by a colon, but only when the
    // rule has content; the empty rule of "quiet" keeps an empty name.
    EXPECT_EQ(read->FindText(String("hello"))->mRule.mName, "tavern.dlg:hello");
    EXPECT_EQ(read->FindText(String("quiet"))->mRule.mName, "");
    Ptr<DialogDialog> readDialog = read->FindDialog(String("dialog 1"));
    ASSERT_NE(readDialog, nullptr);
    Ptr<DialogItem> item = readDialog->GetStartBranch()->GetItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->mPlaybackMode, 3);
    EXPECT_EQ(item->mDialogElemType, DialogUtils::eElem_Item);
    EXPECT_EQ(item->GetExchange(0)->GetLine(0)->mLangResProxy.GetText(), "Welcome.");
    EXPECT_TRUE(Lines().empty());

    // Reading names rules and clears the exchanges' rule flag 1; from then on the bytes hold.
    const std::string first = FileBytes("tavern.dlg");
    // This save already holds the names given on reading, so it differs from the first file. A
    // further load and save must reproduce it byte for byte, which shows that reading an already
    // converted file changes nothing more.
    ASSERT_TRUE(Save(*read, "tavern.dlg"));
    const std::string second = FileBytes("tavern.dlg");
    // Both the handle and the cache entry have to go, or the next Load would return the object in
    // memory. The pointer in read must not be used after this.
    mHeld.clear();
    mManager.RemoveCachedObject("tavern.dlg");
    DialogResource *again = Load("tavern.dlg");
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(Save(*again, "tavern.dlg"));
    EXPECT_EQ(FileBytes("tavern.dlg"), second);
    EXPECT_NE(second, first);
}

TEST_F(DialogResourceTest, ReadingPrunesUnreferencedElementsOnceEach) {
    DialogResource &resource = NewResource("prune.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    dialog->mName = "lost";
    Ptr<DialogItem> solo = resource.NewSoloItem();
    // The solo item gets a full subtree, so the test can tell that pruning follows references from
    // the solo list down to the lines.
    solo->AddExchange()->AddLine();
    // Written by hand so that the writer's own pruning does not run first.
    resource.mDialogs.mSize = 0;
    // Emptying the list only hides the dialog: its elements are still in the maps, so the file
    // carries them with nothing that refers to them.
    WriteByHand(resource, "prune.dlg");

    Lines();
    DialogResource *read = Load("prune.dlg");
    ASSERT_NE(read, nullptr);
    // The lost dialog also had a branch, an item, an exchange and a line, but they leave along
    // with it and only the dialog itself is reported.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Removing unreferenced dialog lost from resource prune.dlg"}));
    EXPECT_TRUE(read->mDialogMap.empty());
    EXPECT_TRUE(read->mBranchMap.empty());
    EXPECT_EQ(read->mItemMap.size(), 1u); // the solo item stays
    // Two lines were in the file; the one left is the solo item's.
    EXPECT_EQ(read->mLineMap.size(), 1u);
}

TEST_F(DialogResourceTest, AnOlderFilesSingleEnterAndExitItemsMoveIntoTheBranchsLists) {
    DialogResource &resource = NewResource("old.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    // The ids are taken while the items are still listed. They must not be 0, because 0 in the
    // single fields means that there is no item.
    const int32_t enter = resource.ToID(start->AddEnterItem().get());
    const int32_t exit = resource.ToID(start->AddExitItem().get());
    ASSERT_NE(enter, 0);
    ASSERT_NE(exit, 0);
    // As an older file has them: the enter item in its single field only, the exit item in both.
    start->mEnterItems.mSize = 0;
    start->mEnterItemID = enter;
    start->mExitItemID = exit;
    // Written by hand so that the writer's pruning does not drop the enter item first.
    WriteByHand(resource, "old.dlg");

    DialogResource *read = Load("old.dlg");
    ASSERT_NE(read, nullptr);
    // The dialog has just its start branch, so the first map entry is the one under test.
    ASSERT_EQ(read->mBranchMap.size(), 1u);
    const DialogBranch &branch = *read->mBranchMap.begin()->second;
    ASSERT_EQ(branch.mEnterItems.mSize, 1);
    EXPECT_EQ(branch.mEnterItems.mpStorage[0], enter);
    ASSERT_EQ(branch.mExitItems.mSize, 1) << "an id already listed is not listed twice";
    EXPECT_EQ(branch.mExitItems.mpStorage[0], exit);
    // The single fields are cleared after the move, so a later save and load does not find the
    // items there again.
    EXPECT_EQ(branch.mEnterItemID, 0);
    EXPECT_EQ(branch.mExitItemID, 0);
    // The choice item, the enter item and the exit item remain. The enter item was named only by
    // the single field in the file, so the move has to come before the pruning for it to survive.
    EXPECT_EQ(read->mItemMap.size(), 3u) << "the moved items count as referenced";
}

TEST_F(DialogResourceTest, ARepeatedIdKeepsTheLaterElementAndACountBeyondTheFileFails) {
    DialogResource &resource = NewResource("dup.dlg");
    resource.NewText()->mName = "first";
    resource.NewText()->mName = "second";
    resource.mTextMap.begin()->second->mName = "first";
    ASSERT_TRUE(Save(resource, "dup.dlg"));
    mManager.RemoveCachedObject("dup.dlg");
    // Both texts under id 1: the text ids follow the six counts and the other kinds' (empty) ids.
    std::string bytes = FileBytes("dup.dlg");
    // The body runs to the end of the file, so its start is the file size less the body size.
    const size_t body = bytes.size() - Body("dup.dlg").size();
    // From the body's start: seven counters (28 bytes), two empty lists (8 each), the list of two
    // texts (8 + 4 * 2 = 16) and six counts (24), 84 bytes in all. No other kind has ids, so the
    // text ids follow at once.
    const size_t textIds = body + 4 * 7 + 8 + 8 + (8 + 4 * 2) + 4 * 6;
    // The second text's id, 2 until now, becomes 1 as well.
    PutWord(bytes, textIds + 4, 1);
    ScratchFolder::Write(PathOf("dup.dlg"), bytes);
    DialogResource *read = Load("dup.dlg");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->mTextMap.size(), 1u);
    EXPECT_EQ(read->mTextMap[1]->mName, "second");

    // A count larger than the file fails the load and leaves nothing half-read.
    PutWord(bytes, textIds - 4, 0x40000000);
    ScratchFolder::Write(PathOf("huge.dlg"), bytes);
    // The damaged bytes went to a name of their own, so the copy of "dup.dlg" in the cache cannot
    // answer for them.
    Handle<DialogResource> damaged(String("huge.dlg"));
    EXPECT_EQ(damaged.GetObject(), nullptr);
}

TEST_F(DialogResourceTest, OldVisibilityConditionsMoveIntoTheRuleAndDependentBranchesHide) {
    DialogResource &resource = NewResource("rules.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    Ptr<DialogItem> item = dialog->GetStartBranch()->GetItem(0);
    item->mVisConditions.SetKeyValue("door open", d_bool(true));
    Ptr<DialogBranch> side = dialog->AddBranch();
    side->mName = "side";
    Ptr<DialogItem> fallback = side->AddItem();
    // An item without exchanges never counts as visible, so this one lets the later checks turn on
    // the fallback flag alone.
    fallback->AddExchange();
    fallback->mbFallbackModeOn = true;
    ASSERT_TRUE(Save(resource, "rules.dlg"));
    mManager.RemoveCachedObject("rules.dlg");

    DialogResource *read = Load("rules.dlg");
    ASSERT_NE(read, nullptr);
    Ptr<DialogDialog> readDialog = read->FindDialog(String("dialog 1"));
    Ptr<DialogItem> moved = readDialog->GetStartBranch()->GetItem(0);
    // The old condition set is emptied by the move, so the condition is held in one place only and
    // a second load has nothing left to move.
    EXPECT_TRUE(moved->mVisConditions.mKeyMap.empty());
    EXPECT_TRUE(moved->mRule.mConditionalProperties.ExistKey("door open", false));
    EXPECT_EQ(moved->mRule.mName, "rules.dlg:Welcome."); // a numbered item shows its first line

    // No branch is named yet, and that places no restriction on the item. A name that matches no
    // branch, on the other hand, hides it.
    EXPECT_TRUE(moved->IsDependentBranchVisible());
    moved->mDependentVisBranch = "nowhere";
    EXPECT_FALSE(moved->IsDependentBranchVisible());
    moved->mDependentVisBranch = "SIDE"; // its only visible item is a fallback
    EXPECT_FALSE(moved->IsDependentBranchVisible());
    // The branch and its item are unchanged except for the flag, so visibility comes from having
    // at least one visible item that is not a fallback. The branch is found by "SIDE" regardless
    // of case.
    readDialog->FindBranch(String("side"))->GetItem(0)->mbFallbackModeOn = false;
    EXPECT_TRUE(moved->IsDependentBranchVisible());
}

TEST_F(DialogResourceTest, ItemDefaultsDisplayNamesAndDumps) {
    Handle<PropertySet> defaults(String("Default_Dialog_Item.prop"));
    ASSERT_NE(defaults.GetObject(), nullptr);
    // The variables start with values other than the expected ones, so a lookup that leaves them
    // untouched is noticed.
    d_bool visible, visited(true);
    int32_t index = -1;
    EXPECT_TRUE(defaults->GetKeyValue("dlg visible", visible, false) && visible);
    EXPECT_TRUE(defaults->GetKeyValue("dlg current exchange index", index, false) && index == 0);
    EXPECT_TRUE(defaults->GetKeyValue("dlg visited", visited, false) && !visited);
    Handle<PropertySet> branchDefaults(String("Default_Dialog_Branch.prop"));
    Set<String> keys;
    branchDefaults->GetKeys(keys, true);
    EXPECT_TRUE(keys.empty());

    DialogResource &resource = NewResource("dump.dlg");
    Ptr<DialogDialog> dialog = TavernDialog(resource);
    Ptr<DialogItem> item = dialog->GetStartBranch()->GetItem(0);
    EXPECT_EQ(item->mName, "item 1");
    EXPECT_EQ(item->GetDisplayName(), "Welcome."); // a numbered name shows its first line
    item->mName = "item 9";
    EXPECT_EQ(item->GetDisplayName(), "item 9");
    EXPECT_TRUE(item->mbSpoken);
    EXPECT_TRUE(item->IsVisible());
    // Taking out the exchanges removes their lines from the resource too and leaves the item with
    // nothing to play, which hides it.
    item->RemoveAllExchanges();
    EXPECT_FALSE(item->IsVisible());
    EXPECT_TRUE(resource.mLineMap.empty());

    // The first dialog is still there, so this one becomes "dialog 2" at index 1. Its item is
    // "item 1" again, since items are numbered within their branch.
    TavernDialog(resource);
    String text;
    resource.GetDialogAt(1)->Dump(text);
    // The exchange has id 1 because the removal above freed that value, while the 11 on the line
    // is the language id and not the line's own.
    const std::string expected = "DIALOG dialog 2\n" + std::string(69, '-') + "\n\nBRANCH START\n" + std::string(50, '-') +
                                 "\n\nITEM item 1\n" + std::string(27, '-') +
                                 "\n\nExchange:<<id:1>>\nHOST:<<id:11>>\tWelcome.\n\n\n\n\n\n\n";
    EXPECT_EQ(std::string(text.c_str()), expected);
    String plain;
    resource.GetDialogAt(1)->GetStartBranch()->GetItem(0)->GetExchange(0)->GetPlainText(plain);
    // The plain form drops the id marks and keeps the prefix, the tab and the text.
    EXPECT_EQ(plain, "HOST:\tWelcome.\n");

    DCArray<String> rows;
    resource.ListAllLines(rows);
    // One row is left: the first dialog lost its line together with its exchanges.
    ASSERT_EQ(rows.mSize, 1);
    EXPECT_EQ(rows.mpStorage[0], "11\tdump.dlg\tHOST\tWelcome.\t000010\tfalse");

    // A line made outside a resource has no language id. Dumping it gives a placeholder and a
    // console message instead of failing; the Lines call before it drops earlier output.
    DialogLine invalid;
    String placeholder;
    Lines();
    invalid.Dump(placeholder);
    EXPECT_EQ(placeholder, "<invalid language database ID>");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"trying to access invalid language database id: -1"}));

    // A purge of the caches (as a save game's load makes) leaves the default sets.
    defaults.ClearHandle();
    branchDefaults.ClearHandle();
    // The test's own handles are cleared first, so they cannot be what keeps the default sets
    // through the purge.
    mManager.FindCache("prop")->PurgeCachedObjects();
    EXPECT_NE(mManager.FindCachedObject("Default_Dialog_Item.prop"), nullptr);
}

// Reading makes elements through their descriptions: New and Construct run the default constructor
// (kind as the class gives it, the exchange's left to the file); a copy goes through the resource.
template <class T> void ExpectMadeByItsDescription(int32_t kind) {
    // Names the type in failure messages, since the same checks run for several classes.
    SCOPED_TRACE(typeid(T).name());
    MetaClassDescription *description = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    auto *made = static_cast<T *>(description->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mDialogElemType, kind);
    EXPECT_TRUE(made->mResourceName.empty());
    // A value that is not zero in the source ensures that a copy, if one were made, would show up
    // in the zeroed storage.
    made->mDialogElemType = 99;
    alignas(T) unsigned char copy[sizeof(T)];
    std::memset(copy, 0, sizeof(copy));
    description->CopyConstruct(copy, made);
    // No element is made there: the storage keeps its bytes.
    EXPECT_TRUE(std::all_of(copy, copy + sizeof(copy), [](unsigned char byte) { return byte == 0; }))
        << "copying is the resource's";
    // Delete matches New. The copy buffer gets no Destroy, as no object was made in it.
    description->Delete(made);

    alignas(T) unsigned char storage[sizeof(T)];
    // With every byte set to 0xCD, the expected kind can only come from the constructor. Zeroed
    // storage would prove nothing for the exchange, whose kind is 0.
    std::memset(storage, 0xCD, sizeof(storage));
    description->Construct(storage);
    EXPECT_EQ(reinterpret_cast<T *>(storage)->mDialogElemType, kind);
    // Destroy ends the object in place without freeing memory, which belongs to the stack array
    // here.
    description->Destroy(storage);
}

TEST_F(DialogResourceTest, ElementDescriptionsMakeEmptyElementsButCopyNothing) {
    ExpectMadeByItsDescription<DialogItem>(DialogUtils::eElem_Item);
    ExpectMadeByItsDescription<DialogBranch>(DialogUtils::eElem_Branch);
    ExpectMadeByItsDescription<DialogText>(DialogUtils::eElem_Text);
    ExpectMadeByItsDescription<DialogExchange>(0);
}

} // namespace
