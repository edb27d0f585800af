#include "Shared/GameWrapper/RealMoviePlayer.h"

#include "Shared/Elements/GameFolderRead.h"
#include "Shared/GameWrapper/GameAppDelegate.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "platform/GameShell/GameThread.h"

#include <unistd.h>

namespace {

GameOpenGLView *GameView() {
    BasicHWNDImpOBJC *window = GetGameWindowObject();
    return window ? window->renderView() : nullptr;
}

} // namespace

RealMoviePlayer::RealMoviePlayer() {
    if (GameOpenGLView *view = GameView())
        mCursorWasVisible = view->cursorVisible();
}

RealMoviePlayer::~RealMoviePlayer() {
    if (mMovieView)
        mMovieView->view().Stop();
    if (mMovieWindow)
        mMovieWindow->close();
    mMovieWindow.reset();
    mMovieView.reset();
    mClickView.reset();
    mMovie.reset();
    if (GameOpenGLView *view = GameView())
        view->setCursorVisible(mCursorWasVisible);
}

int32_t RealMoviePlayer::AddRef() {
    return ++mRefCount;
}

int32_t RealMoviePlayer::Release() {
    const int32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

int32_t RealMoviePlayer::openFile(const char *path) {
    if (!path || !*path)
        return 0;
    const ConfinedOpen::Result file = GameFolderRead::Open(path);
    return openOpened(file.Opened() ? file.descriptor : -1, path);
}

int32_t RealMoviePlayer::openOpened(int descriptor, const char *path) {
    if (!path || !*path) {
        if (descriptor >= 0)
            close(descriptor);
        return 0;
    }
    std::unique_ptr<QuickTime::Movie> movie = QuickTime::Movie::Open(descriptor, path);
    if (!movie)
        return -1;
    if (mMovieView)
        mMovieView->view().SetMovie(movie.get());
    mMovie = std::move(movie);
    mHasMovie = true;
    mMovie->Rewind();
    mNaturalSize[0] = mDisplaySize[0] = static_cast<float>(mMovie->Width());
    mNaturalSize[1] = mDisplaySize[1] = static_cast<float>(mMovie->Height());
    mStatus = kPlaying;
    return 1;
}

void RealMoviePlayer::setNiceScaling(float minimum, float maximum) {
    mMinScale = minimum;
    mMaxScale = maximum;
    mNiceScaling = true;
}

void RealMoviePlayer::setScaleToFit() {
    mScaleToFit = true;
}

void RealMoviePlayer::createMovieWindow() {
    int32_t areaWidth = 0, areaHeight = 0;
    GameAppDelegate::getGameArea(areaWidth, areaHeight);
    if (mMovieView)
        return;
    const float width = static_cast<float>(areaWidth), height = static_cast<float>(areaHeight);
    const float naturalWidth = mNaturalSize[0], naturalHeight = mNaturalSize[1];
    if (mNiceScaling) {
        const float low = mMinScale == 0.0f ? 1.5f : mMinScale;
        const float high = mMaxScale == 0.0f ? 100.0f : mMaxScale;
        if (naturalWidth > width || naturalHeight > height || high <= low || naturalWidth * low > width ||
            naturalHeight * low > height) {
            mDisplaySize[0] = naturalWidth;
            mDisplaySize[1] = naturalHeight;
        } else {
            // The largest scale low + 0.5 k below high at which the movie fits the area.
            float scale = low;
            for (;;) {
                mDisplaySize[0] = naturalWidth * scale;
                mDisplaySize[1] = naturalHeight * scale;
                scale += 0.5f;
                if (high <= scale || naturalWidth * scale > width || naturalHeight * scale > height)
                    break;
            }
        }
    }
    if (mScaleToFit && naturalWidth > 0.0f && naturalHeight > 0.0f) {
        float a = width / naturalWidth;
        if (naturalHeight * a > height)
            a = 0.0f;
        float b = height / naturalHeight;
        if (naturalWidth * b > width)
            b = 0.0f;
        const float scale = a > b ? a : b;
        mDisplaySize[0] = naturalWidth * scale;
        mDisplaySize[1] = naturalHeight * scale;
    }
    BasicHWNDImpOBJC *game = GetGameWindowObject();
    if (!game)
        return;
    const QuickTime::Rect area{0.0f, 0.0f, width, height};
    mMovieWindow = std::make_unique<MyMovieWindow>(area, game->isFullscreen());
    mClickView = std::make_unique<MyClickableView>(this);
    mMovieWindow->setContentView(mClickView.get());
    const QuickTime::Rect frame{(width - mDisplaySize[0]) / 2.0f, (height - mDisplaySize[1]) / 2.0f, mDisplaySize[0],
                                mDisplaySize[1]};
    mMovieView = std::make_unique<MyMovieView>(this, game->getGameWindow(), frame);
    mMovieView->view().SetMovie(mMovie.get());
    mMovieWindow->addSubview(mMovieView.get());
    // The view takes the volume given so far.
    const float volume = mVolume;
    mVolume = volume - 1.0f;
    setVolume(volume);
}

void RealMoviePlayer::show() {
    createMovieWindow();
    if (!mMovieWindow || mMovieWindow->isVisible())
        return;
    if (GameOpenGLView *view = GameView()) {
        mCursorWasVisible = view->cursorVisible();
        view->setCursorVisible(false);
    }
    mMovieWindow->makeKeyAndOrderFront();
}

void RealMoviePlayer::gotoPosterFrame() {
    if (!mMovieView)
        show();
    if (mMovieView)
        mMovieView->view().GotoPosterFrame();
}

void RealMoviePlayer::gotoBeginning() {
    if (!mMovieView)
        show();
    if (mMovieView)
        mMovieView->view().GotoBeginning();
}

void RealMoviePlayer::play(int32_t skipFlags) {
    mSkipFlags = skipFlags;
    if (!mMovie) {
        mStatus = kNoMovie;
        return;
    }
    // A movie of sound alone plays without showing its window.
    if (mMovie->HasVisualTrack())
        show();
    else
        createMovieWindow();
    if (mStatus.load() == kNoMovie)
        return;
    if (mMovieView)
        mMovieView->view().Start();
    mStatus = kPlaying;
    // Input made before the movie cannot skip it.
    Cocoa::EventLoop::DiscardInputEvents();
    getStatus();
    GameThreadSleep(1000);
}

int32_t RealMoviePlayer::getStatus() {
    QuickTime::MovieView *view = mMovieView ? &mMovieView->view() : nullptr;
    if (mStatus.load() == kPlaying) {
        if (!mMovie) {
            mStatus = kNoMovie;
        } else if (!view || !view->IsPlaying()) {
            int32_t playing = kPlaying;
            mStatus.compare_exchange_strong(playing, kEnded);
        } else if (view->CurrentTime() >= mMovie->Duration()) {
            int32_t playing = kPlaying;
            mStatus.compare_exchange_strong(playing, kEnded);
            view->Stop();
        }
        return mStatus.load();
    }
    // A skip stays a skip: the view is stopped and the status kept.
    if (view && view->IsPlaying())
        view->Stop();
    else if (mStatus.load() != kSkipped)
        mStatus = kEnded;
    return mStatus.load();
}

void RealMoviePlayer::stop() {
    if (mMovieView)
        mMovieView->view().Stop();
}

void RealMoviePlayer::setVolume(float volume) {
    if (volume == mVolume)
        return;
    mVolume = volume;
    if (mMovieView)
        mMovieView->view().SetVolume(volume);
}

void RealMoviePlayer::userSkip(int32_t mask) {
    if ((mSkipFlags & mask) == 0)
        return;
    int32_t playing = kPlaying;
    mStatus.compare_exchange_strong(playing, kSkipped);
}
