#include "Shared/WindowsCompat/WinGDI.h"
#include "Shared/WindowsCompat/WinHeap.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "platform/Cocoa/Bundle.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Windows;

TEST(WinStubs, FormatMessageAllocatesAtLeast256BytesOrCutsToTheGivenBuffer) {
    char *allocated = nullptr;
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 5, 0, reinterpret_cast<LPSTR>(&allocated), 0,
                            nullptr),
              256u);
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, "Sorry, FormatMessage() not supported yet.");
    EXPECT_EQ(LocalFree(allocated), nullptr);

    auto small = std::make_unique<char[]>(10);
    EXPECT_EQ(FormatMessage(0, nullptr, 5, 0, small.get(), 10, nullptr), 10u);
    EXPECT_STREQ(small.get(), "Sorry, Fo");
    EXPECT_EQ(GetLastError(), 0u);
}

TEST(WinStubs, ModuleAndResourceQueriesAnswerTheirFixedTexts) {
    char buffer[260];
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, sizeof(buffer)), 10u);
    EXPECT_STREQ(buffer, ".\\game.exe");
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, 4), 3u);
    EXPECT_STREQ(buffer, ".\\g");
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(1), buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(LoadString(nullptr, 42, buffer, sizeof(buffer)), 8);
    EXPECT_STREQ(buffer, "mac_stub");
    EXPECT_EQ(GetModuleHandle(nullptr), nullptr);
}

TEST(WinStubs, OutputDebugStringWritesItsTextLiterallyWhenDebugLinesAreOn) {
    PrefsSandbox sandbox;
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"stubs", "1"}}));
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder(sandbox.Path().string());
    LogCapture log;
    OutputDebugString("100% done %s");
    EXPECT_THAT(log.Lines(), ::testing::ElementsAre("DEBUG [stubs] 100% done %s"));
}

TEST(WinStubs, GdiCallsWorkOnlyOnObjectsAndTheConstantStubsAnswerTheirValues) {
    struct Brush : GDIObject {
        HDC selectedInto = nullptr;
        bool destroyed = false;
        void Select(HDC dc) override { selectedInto = dc; }
        void Destroy() override { destroyed = true; }
    } brush;
    HDC dc = reinterpret_cast<HDC>(0x10);
    EXPECT_EQ(SelectObject(nullptr, &brush), nullptr);
    EXPECT_EQ(SelectObject(dc, &brush), &brush);
    EXPECT_EQ(brush.selectedInto, dc);
    EXPECT_EQ(DeleteObject(nullptr), FALSE);
    EXPECT_EQ(DeleteObject(&brush), TRUE);
    EXPECT_TRUE(brush.destroyed);

    RECT rect{};
    EXPECT_EQ(SetRect(&rect, 1, 2, 3, 4), TRUE);
    EXPECT_EQ(rect.right, 3);
    RECT frame{0, 0, 640, 480};
    EXPECT_EQ(AdjustWindowRectEx(&frame, 0, FALSE, 0), TRUE);
    EXPECT_EQ(frame.right, 640);
    EXPECT_EQ(IsWindow(nullptr), TRUE);
    EXPECT_EQ(GetAsyncKeyState(0x20), 0);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, nullptr), nullptr);
}
