/*
 * Runs the about box without and then with a credits file, reading the message through a hook on
 * the alert panel.
 */
#include "Shared/GameWrapper/ScrollyAboutBox.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Bundle.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gtest/gtest.h>

TEST(ScrollyAboutBox, ShowsTheCreditsAsPlainTextAndNothingWithoutThem) {
    ScratchFolder folder;
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder(folder.Path().string());
    std::string shown;
    Cocoa::AlertPanel::SetTestHook([&](const Cocoa::AlertPanel &panel) {
        shown = panel.Message();
        return Cocoa::AlertPanel::kDefault;
    });
    ScrollyAboutBox box;
    EXPECT_FALSE(box.go(nullptr)) << "no credits file";
    EXPECT_TRUE(shown.empty());

    ScratchFolder::Write("data/mac/credits.html",
                         "<html><body><h1>Credits</h1>\n<p>Code &amp; art<br/>by us &lt;3</p><b>100%s</b></body>");
    EXPECT_TRUE(box.go(nullptr));
    // Entities are decoded, so &lt;3 reads <3, while %s must come through unformatted.
    EXPECT_EQ(shown, "Credits \nCode & art\nby us <3\n100%s");
    // The hook captures the local string by reference, so it must not outlive this test.
    Cocoa::AlertPanel::SetTestHook({});
}
