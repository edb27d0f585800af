/*
 * Plays a movie on a worker thread that decodes ahead of the clock, draws pictures as they fall
 * due and keeps sound queued. Run loops until a stop or the end: Fill reads the movie into a ring
 * of waiting pictures and into the sound queue, then ShowDue picks the latest due picture for
 * Draw. The ring and the movie have no lock, so SetMovie, GotoBeginning and the destructor first
 * call Stop, which joins the thread. Time, play state and counters are atomics, readable while Run
 * works.
 */
#include "platform/QuickTime/MovieView.h"

#include "platform/Cocoa/OpenGLContext.h"
#include "platform/Cocoa/Window.h"

#include <SDL_opengl.h>

#include <chrono>

namespace QuickTime {
namespace {

// How far ahead of the clock the sound is kept queued.
constexpr double kSoundAhead = 0.5;

using Clock = std::chrono::steady_clock;

// The steady clock never goes back, so a change of the system's time does not make the movie jump.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// The window's size is read once, here, and used by each later Draw. Without a usable context
// mContext stays null, MakeCurrent answers false, and Run discards due pictures undrawn.
MovieView::MovieView(const Cocoa::Window *window, const Rect &frame) : mWindow(window), mFrame(frame) {
    if (!mWindow || !mWindow->IsOnScreen())
        return;
    mWindow->ContentSize(mWindowWidth, mWindowHeight);
    mContext = std::make_unique<Cocoa::OpenGLContext>(*mWindow);
    if (!mContext->IsValid())
        mContext.reset();
}

MovieView::~MovieView() {
    Stop();
    mSound.Stop();
    if (mTexture && MakeCurrent()) {
        glDeleteTextures(1, &mTexture);
        DoneCurrent();
    }
}

void MovieView::SetMovie(Movie *movie) {
    Stop();
    mMovie = movie;
    mPendingFirst = 0;
    mPendingCount = 0;
    mDecoded = false;
    mLastPictureTime = 0.0;
    mTime = 0.0;
    // Stop has only paused the source; this drops the old movie's blocks, which would otherwise
    // sound at the next Start.
    mSound.Stop();
}

void MovieView::Start() {
    if (mPlaying.load() || !mMovie)
        return;
    // A thread that ran to the movie's end is still joinable, and assigning over a joinable
    // std::thread terminates the process.
    if (mThread.joinable())
        mThread.join();
    mStopRequested = false;
    // Set before the thread exists: set afterwards, it could overwrite the false that a very short
    // Run leaves behind.
    mPlaying = true;
    mThread = std::thread([this] { Run(); });
}

// The flag goes up before the join, or the join would last until the movie's end. The sound is
// paused after it, since a running loop could call Play again. The ring and mTime are kept, so
// Start goes on from here.
void MovieView::Stop() {
    mStopRequested = true;
    if (mThread.joinable())
        mThread.join();
    mPlaying = false;
    mSound.Pause();
}

void MovieView::GotoBeginning() {
    if (!mMovie)
        return;
    const bool wasPlaying = mPlaying.load();
    Stop();
    mSound.Stop();
    mMovie->Rewind();
    mPendingFirst = 0;
    mPendingCount = 0;
    mDecoded = false;
    mLastPictureTime = 0.0;
    mTime = 0.0;
    // The first picture shows at once.
    if (mMovie->HasVisualTrack()) {
        // The first picture is drawn but stays in the ring, so Run draws it once more when playing
        // starts.
        Fill(0.0);
        if (mPendingCount > 0 && MakeCurrent()) {
            Draw(mPending[mPendingFirst]);
            DoneCurrent();
        }
    }
    if (wasPlaying)
        Start();
}

void MovieView::SetVolume(float volume) {
    mVolume = volume;
    mSound.SetVolume(volume);
}

bool MovieView::MakeCurrent() {
    return mContext && mContext->MakeCurrent();
}

void MovieView::DoneCurrent() {
    Cocoa::OpenGLContext::ClearCurrent();
}

// Reads until the newest waiting picture lies after the time and enough sound is queued, or the
// ring is full. The movie decides what each Read yields, so a read made for sound may add a
// picture.
void MovieView::Fill(double time) {
    const bool pictures = mMovie->HasVisualTrack();
    const bool sound = mMovie->HasSoundTrack() && mSound.IsValid();
    while (!mDecoded && mPendingCount < kPending) {
        // With mPendingFirst 6 and three waiting, the newest is at (6 + 3 - 1) % 8 = 0 and the
        // next free slot at (6 + 3) % 8 = 1.
        const bool needPicture =
            pictures && (mPendingCount == 0 || mPending[(mPendingFirst + mPendingCount - 1) % kPending].time <= time);
        mSound.Reclaim();
        const bool needSound = sound && mSound.HasRoom() && mSound.SecondsQueued() < kSoundAhead;
        if (!needPicture && !needSound)
            break;
        Movie::Picture &slot = mPending[(mPendingFirst + mPendingCount) % kPending];
        switch (mMovie->Read(slot, mBlock)) {
        case Movie::Output::kPicture:
            mLastPictureTime = slot.time;
            ++mPendingCount;
            break;
        case Movie::Output::kSound:
            if (sound) {
                const int32_t channels = mMovie->SoundChannels();
                // The vector's size counts the values of all channels: 4096 values in two channels
                // are 2048 frames.
                mSound.Queue(mBlock.samples.data(), static_cast<int32_t>(mBlock.samples.size()) / channels, channels,
                             mMovie->SoundRate());
            }
            break;
        case Movie::Output::kEnd:
            mDecoded = true;
            break;
        }
    }
}

// Late pictures are skipped, not caught up: with 0.10, 0.14 and 0.18 waiting at time 0.15, the
// first is dropped, the second drawn and the third kept.
void MovieView::ShowDue(double time) {
    int32_t due = -1;
    while (mPendingCount > 0 && mPending[mPendingFirst].time <= time) {
        due = mPendingFirst;
        mPendingFirst = (mPendingFirst + 1) % kPending;
        --mPendingCount;
    }
    // The slot has left the ring, but its pixels stay intact until the next Fill, which runs on
    // this same thread.
    if (due >= 0 && mContext)
        Draw(mPending[due]);
}

void MovieView::Draw(const Movie::Picture &picture) {
    const int32_t width = mMovie->Width();
    const int32_t height = mMovie->Height();
    // The upload reads exactly this many bytes, 307200 for 320 x 240, so a buffer of another size
    // is not drawn.
    if (picture.rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return;
    glViewport(0, 0, mWindowWidth, mWindowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the window's height and top is 0, so y grows downwards as in Rect, and the
    // texture's first row lands at the top.
    glOrtho(0.0, mWindowWidth, mWindowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!mTexture) {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const float left = mFrame.x, top = mFrame.y;
    const float right = mFrame.x + mFrame.width, bottom = mFrame.y + mFrame.height;
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    mContext->FlushBuffer();
    ++mPicturesShown;
}

void MovieView::Run() {
    const bool drawing = MakeCurrent();
    // Without waiting for the display's refresh, a flush does not hold up the loop that also feeds
    // the sound.
    if (drawing)
        mContext->SetSwapInterval(0);
    // The start is moved back by the time already played: resuming at 3.0, the first SecondsSince
    // gives about 3.0.
    const Clock::time_point start =
        Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(mTime.load()));
    const double duration = mMovie->Duration();
    while (!mStopRequested.load()) {
        const double time = SecondsSince(start);
        mTime = time;
        Fill(time);
        // Due pictures must leave the ring even when nothing is drawn; a full ring would stop
        // Fill, and the end would never be reached.
        if (drawing)
            ShowDue(time);
        else
            while (mPendingCount > 0 && mPending[mPendingFirst].time <= time) {
                mPendingFirst = (mPendingFirst + 1) % kPending;
                --mPendingCount;
            }
        mSound.Reclaim();
        mBlocksQueued = mSound.BlocksQueued();
        mBlocksPlayed = mSound.BlocksPlayed();
        // The source starts with the first block, and goes on after a stop; one that ran dry starts
        // again with the next block queued.
        if (mSound.SecondsQueued() > 0.0)
            mSound.Play();
        // The end: everything decoded and shown, the sound played out, and the movie's time passed.
        if (mDecoded && mPendingCount == 0 && mSound.SecondsQueued() <= 0.0 && time >= mLastPictureTime &&
            time >= duration) {
            mTime = time > duration ? time : duration;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A GL context is current on one thread at a time; giving it up lets GotoBeginning or the
    // destructor take it.
    if (drawing)
        DoneCurrent();
    mPlaying = false;
}

} // namespace QuickTime
