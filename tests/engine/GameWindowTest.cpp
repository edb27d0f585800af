/*
 * Tests the game window against an emulated native window and an in-memory preference set, so no
 * game engine is started. The fixture publishes its window through the global pointer and undoes
 * the shared render and input state after each test. Messages are handed straight to the window or
 * to a mode, and the tests then look at the result value, the stored preferences, the recorded
 * calls or the input queue. That queue is static and outlives a test, so the test that fills it
 * also drains it before and after.
 */
#include "engine/GameWindow.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "core/Rect.h"
#include "engine/CGameWinMessageMap.h"
#include "engine/GameWindow_PlayMode.h"
#include "meta/IntrinsicOperations.h"
#include "render/RenderDevice.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "resource/PropertySet.h"
#include "script/InputMapper.h"

using namespace Windows;

namespace {

std::vector<std::string> gModeCalls;

// A mode that records the messages passed on to it.
class RecordingMode : public CGameWinMessageMap {
public:
    void Enter() override {}
    void Exit() override {}
    void Draw() override {}
    // The result 7 is a marker: a test that sees it knows the message got as far as the mode,
    // while the window's own handling leaves a different value.
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT &result, DWORD) override {
        gModeCalls.push_back("mode " + std::to_string(message));
        result = 7;
        return true;
    }
};

// A game window over an emulated window of 640 x 480 that is not on the display yet, with its
// preferences in a set of no cache.
class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterIntrinsicSerializers();
        mWindow.m_hWnd = BasicHWNDImpOBJC::initWith(640, 480, "Game Window");
        mWindow.mhWindowPrefs = Handle<PropertySet>(&mPrefs, "prefs.prop", 0);
        gpGameWindow = &mWindow;
        gModeCalls.clear();
    }
    void TearDown() override {
        // A test may have installed a mode that lives on its own stack, which is gone by now, so
        // the pointer must not outlast the test body.
        mWindow.mpCurrentMode = nullptr;
        gpGameWindow = nullptr;
        InputMapper::EnableInput(false);
        // The window mode the tests change, as a first start has it.
        RenderDevice::mbWindowed = false;
        RenderDevice::mbRecreateDevice = false;
    }

    RECT Client() {
        RECT rect{};
        EXPECT_TRUE(GetClientRect(mWindow.m_hWnd, &rect));
        return rect;
    }

    // Declared before the window because members are destroyed in reverse order: the set the
    // window's handle points to then outlives the window.
    PropertySet mPrefs;
    GameWindow mWindow;
};

} // namespace

TEST_F(GameWindowTest, TheStoredPositionSizesTheClientAreaToEightHundredBySixHundred) {
    // The values run left, right, top, bottom, so the outer window is 807 by 627; the frame takes
    // 7 and 27 of that, leaving a client area of 800 by 600.
    mPrefs.SetKeyValue("Game Window Position", Rect{20, 827, 104, 731});
    mWindow.ApplyWindowPosition();
    const RECT client = Client();
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);

    float x = 0.0f, y = 0.0f;
    mWindow.ClientToNormalized({400, 300}, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    // 0.999 of 800 is 799.2, which becomes pixel 799, the last column inside the client area.
    const POINT point = mWindow.NormalizedToClient(0.999f, 0.5f);
    EXPECT_EQ(point.x, 799);
    EXPECT_EQ(point.y, 300);
}

TEST_F(GameWindowTest, APositionWithoutAreaIsIgnored) {
    // The first rectangle has equal left and right edges, so no width; the second has its bottom
    // above its top, a height of -627. Either way the client keeps its initial width of 640.
    for (const Rect &position : {Rect{20, 20, 104, 731}, Rect{20, 827, 731, 104}}) {
        mPrefs.SetKeyValue("Game Window Position", position);
        mWindow.ApplyWindowPosition();
        EXPECT_EQ(Client().right, 640);
    }
}

TEST_F(GameWindowTest, MovesAndSizesAreStoredWhileWindowed) {
    LRESULT result = -1;
    Rect stored;
    RenderDevice::mbWindowed = false;
    mWindow.ProcessWindowMessage(mWindow.m_hWnd, WM_SIZE, 0, 0, result, 0);
    EXPECT_FALSE(mPrefs.GetKeyValue("Game Window Position", stored, false)) << "not in full screen";
    RenderDevice::mbWindowed = true;
    mWindow.ProcessWindowMessage(mWindow.m_hWnd, WM_SIZE, 0, 0, result, 0);
    ASSERT_TRUE(mPrefs.GetKeyValue("Game Window Position", stored, false));
    EXPECT_EQ(stored.right - stored.left, 640);
    EXPECT_EQ(stored.bottom - stored.top, 480);
}

TEST_F(GameWindowTest, AltReturnIsTakenAndOtherMessagesReachTheMode) {
    RecordingMode mode;
    mWindow.mpCurrentMode = &mode;
    LRESULT result = -1;
    // 13 is the Return key. The result 0 rather than 7, and no entry in the recorded calls, show
    // that the mode never saw it.
    EXPECT_TRUE(mWindow.ProcessWindowMessage(mWindow.m_hWnd, WM_SYSKEYDOWN, 13, 0, result, 0));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(RenderDevice::mbWindowed) << "Alt+Return toggles the window mode";
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    EXPECT_TRUE(mWindow.ProcessWindowMessage(mWindow.m_hWnd, WM_SYSKEYDOWN, 'A', 0, result, 0));
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(mWindow.ProcessWindowMessage(mWindow.m_hWnd, WM_ACTIVATE, 1, 0, result, 0));
    EXPECT_TRUE(mWindow.mbActive);
    // The last argument is the message map id. With id 3 the same message is neither handled nor
    // passed on, so the list below has one entry for message 6, not two.
    EXPECT_FALSE(mWindow.ProcessWindowMessage(mWindow.m_hWnd, WM_ACTIVATE, 0, 0, result, 3)) << "map id 3";
    EXPECT_EQ(gModeCalls, (std::vector<std::string>{"mode 260", "mode 6"}));
}

TEST_F(GameWindowTest, ThePlayModeTurnsMessagesIntoRawInputEvents) {
    GameWindow_PlayMode play;
    play.Enter();
    // Empties whatever earlier tests left in the static queue, so that the events counted below
    // come from this test.
    InputMapper::ProcessEvents();
    ASSERT_EQ(InputMapper::GetQueuedEvents().mSize, 0);
    LRESULT result = 0;
    const auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        return play.ProcessWindowMessage(mWindow.m_hWnd, message, wParam, lParam, result, 0);
    };
    EXPECT_TRUE(send(WM_KEYDOWN, 'A', 0));
    // Bit 30 of the parameter says the key was already down before this message, which marks an
    // auto-repeat.
    EXPECT_TRUE(send(WM_KEYDOWN, 'A', LPARAM(1) << 30)) << "a repeat is handled but queues nothing";
    EXPECT_TRUE(send(WM_KEYUP, 'A', 0));
    // The low word 0x0010 is x = 16 and the high word 0xFFFF is y = -1, read as signed 16-bit
    // values. Reading them unsigned would give y = 65535 instead of a point just above the client
    // area.
    EXPECT_TRUE(send(WM_MOUSEMOVE, 0, LPARAM(0xFFFF0010)));
    EXPECT_FALSE(mWindow.mbShowSystemCursor);
    EXPECT_TRUE(send(WM_LBUTTONDOWN, 0, 0));
    EXPECT_TRUE(send(WM_RBUTTONUP, 0, 0));
    EXPECT_TRUE(send(WM_MOUSELEAVE, 0, 0));
    EXPECT_TRUE(mWindow.mbShowSystemCursor);
    // The wheel message is reported as unhandled although it sets the result to 1, and it adds no
    // event to the queue.
    EXPECT_FALSE(send(WM_MOUSEWHEEL, 120 << 16, 0));
    EXPECT_EQ(result, 1);

    float cursorX = 0.0f, cursorY = 0.0f;
    // Button events are expected at the cursor's own position, not at the 0, 0 carried in their
    // message parameter, so the position is asked for here.
    mWindow.GetCursorNormalizedPos(cursorX, cursorY);
    struct Event {
        InputCode code;
        InputMapper::EventType type;
        float x;
        float y;
    };
    // No selectable exists yet, so no button event names an agent.
    const std::vector<Event> expected = {
        {static_cast<InputCode>('A'), InputMapper::eEvent_Down, 0.0f, 0.0f},
        {static_cast<InputCode>('A'), InputMapper::eEvent_Up, 0.0f, 0.0f},
        {eInputCode_MouseMove, InputMapper::eEvent_Down, 16.0f / 640.0f, -1.0f / 480.0f},
        {eInputCode_MouseLeftButton, InputMapper::eEvent_Down, cursorX, cursorY},
        {eInputCode_MouseRightButton, InputMapper::eEvent_Up, cursorX, cursorY},
        {eInputCode_MouseMove, InputMapper::eEvent_Up, 0.0f, 0.0f},
    };
    const DCArray<InputMapper::RawEvent> &queued = InputMapper::GetQueuedEvents();
    ASSERT_EQ(queued.mSize, static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < queued.mSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queued.mpStorage[i].mKey, expected[i].code);
        EXPECT_EQ(queued.mpStorage[i].mType, expected[i].type);
        EXPECT_EQ(queued.mpStorage[i].mX, expected[i].x);
        EXPECT_EQ(queued.mpStorage[i].mY, expected[i].y);
        EXPECT_EQ(queued.mpStorage[i].mpAgent, nullptr);
    }
    play.Exit();
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    // Drains the events queued above, since the fixture's teardown disables input but does not
    // empty the queue.
    InputMapper::ProcessEvents();
}

TEST_F(GameWindowTest, PicksNeedTheWindowInFront) {
    HWND ours = mWindow.m_hWnd;
    mWindow.m_hWnd = reinterpret_cast<HWND>(0x99);
    EXPECT_EQ(mWindow.PickAgentAt(1, 2, 1).get(), nullptr) << "another window is in front";
    mWindow.m_hWnd = nullptr;
    EXPECT_EQ(mWindow.PickAgentAt(1, 2, 1).get(), nullptr);
    // Starting from 1 proves that the call writes 0 when there is no window, rather than leaving
    // the argument untouched.
    float x = 1.0f, y = 1.0f;
    mWindow.GetCursorNormalizedPos(x, y);
    EXPECT_EQ(x, 0.0f);
    mWindow.m_hWnd = ours;
}
