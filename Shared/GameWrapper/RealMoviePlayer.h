#pragma once
// The movie player that does the work, on the main thread: it opens the movie, shows it in a movie
// window over the game's area (at its own size, at a nice larger scale, or scaled to fit), plays
// it, and lets the user skip it with a click or the keys its skip flags allow. The game view's
// cursor is hidden while the movie shows and gets its visibility back when the player goes.
#include "Shared/Elements/MoviePlayer.h"
#include "Shared/GameWrapper/MyMovieWindow.h"
#include "platform/QuickTime/Movie.h"

#include <atomic>
#include <memory>

class RealMoviePlayer : public Tovik::MoviePlayer {
public:
    RealMoviePlayer();

    int32_t AddRef() override;
    int32_t Release() override;
    // Answers 0 for an empty path and -1 for a file that cannot be opened as a movie. The file is
    // read beneath the game's folders (GameFolderRead): one that leads out of them is none.
    int32_t openFile(const char *path) override;
    // The same for the file already open as descriptor (-1: there is none), named path; takes the
    // descriptor over.
    int32_t openOpened(int descriptor, const char *path);
    void setNiceScaling(float minimum, float maximum) override;
    void setScaleToFit() override;
    void show() override;
    void gotoPosterFrame() override;
    void gotoBeginning() override;
    void play(int32_t skipFlags) override;
    int32_t getStatus() override;
    void stop() override;
    void setVolume(float volume) override;

    // Makes the movie window (once): the display size by the scaling asked for, the window over the
    // game's area, the movie view centred in it. Without a game window there is no movie window.
    virtual void createMovieWindow();

    // The status as it stands, without looking at the movie (any thread).
    int32_t statusValue() const { return mStatus.load(); }
    bool hasMovie() const { return mHasMovie.load(); }
    float displayWidth() const { return mDisplaySize[0]; }
    float displayHeight() const { return mDisplaySize[1]; }
    MyMovieWindow *movieWindow() const { return mMovieWindow.get(); }
    MyMovieView *movieView() const { return mMovieView.get(); }

    // The user asked to skip with a click (1) or a key (its mask): while the movie plays and the
    // skip flags share a bit with the mask, the player counts as skipped, and stays so.
    void userSkip(int32_t mask);

protected:
    ~RealMoviePlayer() override;

private:
    std::atomic<int32_t> mRefCount{1};
    std::atomic<int32_t> mStatus{kNoMovie};
    int32_t mSkipFlags = 0;
    std::unique_ptr<QuickTime::Movie> mMovie;
    std::unique_ptr<MyClickableView> mClickView;
    std::unique_ptr<MyMovieView> mMovieView;
    std::unique_ptr<MyMovieWindow> mMovieWindow;
    float mNaturalSize[2] = {0.0f, 0.0f};
    float mDisplaySize[2] = {0.0f, 0.0f};
    float mMinScale = 0.0f;
    float mMaxScale = 0.0f;
    bool mNiceScaling = false;
    bool mScaleToFit = false;
    float mVolume = 1.0f;
    bool mCursorWasVisible = true;
    std::atomic<bool> mHasMovie{false};
};
