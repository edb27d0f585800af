#pragma once
// The one queue through which proxy movie players hand their calls to the main thread. It also
// keeps the real players that have been played (each holding a reference) and polls their status
// every 0.25 s on the main thread, which stops finished and skipped movies while the game thread
// polls its proxies. The set is guarded by the queue's mutex, which commands run under.
#include "Shared/Elements/CommandQueue_MainThread_Event.h"

#include <set>

class RealMoviePlayer;

class ProxyCommandQueue : public Tovik::CommandQueue_MainThread_Event {
public:
    static ProxyCommandQueue &Get();

    // Called by commands (the queue's mutex is held): adds the player with a reference, when it is
    // not registered yet; removes it, dropping that reference, when it is.
    void registerPlayerLocked(RealMoviePlayer *player);
    void unregisterPlayerLocked(RealMoviePlayer *player);
    // Called from any other place: takes the mutex itself.
    void unregisterPlayer(RealMoviePlayer *player);
    bool isRegistered(RealMoviePlayer *player);

    // Main thread: the repeating poll, made once, when the main thread runs an event loop.
    void startPolling();
    // getStatus on every registered player.
    void poll();

private:
    std::set<RealMoviePlayer *> mRegistered;
    bool mPolling = false;
};
