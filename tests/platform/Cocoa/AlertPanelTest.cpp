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

TEST(AlertPanel, APanelIsCentredOverItsParentAndKeptOnTheScreen) {
    using Frame = AlertPanel::Frame;
    const Frame screen{0, 0, 1280, 1024};
    const struct {
        const char *what;
        Frame parent;
        int32_t width, height;
        Frame screen;
        Frame place;
    } cases[] = {
        {"centred over the parent", {240, 212, 800, 600}, 300, 120, screen, {490, 452, 300, 120}},
        {"an odd difference rounds towards the parent's origin", {0, 0, 801, 601}, 300, 120, screen, {250, 240, 300, 120}},
        {"a parent at the right edge: kept on the screen", {1000, 100, 800, 600}, 300, 120, screen, {980, 340, 300, 120}},
        {"a parent above and left of the screen", {-700, -500, 800, 600}, 300, 120, screen, {0, 0, 300, 120}},
        {"a second screen's frame", {1400, 100, 400, 300}, 300, 120, {1280, 0, 1024, 768}, {1450, 190, 300, 120}},
        {"larger than the screen: its top-left corner on it", {0, 0, 800, 600}, 1400, 1100, screen, {0, 0, 1400, 1100}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlertPanel::PlaceOver(c.parent, c.width, c.height, c.screen), c.place) << c.what;
}
