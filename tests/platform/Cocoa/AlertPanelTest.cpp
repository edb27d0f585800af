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

// On a display the panel shows in a process of the panel program, started for it.
#if __has_include(<X11/Xlib.h>)
#include "platform/Cocoa/Display.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/ProcessTable.h"
#include "tests/support/WaitUntil.h"

// Last: Xlib defines names (Window, None, Status) that others use.
#include "tests/support/X11Windows.h"

namespace {

namespace fs = std::filesystem;

// Only catches a hang: a panel shows within seconds under the sanitizers on a busy machine, and under
// an emulator ten times slower.
constexpr std::chrono::seconds kHang(600);

// The children of this process (the panel program's process).
std::vector<pid_t> Children() { return ProcessTable::ChildrenOf(getpid()); }

bool GroupIsGone(pid_t group) { return kill(-group, 0) != 0 && errno == ESRCH; }

// Panels shown by this build's panel program (in Contents/MacOS beside the test program), answered
// through the test's own display connection.
class PanelOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (!Cocoa::Display::Available() || !(mDisplay = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no display";
        mPreviousHandler = XSetErrorHandler(&X11Windows::IgnoreXError);
        const fs::path self = fs::read_symlink("/proc/self/exe");
        AlertPanel::SetPanelProgramForTests(
            (self.parent_path() / "Contents" / "MacOS" / fs::path(AlertPanel::PanelProgram()).filename()).string());
    }
    void TearDown() override {
        // A panel a failed test left up ends here.
        if (mAnswer.valid() && mAnswer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            AlertPanel::DismissPanels(true);
            mAnswer.wait();
            AlertPanel::DismissPanels(false);
        }
        AlertPanel::SetPanelProgramForTests({});
        if (mDisplay) {
            XSetErrorHandler(mPreviousHandler);
            XCloseDisplay(mDisplay);
        }
    }

    // Shows (a copy of) the panel on a thread of its own, which answers mAnswer; the panel's window
    // once it is on the display.
    ::Window Show(const AlertPanel &panel) {
        mAnswer = std::async(std::launch::async, [panel] { return panel.RunModal(); });
        ::Window window = 0;
        WaitUntil(
            [&] {
                window = X11Windows::FindWindow(mDisplay, DefaultRootWindow(mDisplay), panel.Title());
                return window && X11Windows::Viewable(mDisplay, window);
            },
            kHang);
        return window;
    }

    void PressKey(::Window window, KeySym key) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.keycode = XKeysymToKeycode(mDisplay, key);
        event.xkey.root = DefaultRootWindow(mDisplay);
        event.xkey.same_screen = True;
        X11Windows::SendTo(mDisplay, window, event, KeyPressMask);
        event.xkey.type = KeyRelease;
        X11Windows::SendTo(mDisplay, window, event, KeyReleaseMask);
    }

    ::Display *mDisplay = nullptr;
    XErrorHandler mPreviousHandler = nullptr;
    std::future<AlertPanel::Response> mAnswer;
};

TEST_F(PanelOnDisplay, ReturnEscapeClosingAndItsButtonsAnswerIt) {
    enum Act { kReturn, kEscape, kClose, kClickLast };
    const struct {
        const char *what;
        Act act;
        AlertPanel::Response answer;
    } cases[] = {
        {"Return: the default button", kReturn, AlertPanel::kDefault},
        {"Escape: the cancel answer", kEscape, AlertPanel::kAlternate},
        {"closed: the cancel answer", kClose, AlertPanel::kAlternate},
        {"the last button", kClickLast, AlertPanel::kOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AlertPanel panel(std::string("Panel answered by ") + c.what, "Line one\nline two %s", "Keep", "Leave", "Other");
        panel.SetCancelResponse(AlertPanel::kAlternate);
        testing::internal::CaptureStderr();
        const ::Window window = Show(panel);
        EXPECT_NE(window, 0u) << "the panel is shown";
        if (window) {
            // The panel's program shows the texts and buttons as they are.
            const std::vector<pid_t> children = Children();
            EXPECT_EQ(children.size(), 1u);
            for (const pid_t child : children) {
                const std::string words = ProcessTable::Read("/proc/" + std::to_string(child) + "/cmdline");
                EXPECT_NE(words.find(panel.Title() + '\0' + "Line one\nline two %s" + '\0' + "Keep" + '\0' + "Leave" +
                                     '\0' + "Other" + '\0'),
                          std::string::npos);
            }
        }
        switch (c.act) {
        case kReturn: PressKey(window, XK_Return); break;
        case kEscape: PressKey(window, XK_Escape); break;
        case kClose: X11Windows::SendClose(mDisplay, window); break;
        case kClickLast: {
            EXPECT_TRUE(X11Windows::ClickTheLastButton(mDisplay, window, kHang)) << "a click on the button answers it";
            break;
        }
        }
        ASSERT_EQ(mAnswer.wait_for(kHang), std::future_status::ready) << "the panel is answered";
        EXPECT_EQ(mAnswer.get(), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("Alert panel not shown"), std::string::npos);
    }
}

// DismissPanels ends the panel's process, and the group it leads, at once; the panel, which has
// one thread (running natively) while it shows, answers kDismissed.
TEST_F(PanelOnDisplay, DismissingEndsThePanelsProcessGroupAtOnce) {
    const AlertPanel panel("Panel that is dismissed", "Message", "ok", "quit");
    ASSERT_NE(Show(panel), 0u);
    const std::vector<pid_t> children = Children();
    ASSERT_EQ(children.size(), 1u);
    const pid_t group = children[0];
    EXPECT_EQ(getpgid(group), group) << "it leads a group of its own";
    std::error_code error;
    if (fs::read_symlink("/proc/" + std::to_string(group) + "/exe", error).filename() ==
        fs::path(AlertPanel::PanelProgram()).filename()) {
        EXPECT_EQ(ProcessTable::StatusValue(group, "Threads"), 1);
    }
    AlertPanel::DismissPanels(true);
    // Unanswered, the panel would wait for ever.
    ASSERT_EQ(mAnswer.wait_for(kHang), std::future_status::ready) << "the panel has ended";
    EXPECT_EQ(mAnswer.get(), AlertPanel::kDismissed);
    AlertPanel::DismissPanels(false);
    EXPECT_TRUE(WaitUntil([&] { return GroupIsGone(group); }, kHang)) << "nothing of its group remains";
}

// What the descriptors of a process lead to, from /proc.
std::map<int, std::string> Descriptors(const std::string &process) {
    std::map<int, std::string> descriptors;
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + process + "/fd", error), end; !error && entry != end;
         entry.increment(error))
        descriptors[std::atoi(entry->path().filename().c_str())] = fs::read_symlink(entry->path(), error).string();
    return descriptors;
}

// The panel's program gets its standard input from /dev/null, its answer pipe and standard error,
// and none of the test program's other descriptors (one opened without close-on-exec among them),
// which SDL's forked child would keep as well.
TEST_F(PanelOnDisplay, ThePanelsProgramGetsOnlyItsStandardStreams) {
    const std::unique_ptr<int, void (*)(int *)> leaked(new int(open("/dev/zero", O_RDONLY)), [](int *descriptor) {
        if (*descriptor >= 0)
            close(*descriptor);
        delete descriptor;
    });
    ASSERT_GE(*leaked, 0);
    const AlertPanel panel("Panel that counts its descriptors", "Message", "ok");
    const ::Window window = Show(panel);
    ASSERT_NE(window, 0u);
    const std::vector<pid_t> children = Children();
    ASSERT_EQ(children.size(), 1u);
    const std::map<int, std::string> given = Descriptors(std::to_string(children[0]));
    std::map<int, std::string> ours = Descriptors("self");
    ASSERT_EQ(given.count(0) + given.count(1) + given.count(2), 3u) << testing::PrintToString(given);
    EXPECT_EQ(given.at(0), "/dev/null");
    EXPECT_EQ(given.at(1).rfind("pipe:", 0), 0u) << given.at(1);
    EXPECT_EQ(given.at(2), ours[2]) << "the test's standard error";
    // Beyond them only what it opened itself (the emulator, under one, has its own).
    std::set<std::string> targets;
    for (const auto &[number, target] : ours)
        targets.insert(target);
    for (const auto &[number, target] : given)
        if (number > 2) {
            EXPECT_EQ(targets.count(target), 0u) << "its descriptor " << number << " is the test's: " << target;
        }
    PressKey(window, XK_Return);
    ASSERT_EQ(mAnswer.wait_for(kHang), std::future_status::ready);
    EXPECT_EQ(mAnswer.get(), AlertPanel::kDefault);
}

// A panel whose program dies alone (killed, crashed) answers as one that could not be shown, at once,
// although SDL's forked child still holds the answer pipe: the program is reaped and its group ended.
TEST_F(PanelOnDisplay, APanelWhoseProgramDiesAloneAnswersAsNotShownAndLeavesNothing) {
    const AlertPanel panel("Panel whose program is killed", "Message", "ok", "quit");
    testing::internal::CaptureStderr();
    ASSERT_NE(Show(panel), 0u);
    const std::vector<pid_t> children = Children();
    ASSERT_EQ(children.size(), 1u);
    const pid_t program = children[0];
    ASSERT_EQ(kill(program, SIGKILL), 0);
    const bool answered = mAnswer.wait_for(kHang) == std::future_status::ready;
    const std::string text = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered) << "the panel is answered";
    EXPECT_EQ(mAnswer.get(), AlertPanel::kDefault);
    EXPECT_NE(text.find("Alert panel not shown: the panel program " + AlertPanel::PanelProgram() +
                        " ended by signal " + std::to_string(SIGKILL) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Panel whose program is killed: Message\n"), std::string::npos) << text;
    EXPECT_TRUE(WaitUntil([&] { return GroupIsGone(program); }, kHang)) << "nothing of its group remains";
    int status = 0;
    EXPECT_EQ(waitpid(program, &status, WNOHANG), -1) << "it was reaped";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(WaitUntil(
        [&] { return X11Windows::FindWindow(mDisplay, DefaultRootWindow(mDisplay), panel.Title()) == 0; },
        kHang));
}

// A panel that cannot be shown answers as headless, after a line saying why.
TEST_F(PanelOnDisplay, APanelProgramThatIsMissingOrGivesNoAnswerAnswersAsHeadless) {
    const struct {
        const char *program;
        const char *why;
    } cases[] = {
        {"/nonexistent/AlertPanel", "Alert panel not shown: no panel program at /nonexistent/AlertPanel (No such file or directory)\n"},
        // Its status: 1, or the emulator's when a cross build starts it under one.
        {"/bin/false", "Alert panel not shown: the panel program /bin/false gave no answer (status "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        AlertPanel::SetPanelProgramForTests(c.program);
        const AlertPanel panel("Title", "Message", "ok", "quit");
        testing::internal::CaptureStderr();
        EXPECT_EQ(panel.RunModal(), AlertPanel::kDefault);
        const std::string text = testing::internal::GetCapturedStderr();
        const size_t why = text.find(c.why);
        EXPECT_NE(why, std::string::npos) << text;
        EXPECT_EQ(text.find("\nTitle: Message\n", why), text.size() - 16) << "then the headless line:\n" << text;
    }
}

} // namespace
#endif
