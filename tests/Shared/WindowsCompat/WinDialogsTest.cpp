#include "Shared/WindowsCompat/WinDialogs.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/NoDisplay.h"
#include "platform/Cocoa/Workspace.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Windows;
using Cocoa::AlertPanel;
namespace fs = std::filesystem;

namespace {

struct Shown {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    bool cursorVisible = false;
    int32_t savedStates = -1;
};

class WinDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = fs::temp_directory_path() / ("win_dialogs_" + std::to_string(getpid()));
        fs::create_directories(mFolder);
        std::ofstream(mFolder / "GameWrapper.strings")
            << "\"ok\" = \"Fine\";\n\"yes\" = \"Ja\";\n\"no\" = \"Nein\";\n";
        Bundle::SetResourceFolder(mFolder.string());
        // Each test's missing texts are named afresh.
        Bundle::ResetLocalizedStrings();
        AlertPanel::SetTestHook([this](const AlertPanel &panel) {
            Shown shown{panel.Title(), panel.Message(), panel.Buttons()};
            if (BasicHWNDImpOBJC *window = GetGameWindowObject()) {
                shown.cursorVisible = window->renderView()->cursorVisible();
                shown.savedStates = window->stateUsed;
            }
            mShown.push_back(shown);
            return mPress;
        });
        Cocoa::Workspace::SetOpenHook([this](const std::string &url) {
            mOpened.push_back(url);
            return mOpenAnswer;
        });
    }
    void TearDown() override {
        AlertPanel::SetTestHook({});
        Cocoa::Workspace::SetOpenHook({});
        fs::remove_all(mFolder);
    }

    const ResourceFolderGuard mResources;
    fs::path mFolder;
    AlertPanel::Response mPress = AlertPanel::kDefault;
    std::vector<Shown> mShown;
    bool mOpenAnswer = true;
    std::vector<std::string> mOpened;
};

} // namespace

TEST_F(WinDialogs, TheTypeChoosesLocalizedButtonsAndThePressedOneTheResult) {
    struct Case {
        UINT type;
        AlertPanel::Response press;
        std::vector<std::string> buttons;
        INT result;
    };
    const Case cases[] = {
        {0x2030, AlertPanel::kDefault, {"Fine"}, IDOK},
        {MB_YESNO, AlertPanel::kDefault, {"Ja", "Nein"}, IDYES},
        {MB_YESNO, AlertPanel::kAlternate, {"Ja", "Nein"}, IDNO},
        {MB_YESNOCANCEL | 0x30, AlertPanel::kAlternate, {"Ja", "Nein", "cancel"}, IDNO},
        {MB_YESNOCANCEL, AlertPanel::kOther, {"Ja", "Nein", "cancel"}, IDCANCEL},
        {1, AlertPanel::kDefault, {"unsupported"}, 0},
        {5, AlertPanel::kDefault, {"unsupported"}, 0},
    };
    for (const Case &c : cases) {
        mShown.clear();
        mPress = c.press;
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.type), c.result) << c.type;
        ASSERT_EQ(mShown.size(), 1u);
        EXPECT_EQ(mShown[0].buttons, c.buttons) << c.type;
        EXPECT_EQ(mShown[0].title, "Caption");
        EXPECT_EQ(mShown[0].message, "Text");
    }
}

TEST_F(WinDialogs, TextsAreShownLiterallyWithTheCursorVisibleAndTheStateSaved) {
    HWND hwnd = CreateWindowExW(0, nullptr, nullptr, 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    GameOpenGLView *view = GetGameWindowObject()->renderView();
    view->setCursorVisible(false);

    EXPECT_EQ(MessageBoxA(hwnd, "100% done %s%n", "Title %d", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(hwnd, L"Gr\u00f6\u00dfe \u2713 \U0001F600", L"\u00c4", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(hwnd, nullptr, nullptr, MB_OK), IDOK);
    ASSERT_EQ(mShown.size(), 3u);
    EXPECT_EQ(mShown[0].message, "100% done %s%n");
    EXPECT_EQ(mShown[0].title, "Title %d");
    EXPECT_EQ(mShown[1].message, "Gr\xc3\xb6\xc3\x9f"
                                 "e \xe2\x9c\x93 \xf0\x9f\x98\x80");
    EXPECT_EQ(mShown[1].title, "\xc3\x84");
    EXPECT_EQ(mShown[2].message, "");
    for (const Shown &shown : mShown) {
        EXPECT_TRUE(shown.cursorVisible);
        EXPECT_EQ(shown.savedStates, 1);
    }
    EXPECT_FALSE(view->cursorVisible()) << "the cursor is put back as it was";
    EXPECT_EQ(GetGameWindowObject()->stateUsed, 0);
    DestroyWindow(hwnd);
}

TEST_F(WinDialogs, WithoutADisplayTheTextGoesToStderrAndTheDefaultButtonAnswers) {
    AlertPanel::SetTestHook({});
    NoDisplay headless;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Disk full\nTry again %s", "Save", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Quit?", "Game", MB_YESNOCANCEL), IDYES);
    // The button the table lacks shows as its key, and is named.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Save: Disk full Try again %s\nWARNING [Bundle] The string table \"" + (mFolder / "GameWrapper.strings").string() +
                  "\" holds no \"cancel\": the text shows as its key\nGame: Quit?\n");
}

TEST_F(WinDialogs, ShellExecuteOpensWebAddressesOnly) {
    struct Case {
        const char *verb;
        const char *file;
        bool answer;
        const char *opened; // null: nothing opened
        bool success;
    };
    const Case cases[] = {
        {"open", "www.example.com/help", true, "http://www.example.com/help", true},
        {nullptr, "https://example.com/a?b=1", true, "https://example.com/a?b=1", true},
        {"open", "http://example.com", true, "http://example.com", true},
        {"open", "example.com", false, "http://example.com", false},
        {"print", "www.example.com", true, nullptr, false},
        {"edit", "http://example.com", true, nullptr, false},
        {"open", "www.example.com/a b", true, nullptr, false},
        {"open", "-example", true, "http://-example", true},
        {"open", nullptr, true, nullptr, false},
    };
    for (const Case &c : cases) {
        mOpened.clear();
        mOpenAnswer = c.answer;
        const auto result =
            reinterpret_cast<uintptr_t>(ShellExecute(nullptr, c.verb, c.file, "ignored", nullptr, 1));
        const std::string label =
            std::string(c.verb ? c.verb : "(none)") + " " + (c.file ? c.file : "(null)");
        if (c.success)
            EXPECT_GT(result, 32u) << label;
        else
            EXPECT_EQ(result, 0u) << label;
        if (c.opened)
            EXPECT_EQ(mOpened, std::vector<std::string>{c.opened}) << label;
        else
            EXPECT_TRUE(mOpened.empty()) << label;
    }
}
