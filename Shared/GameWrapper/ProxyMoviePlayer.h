#pragma once
// The movie player a thread other than the main thread gets: every call becomes a command that the
// main thread runs on the real player it owns, through the ProxyCommandQueue. Opening a file and
// destruction wait until the queue has run; the other calls return at once, and the status is read
// without waiting (1 until the main thread has finished a play command, then the real player's).
#include "Shared/Elements/ElementaryParamBlock.h"
#include "Shared/Elements/MoviePlayer.h"

#include <atomic>
#include <string>

class ProxyCommandQueue;
class RealMoviePlayer;

class ProxyMoviePlayer : public Tovik::MoviePlayer {
public:
    // Takes over the caller's reference to the real player.
    ProxyMoviePlayer(RealMoviePlayer *real, ProxyCommandQueue &queue);

    int32_t AddRef() override;
    int32_t Release() override;
    // 0 at once for a file that does not exist or leads out of the game's folders (GameFolderRead);
    // the file is opened here and played by what was opened.
    int32_t openFile(const char *path) override;
    void setNiceScaling(float minimum, float maximum) override;
    void setScaleToFit() override;
    void show() override;
    void gotoPosterFrame() override;
    void gotoBeginning() override;
    void play(int32_t skipFlags) override;
    int32_t getStatus() override;
    void stop() override;
    void setVolume(float volume) override;

    RealMoviePlayer *real() const { return mReal; }

    struct openFileParams : Tovik::ElementaryParamBlock {
        std::string path;
        int descriptor = -1; // the open file, until the main thread takes it over
        int32_t result = 0;
    };
    struct setNiceScalingParams : Tovik::ElementaryParamBlock {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

protected:
    ~ProxyMoviePlayer() override;

private:
    // The commands, run on the main thread; each answers false so the queue goes on.
    bool doOpenFile(uintptr_t params);
    bool doSetNiceScaling(uintptr_t params);
    bool doSetScaleToFit(uintptr_t);
    bool doShow(uintptr_t);
    bool doGotoPosterFrame(uintptr_t);
    bool doGotoBeginning(uintptr_t);
    bool doPlay(uintptr_t skipFlags);
    bool doStop(uintptr_t);
    bool doSetVolume(uintptr_t volumeBits);
    bool doClose(uintptr_t);

    void queue(bool (ProxyMoviePlayer::*command)(uintptr_t), uintptr_t arg);
    // Sleeps 10 ms at a time until the main thread has run every queued command.
    void waitForQueue();

    std::atomic<int32_t> mRefCount{1};
    RealMoviePlayer *mReal;
    ProxyCommandQueue &mQueue;
    std::atomic<bool> mPlayPending{false};
};
