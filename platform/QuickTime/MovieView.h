#pragma once
// Shows a movie in a window and plays its sound: the pictures go into a texture drawn over the
// window's content, black around them, each at its time; the sound goes through OpenAL. Playing runs
// on a thread of the view's own with a GL context of its own for the window, so the thread that
// started it is free meanwhile. Without a window on screen the movie plays by the clock and sound
// alone. The view's operations are called from one thread (the main thread).
#include "platform/QuickTime/Movie.h"
#include "platform/QuickTime/MovieSound.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Cocoa {
class OpenGLContext;
class Window;
} // namespace Cocoa

namespace QuickTime {

// A rectangle in window coordinates, origin at the top-left corner.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class MovieView {
public:
    // The pictures fill `frame` of the window (null, or not on screen: nothing is drawn).
    MovieView(const Cocoa::Window *window, const Rect &frame);
    ~MovieView();
    MovieView(const MovieView &) = delete;
    MovieView &operator=(const MovieView &) = delete;

    // The movie shown (not owned; it must outlive its time in the view); null shows none.
    void SetMovie(Movie *movie);
    const Rect &Frame() const { return mFrame; }

    // Plays from the current time on; Stop holds the movie where it is.
    void Start();
    void Stop();
    // False once stopped or ended.
    bool IsPlaying() const { return mPlaying.load(); }
    // Seconds since the beginning.
    double CurrentTime() const { return mTime.load(); }

    // Back to the beginning, showing the first picture; playing goes on from there.
    void GotoBeginning();
    // The poster frame is the first picture.
    void GotoPosterFrame() { GotoBeginning(); }
    void SetVolume(float volume);

    // Pictures drawn into the window, and sound blocks queued and played, since the view was made.
    int32_t PicturesShown() const { return mPicturesShown.load(); }
    int32_t SoundBlocksQueued() const { return mBlocksQueued.load(); }
    int32_t SoundBlocksPlayed() const { return mBlocksPlayed.load(); }

private:
    static constexpr int32_t kPending = 8;

    void Run();
    // Decodes until the pictures and sound reach ahead of the time.
    void Fill(double time);
    // Draws the latest picture that is due, when there is one.
    void ShowDue(double time);
    void Draw(const Movie::Picture &picture);
    bool MakeCurrent();
    void DoneCurrent();

    const Cocoa::Window *mWindow = nullptr;
    Rect mFrame;
    int32_t mWindowWidth = 0;
    int32_t mWindowHeight = 0;
    std::unique_ptr<Cocoa::OpenGLContext> mContext;
    uint32_t mTexture = 0;
    Movie *mMovie = nullptr;
    MovieSound mSound;
    float mVolume = 1.0f;

    // Decoded pictures waiting for their time, oldest first (their buffers are reused).
    std::array<Movie::Picture, kPending> mPending;
    int32_t mPendingFirst = 0;
    int32_t mPendingCount = 0;
    Movie::Picture mSpare;
    Movie::Sound mBlock;
    bool mDecoded = false; // everything has come out of the movie
    double mLastPictureTime = 0.0;

    std::thread mThread;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mPlaying{false};
    std::atomic<double> mTime{0.0};
    std::atomic<int32_t> mPicturesShown{0};
    std::atomic<int32_t> mBlocksQueued{0};
    std::atomic<int32_t> mBlocksPlayed{0};
};

} // namespace QuickTime
