#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/NoDisplay.h"

#include <gtest/gtest.h>

using Cocoa::AlertPanel;

TEST(AlertPanel, HeadlessPanelsWriteOneLiteralLineAndAnswerTheDefault) {
    NoDisplay headless;
    const AlertPanel panel("Error %s", "Line one\r\nLine two %n", "ok", "no", "cancel");
    EXPECT_EQ(panel.Buttons(), (std::vector<std::string>{"ok", "no", "cancel"}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(panel.RunModal(), AlertPanel::kDefault);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error %s: Line one  Line two %n\n");
}

TEST(AlertPanel, TheTestHookAnswersInPlaceOfThePanel) {
    const AlertPanel panel("Title", "Message", "yes", "", "cancel");
    EXPECT_EQ(panel.Buttons(), (std::vector<std::string>{"yes", "cancel"}));
    AlertPanel::SetTestHook([](const AlertPanel &shown) {
        EXPECT_EQ(shown.Title(), "Title");
        return AlertPanel::kOther;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(panel.RunModal(), AlertPanel::kOther);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    AlertPanel::SetTestHook({});
}

TEST(AlertPanel, WhileDismissingPanelsEveryPanelAnswersDismissedAtOnceUntilCleared) {
    NoDisplay headless;
    const AlertPanel panel("Title", "Message", "ok", "quit");
    AlertPanel::DismissPanels(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(panel.RunModal(), AlertPanel::kDismissed);
    EXPECT_EQ(panel.RunModal(), AlertPanel::kDismissed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing is shown";
    AlertPanel::DismissPanels(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(panel.RunModal(), AlertPanel::kDefault);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: Message\n");
}
