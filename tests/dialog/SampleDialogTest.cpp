/*
 * Loads the sample dialog and its language database from disk and walks the object tree from
 * dialog to start branch, items, exchanges and lines, without running the conversation. Texts,
 * speaker prefix and voice name are reached through each line's language proxy.
 */
#include <filesystem>

#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "dialog/LineTextProcessing.h"
#include "tests/dialog/DialogFixture.h"

namespace {

class SampleDialogTest : public DialogFixture {};

TEST_F(SampleDialogTest, TheSampleGameGreetsAndOffersAChoice) {
    for (const char *name : {"sample.dlg", "game.langdb"})
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name, PathOf(name));
    // Any object already cached under this name would be found ahead of the file just copied, so
    // it is dropped before the dialog is loaded.
    mManager.RemoveCachedObject("game.langdb");
    CreateDefaultDialogProps();

    Handle<DialogResource> resource(String("sample.dlg"));
    ASSERT_NE(resource.GetObject(), nullptr);
    // The conversation test starts this dialog as "greeting", so both spellings have to resolve.
    Ptr<DialogDialog> dialog = resource->FindDialog(String("Greeting"));
    ASSERT_NE(dialog, nullptr);
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    ASSERT_NE(start, nullptr);

    Ptr<DialogItem> welcome = start->GetEnterItem(0);
    ASSERT_NE(welcome, nullptr);
    Ptr<DialogLine> greeting = welcome->GetExchange(0)->GetLine(0);
    EXPECT_EQ(greeting->mLangResProxy.GetPrefix(), "INNKEEPER");
    EXPECT_EQ(greeting->mLangResProxy.GetRecord()->mhVoiceData.GetObjectName(), "1001.vox");

    ASSERT_EQ(start->mItems.mSize, 2);
    EXPECT_EQ(start->GetItem(0)->GetDisplayName(), "room");
    EXPECT_EQ(start->GetItem(0)->mDispTextProxy.GetText(), "Ask about a room");
    EXPECT_EQ(start->GetItem(1)->mDispTextProxy.GetText(), "Leave");
    EXPECT_EQ(start->GetItem(1)->mExitTrigger, 1);
    String answer = start->GetItem(0)->GetExchange(0)->GetLine(1)->mLangResProxy.GetText();
    // Stripping edits the string in place and keeps the spaces around a removed comment, which can
    // leave two in a row.
    StripDirectorsComments(answer);
    EXPECT_EQ(answer, "The one above the stable.  It is quiet, mostly.");
    EXPECT_TRUE(Lines().empty());
}

} // namespace
