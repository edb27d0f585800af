#pragma once
// The sample game played inside the calling program, frame by frame, as the game program plays it
// (the engine's start-up, its boot script and its frame), on a data folder the caller prepared (a
// copy of sample/), with a fixed frame clock: every frame advances the game by the same time, so a
// frame's number says what it shows, however long the machine takes to draw it. A frame that comes
// sooner waits for its time, so the game never runs ahead of its sounds. The scripted session is
// asked for, so nobody needs to play. A frame can be grabbed: it is drawn but not
// presented, and its back buffer read. The end-to-end test and the screenshot tool drive it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

class SampleSession {
public:
    // Milliseconds of game time per frame.
    static constexpr uint32_t kFrameMilliseconds = 33;

    // A grabbed frame: tightly packed RGB, top row first.
    struct Picture {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<unsigned char> rgb;
    };

    explicit SampleSession(std::filesystem::path data);
    ~SampleSession();
    SampleSession(const SampleSession &) = delete;
    SampleSession &operator=(const SampleSession &) = delete;

    // Enters the data folder, starts the engine (in the window the game's preferences ask for) with
    // the fixed frame clock and queues the boot script. The caller has set the type-name table. False
    // when the engine has no game window.
    bool Start();
    // One engine frame and the window messages after it; false once the game has quit (or its
    // window is gone): the session is over.
    bool Frame();
    // Frames until the frame of the number (counted from 1) has run; false when the game ended first.
    bool RunTo(int32_t frame);
    // Runs the next frame without presenting it and reads what it drew; false (and an empty
    // picture) without a device, or when the game ended.
    bool GrabFrame(Picture &picture);
    // Shuts the engine down (the preferences are written, the sound device closed) and returns to
    // the folder the session started in.
    void Shutdown();

    int32_t FrameNumber() const { return mFrame; }
    bool Over() const { return mOver; }

    // The picture at half its size, each pixel the mean of four.
    static Picture HalfSize(const Picture &picture);

private:
    std::filesystem::path mData;
    std::filesystem::path mPrevious;
    std::chrono::steady_clock::time_point mNextFrame;
    int32_t mFrame = 0;
    bool mStarted = false;
    bool mOver = false;
};
