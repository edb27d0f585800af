#include "tools/sample/SampleSession.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "Shared/GameWrapper/GameAppDelegate.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "render/RenderDevice.h"
#include "script/FrameTime.h"
#include "script/ScriptManager.h"

namespace {

// The game clock's milliseconds: advanced by the session before each frame, never by the machine.
constinit uint32_t gSessionMilliseconds = 0;
// The clock the engine read before the session.
FrameClockSource gPreviousClock = {};
uint32_t SessionMilliseconds() {
    return gSessionMilliseconds;
}

} // namespace

SampleSession::SampleSession(std::filesystem::path data) : mData(std::move(data)) {}

SampleSession::~SampleSession() {
    Shutdown();
}

bool SampleSession::Start() {
    std::error_code error;
    mPrevious = std::filesystem::current_path(error);
    std::filesystem::current_path(mData, error);
    if (error)
        return false;
    mStarted = true;
    // The game's own choice on a display is to wait for a player; the session plays by itself.
    setenv("QUORVANE_SAMPLE_SESSION", "1", 1);
    // The console's lines reach the system log as the game program writes them.
    GameEngine_SetConsoleListenerFactory(&GameAppDelegate::MakeConsoleListener);
    GameEngine_Initialize();
    gSessionMilliseconds = 0;
    gPreviousClock = gFrameClockSource;
    gFrameClockSource.mpMilliseconds = &SessionMilliseconds;
    gbMillisecondFrameClock = true;
    gbFrameCap = false;
    gTimeScale = 1.0f;
    if (!gpEngineObjects || !gpEngineObjects->mGameWindow.m_hWnd)
        return false;
    Windows::ShowWindow(gpEngineObjects->mGameWindow.m_hWnd, 1);
    GameEngine_SetCursorVisible(false);
    ScriptManager::SetPendingScript(String("_boot.lua"));
    return true;
}

bool SampleSession::Frame() {
    if (!mStarted || mOver || !gpEngineObjects)
        return false;
    // A frame never starts before the previous one's game time has passed on the wall clock: the
    // sounds, which play in real time, stay with the game that started and stops them.
    const auto now = std::chrono::steady_clock::now();
    if (now < mNextFrame)
        std::this_thread::sleep_until(mNextFrame);
    mNextFrame = std::max(now, mNextFrame) + std::chrono::milliseconds(kFrameMilliseconds);
    gSessionMilliseconds += kFrameMilliseconds;
    ++mFrame;
    if (!GameEngine_Loop())
        mOver = true;
    Windows::MSG message;
    while (Windows::PeekMessage(&message, nullptr, 0, 0, Windows::PM_REMOVE)) {
        if (message.message == Windows::WM_QUIT) {
            mOver = true;
            break;
        }
        Windows::TranslateMessage(&message);
        Windows::DispatchMessage(&message);
    }
    return !mOver;
}

bool SampleSession::RunTo(int32_t frame) {
    while (mFrame < frame)
        if (!Frame())
            return false;
    return true;
}

bool SampleSession::GrabFrame(Picture &picture) {
    picture = Picture();
    if (!RenderDevice::mpDevice || !gpGameWindow)
        return false;
    // The frame stays in the back buffer: its present is skipped.
    RenderDevice::AddRenderDelay(1);
    const bool running = Frame();
    Windows::RECT client{};
    if (!gpGameWindow || !Windows::GetClientRect(gpGameWindow->m_hWnd, &client))
        return false;
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return false;
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(rows.size());
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                    picture.rgb.data() + static_cast<size_t>(y) * stride);
    return running;
}

void SampleSession::Shutdown() {
    if (!mStarted)
        return;
    mStarted = false;
    GameEngine_Shutdown();
    GameEngine_SetConsoleListenerFactory(nullptr);
    if (gPreviousClock.mpMilliseconds)
        gFrameClockSource = gPreviousClock;
    unsetenv("QUORVANE_SAMPLE_SESSION");
    std::error_code ignored;
    std::filesystem::current_path(mPrevious, ignored);
}

SampleSession::Picture SampleSession::HalfSize(const Picture &picture) {
    Picture half;
    half.width = picture.width / 2;
    half.height = picture.height / 2;
    half.rgb.resize(static_cast<size_t>(half.width) * half.height * 3);
    const auto at = [&](int32_t x, int32_t y, int32_t c) {
        return static_cast<int32_t>(picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c]);
    };
    for (int32_t y = 0; y < half.height; ++y)
        for (int32_t x = 0; x < half.width; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                    at(2 * x + 1, 2 * y + 1, c);
                half.rgb[(static_cast<size_t>(y) * half.width + x) * 3 + c] =
                    static_cast<unsigned char>((sum + 2) / 4);
            }
    return half;
}
