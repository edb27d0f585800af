#pragma once
// A movie that a script plays: the shell's movie player for the game thread, polled once a frame,
// and a playback controller on which the calling script thread sleeps. The frame after the movie
// has ended or was skipped the controller is killed, which wakes the thread, and the playback goes.
#include "chore/PlaybackController.h"
#include "core/String.h"
#include "script/Periodic.h"

namespace Tovik {
class MoviePlayer;
}

class MoviePlayback : public Periodic {
public:
    // The playback of a movie that has started; null when there is no movie (no shell, no such
    // file, not a movie).
    static MoviePlayback *Start(const String &name);
    // Stops and drops every movie still playing; the engine's shutdown.
    static void StopAll();

    ~MoviePlayback() override;
    PlaybackController *GetController() const { return mpController; }
    void Update() override;

private:
    explicit MoviePlayback(Tovik::MoviePlayer *player);

    Tovik::MoviePlayer *mpPlayer;
    Ptr<PlaybackController> mpController;
    bool mbFinished = false;
};
