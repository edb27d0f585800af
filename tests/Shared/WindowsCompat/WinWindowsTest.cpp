/*
 * Exercises the Win32-style calls for window creation, class registration, messages, cursor and
 * size against the one game window they share. A test registers a class whose procedure is Record
 * or Other, creates the window, and reads from gSent or gOther what the procedure was given. Sent
 * messages reach the procedure before the call returns, while posted ones wait in the queue until
 * Drain or GetMessage takes them out. The window and the two logs outlive a single test, so tests
 * destroy the window at the end and clear a log before counting in it.
 */
#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "platform/Cocoa/NoDisplay.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Windows;

namespace {

// One call of Record, kept so that it can be checked after the call has returned.
struct Sent {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Filled for the two creation messages and zero otherwise. The strings it points to belong to
    // the caller, so name and className hold copies of their own.
    CREATESTRUCT create;
    std::string name;
    std::string className;
};
std::vector<Sent> gSent;

// Record answers 11 and Other answers 22, so a return value alone tells which procedure a message
// reached.
LRESULT Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Sent sent{hwnd, message, wParam, lParam, {}, {}, {}};
    if (message == WM_NCCREATE || message == WM_CREATE) {
        // Only the creation messages carry a CREATESTRUCT address in lParam. Other tests send
        // plain numbers such as 2 there, which must not be dereferenced.
        sent.create = *reinterpret_cast<const CREATESTRUCT *>(lParam);
        // A std::string cannot be built from null, so a window created with this procedure needs
        // both a title and a class name.
        sent.name = sent.create.lpszName;
        sent.className = sent.create.lpszClass;
    }
    gSent.push_back(sent);
    return 11;
}

std::vector<UINT> gOther;
LRESULT Other(HWND, UINT message, WPARAM, LPARAM) {
    gOther.push_back(message);
    return 22;
}

// The record keeps the name pointer and copies nothing, so the caller's text must live at least
// until the registration call.
WNDCLASSEX ClassRecord(const char *name, WNDPROC proc, HCURSOR cursor) {
    WNDCLASSEX record{};
    record.cbSize = sizeof(WNDCLASSEX);
    record.style = 3;
    record.lpfnWndProc = proc;
    record.hCursor = cursor;
    record.lpszClassName = name;
    return record;
}

// A made-up handle. The tests compare it or rely on its not being null, and do not look behind it.
const HCURSOR kArrow = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x100));

// Takes messages out in queue order until none is left. Removing them is what ends the loop, and
// some tests call it just to empty the queue.
std::vector<MSG> Drain() {
    std::vector<MSG> messages;
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        messages.push_back(msg);
    return messages;
}

} // namespace

TEST(WinWindows, CreateWindowExSendsTheCreationMessagesThenPostsTheActivation) {
    gSent.clear();
    // Registered before the window is created, because creation finds the procedure through the
    // class name.
    const WNDCLASSEX record = ClassRecord("GameFrame", Record, kArrow);
    ASSERT_NE(RegisterClassEx(&record), 0);
    int param = 0;
    HWND hwnd = CreateWindowEx(0x100, "GameFrame", "Game", 0x10CF0000, 10, 20, 640, 480, nullptr, nullptr,
                               nullptr, &param);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(hwnd, GetGameWindowObject());
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    // No message has been fetched yet, so these two were delivered directly, inside
    // CreateWindowEx.
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].message, WM_NCCREATE);
    EXPECT_EQ(gSent[1].message, WM_CREATE);
    for (const Sent &sent : gSent) {
        EXPECT_EQ(sent.hwnd, hwnd);
        EXPECT_EQ(sent.wParam, 0u);
        EXPECT_EQ(sent.create.lpCreateParams, &param);
        EXPECT_EQ(sent.create.cx, 640);
        EXPECT_EQ(sent.create.cy, 480);
        EXPECT_EQ(sent.create.x, 10);
        EXPECT_EQ(sent.create.y, 20);
        EXPECT_EQ(sent.create.style, 0x10CF0000);
        EXPECT_EQ(sent.create.dwExStyle, 0x100u);
        EXPECT_EQ(sent.name, "Game");
        EXPECT_EQ(sent.className, "GameFrame");
    }
    // Both messages point at the same CREATESTRUCT.
    EXPECT_EQ(gSent[0].lParam, gSent[1].lParam);

    // The activation pair is absent from gSent above and appears here, which shows that it was
    // posted. The application message comes before the window message.
    const std::vector<MSG> posted = Drain();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(posted[1].message, WM_ACTIVATE);
    for (const MSG &msg : posted) {
        EXPECT_EQ(msg.hwnd, hwnd);
        EXPECT_EQ(msg.wParam, 1u);
        EXPECT_EQ(msg.lParam, 0);
    }
    // The screen metrics answer with the size of the window, 640 by 480, and an index other than
    // these two gives 0.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(2), 0);

    // While the window exists, creation answers it and does nothing else.
    gSent.clear();
    // The narrow form returns the existing handle and the wide form returns null. Neither takes
    // over the new size, so the width below is still 640 and not 320.
    EXPECT_EQ(CreateWindowEx(0, "GameFrame", "Again", 0, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr),
              hwnd);
    EXPECT_EQ(
        CreateWindowExW(0, L"GameFrame", L"Again", 0, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_TRUE(gSent.empty());
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    DestroyWindow(hwnd);
}

TEST(WinWindows, DestroyWindowSendsTheDestructionMessagesAndEmptiesTheQueue) {
    // Holds only if the tests that ran before in this process destroyed their windows.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0) << "no window yet";
    const WNDCLASSEX record = ClassRecord("GameFrame", Record, kArrow);
    RegisterClassEx(&record);
    HWND hwnd = CreateWindowEx(0, "GameFrame", "Game", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    PostMessage(hwnd, 0x100, 1, 2);
    // The wheel distance travels in the high word of wParam, and 120 is one notch.
    PostMessage(nullptr, WM_MOUSEWHEEL, 120 << 16, 0);
    PostMessage(nullptr, WM_MOUSEWHEEL, 120 << 16, 0);
    // Drops the creation messages so that the count below covers the destruction alone.
    gSent.clear();

    EXPECT_EQ(DestroyWindow(hwnd), TRUE);
    // Exactly two: the messages still waiting in the queue are thrown away and do not reach the
    // procedure.
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].message, WM_DESTROY);
    EXPECT_EQ(gSent[1].message, WM_NCDESTROY);
    for (const Sent &sent : gSent) {
        EXPECT_EQ(sent.wParam, 0u);
        EXPECT_EQ(sent.lParam, 0);
    }
    MSG msg{};
    // Looks without removing, so an empty answer is due to DestroyWindow and not to this call.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetGameWindowObject(), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);

    // The drained wheel message ended its merge: new wheel input waits again.
    PostMessage(nullptr, WM_MOUSEWHEEL, 120 << 16, 0);
    // Were the merge still open, this message would be folded into one that no longer exists and
    // the peek would find nothing.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    // The old handle is no window any more: nothing is sent, nothing is released twice.
    gSent.clear();
    EXPECT_EQ(DestroyWindow(hwnd), FALSE);
    EXPECT_EQ(SendMessage(hwnd, 0x100, 0, 0), 0);
    EXPECT_TRUE(gSent.empty());

    // A new window can be made after the old one is gone.
    HWND again =
        CreateWindowEx(0, "GameFrame", "Game", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    EXPECT_EQ(DestroyWindow(again), TRUE);
}

// Atoms are handed out in sequence, but the first value depends on what was registered earlier in
// the process. The checks are therefore relative to atom.
TEST(WinWindows, TheClassTableFindsByAtomOrFirstNameAndKeepsItsOwnNames) {
    // A writable buffer, so that the name can be changed after registration.
    char name[16];
    std::strcpy(name, "Frame");
    WNDCLASSEX first = ClassRecord(name, Record, kArrow);
    // Differs from the later record of the same name, so the lookup below shows which of the two
    // was found.
    first.cbWndExtra = 1;
    WNDCLASSEX second = ClassRecord("Other", Other, kArrow);
    WNDCLASSEX again = ClassRecord("Frame", Other, kArrow);
    const ATOM atom = RegisterClassEx(&first);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(RegisterClassEx(&second), atom + 1);
    // A repeated name is not refused. It gets an atom of its own, though a lookup by name still
    // ends at the first record.
    EXPECT_EQ(RegisterClassEx(&again), atom + 2);
    // If the table kept the caller's pointer, the lookup of "Frame" below would fail and that of
    // "Changed" would succeed.
    std::strcpy(name, "Changed");

    WNDCLASSEX found{};
    // In place of a name, the argument may carry an atom as a small integer in the pointer.
    ASSERT_TRUE(GetClassInfoEx(nullptr, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom + 1)), &found));
    EXPECT_EQ(found.lpfnWndProc, Other);
    EXPECT_STREQ(found.lpszClassName, "Other");
    ASSERT_TRUE(GetClassInfoEx(nullptr, "Frame", &found));
    EXPECT_EQ(found.lpfnWndProc, Record) << "the first registration of a name wins";
    EXPECT_EQ(found.cbWndExtra, 1);
    EXPECT_EQ(found.style, 3u);

    // Zero, one past the last atom, and the largest 16-bit value. With three classes registered
    // the atoms end at atom + 2, and atom + 3 becomes valid only with the registration further
    // down.
    for (uintptr_t outside : {uintptr_t{0}, uintptr_t{atom + 3u}, uintptr_t{0xFFFF}})
        EXPECT_FALSE(GetClassInfoEx(nullptr, reinterpret_cast<LPCSTR>(outside), &found)) << outside;
    EXPECT_FALSE(GetClassInfoEx(nullptr, "Changed", &found));
    EXPECT_FALSE(GetClassInfoEx(nullptr, "frame", &found)) << "names are exact";

    // The short form becomes a full record.
    WNDCLASS shortForm{};
    shortForm.style = 8;
    shortForm.lpfnWndProc = Other;
    shortForm.cbClsExtra = 2;
    shortForm.hCursor = kArrow;
    shortForm.lpszClassName = "Short";
    EXPECT_EQ(RegisterClass(&shortForm), atom + 3);
    ASSERT_TRUE(GetClassInfoEx(nullptr, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom + 3)), &found));
    EXPECT_EQ(found.cbSize, sizeof(WNDCLASSEX));
    EXPECT_EQ(found.style, 8u);
    EXPECT_EQ(found.lpfnWndProc, Other);
    EXPECT_EQ(found.cbClsExtra, 2);
    EXPECT_EQ(found.hCursor, kArrow);
    EXPECT_EQ(found.hIconSm, nullptr);
    EXPECT_STREQ(found.lpszClassName, "Short");

    // Wide registrations have a table of their own.
    WNDCLASSEXW wide{};
    wide.cbSize = sizeof(WNDCLASSEXW);
    wide.hCursor = kArrow;
    wide.lpszClassName = L"Wide";
    const ATOM wideAtom = RegisterClassExW(&wide);
    // In a shared table four atoms from atom on are taken by now, so the next would be atom + 4 or
    // higher.
    EXPECT_LT(wideAtom, atom + 4) << "wide registrations count apart";
    EXPECT_EQ(RegisterClassExW(&wide), wideAtom + 1);
}

TEST(WinWindows, AClassWithoutACursorHidesTheGameCursor) {
    gSent.clear();
    // The wide form accepts a null class and title. The window then gets a fixed name and no
    // procedure.
    HWND hwnd = CreateWindowExW(0, nullptr, nullptr, 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    GameOpenGLView *view = GetGameWindowObject()->renderView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetGameWindowObject()->mName, "Wide String Window Name");
    EXPECT_TRUE(Drain().empty()) << "the wide form posts nothing";

    // Registering a class while the window exists acts on its view at once: a cursor leaves the
    // pointer visible, and a null cursor hides it.
    const WNDCLASSEX withCursor = ClassRecord("WithCursor", Record, kArrow);
    RegisterClassEx(&withCursor);
    EXPECT_TRUE(view->cursorVisible());
    const WNDCLASSEX withoutCursor = ClassRecord("WithoutCursor", Record, nullptr);
    RegisterClassEx(&withoutCursor);
    EXPECT_FALSE(view->cursorVisible());
    // In Win32 this call returns a display count and the pointer shows from 0 upwards, so 0 goes
    // with the visible cursor checked next.
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(view->cursorVisible());
    EXPECT_TRUE(gSent.empty()) << "the wide form takes no class procedure";
    DestroyWindow(hwnd);
}

TEST(WinWindows, SetWindowLongReplacesTheProcedureThatMessagesReach) {
    const WNDCLASSEX record = ClassRecord("GameFrame", Record, kArrow);
    RegisterClassEx(&record);
    HWND hwnd = CreateWindowEx(0, "GameFrame", "Game", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    // Removes the activation messages, which GetMessage below would otherwise return ahead of the
    // posted 0x102.
    Drain();
    gSent.clear();
    gOther.clear();

    // The old procedure is returned as an integer. The two refused calls that follow, one with
    // another index and one with a null window, return 0 and leave Other in place, as the answers
    // of 22 show.
    const LONG_PTR previous = SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Other));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(previous), Record);
    EXPECT_EQ(SetWindowLong(hwnd, -16, reinterpret_cast<LONG_PTR>(Record)), 0);
    EXPECT_EQ(SetWindowLong(nullptr, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Record)), 0);
    // Reading the procedure back is not supported: the answer is 0 although Other is set.
    EXPECT_EQ(GetWindowLong(hwnd, GWL_WNDPROC), 0);

    EXPECT_EQ(SendMessage(hwnd, 0x100, 1, 2), 22);
    EXPECT_EQ(SendMessage(nullptr, 0x101, 1, 2), 22) << "a null window is the game window";
    // Posting alone does not call the procedure. Other sees 0x102 only when DispatchMessage hands
    // it over, hence its place at the end of the list.
    PostMessage(hwnd, 0x102, 3, 4);
    MSG msg{};
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessage(&msg), 22);
    EXPECT_EQ(gOther, (std::vector<UINT>{0x100, 0x101, 0x102}));
    EXPECT_TRUE(gSent.empty());

    // The previous procedure is still reachable for chaining.
    EXPECT_EQ(CallWindowProc(Record, hwnd, 0x103, 0, 0), 11);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].message, 0x103u);
    EXPECT_EQ(DefWindowProc(hwnd, 0x100, 0, 0), 0);
    EXPECT_EQ(TranslateMessage(&msg), 0);
    DestroyWindow(hwnd);
    EXPECT_EQ(SendMessage(nullptr, 0x100, 0, 0), 0) << "no window, no procedure";
}

TEST(WinWindows, TheCursorPositionIsInWindowCoordinates) {
    // Held for the whole test, so the position does not depend on where a real mouse is.
    NoDisplay headless;
    // Starts away from zero to show that the call really writes the point, even with no window.
    POINT point{5, 6};
    EXPECT_EQ(GetCursorPos(&point), TRUE);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    HWND hwnd = CreateWindowExW(0, nullptr, nullptr, 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    point = {5, 6};
    EXPECT_EQ(GetCursorPos(&point), TRUE);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0) << "headless, the mouse rests at the top-left corner";
    EXPECT_EQ(GetCursorPos(nullptr), FALSE);

    point = {7, 8};
    // Positions are already relative to the window, so both conversions leave 7, 8 as it is.
    EXPECT_EQ(ScreenToClient(hwnd, &point), 0);
    EXPECT_EQ(ClientToScreen(hwnd, &point), 0);
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(point.y, 8);
    DestroyWindow(hwnd);
}

TEST(WinWindows, TheSizeCanBeSetUntilTheWindowIsOnTheDisplay) {
    // No class of this name is registered here, and the window is created all the same.
    HWND hwnd = CreateWindowEx(0, "None", "Game", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    RECT rect{};
    EXPECT_EQ(GetClientRect(hwnd, &rect), TRUE);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    // The size changes from 640 by 480 to 800 by 600, while the left edge stays at 0 despite the 5
    // passed for x.
    EXPECT_EQ(SetWindowPos(hwnd, nullptr, 5, 5, 800, 600, 6), TRUE);
    EXPECT_EQ(GetWindowRect(hwnd, &rect), TRUE);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 600);
    EXPECT_EQ(GetClientRect(reinterpret_cast<HWND>(0x99), &rect), FALSE) << "not the game window";

    // The first reset makes the window at that size; afterwards the size stays.
    BasicHWNDImpOBJC *window = GetGameWindowObject();
    // The state carries the size just set, so a later change could only come from the refused
    // SetWindowPos.
    ScreenState state;
    state.mWide = 800;
    state.mHigh = 600;
    window->resetToState(state, 0);
    EXPECT_EQ(SetWindowPos(hwnd, nullptr, 0, 0, 320, 200, 6), FALSE);
    EXPECT_EQ(GetClientRect(hwnd, &rect), TRUE);
    // Compared as differences, so the check does not depend on where the rectangle starts.
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 600);
    EXPECT_EQ(DestroyWindow(hwnd), TRUE);
}
