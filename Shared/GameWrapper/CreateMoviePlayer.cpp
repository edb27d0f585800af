/*
 * Makes a real movie player and wraps it in a proxy when an event loop is claimed and the caller
 * is not on its thread.
 */
#include "Shared/GameWrapper/CreateMoviePlayer.h"

#include "Shared/GameWrapper/ProxyCommandQueue.h"
#include "Shared/GameWrapper/ProxyMoviePlayer.h"
#include "Shared/GameWrapper/RealMoviePlayer.h"
#include "platform/Cocoa/EventLoop.h"

Tovik::MoviePlayer *CreateMoviePlayer() {
    RealMoviePlayer *real = new RealMoviePlayer;
    if (Cocoa::EventLoop::IsClaimed() && !Cocoa::EventLoop::IsLoopThread())
        return new ProxyMoviePlayer(real, ProxyCommandQueue::Get());
    return real;
}
