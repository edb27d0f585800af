#include "Shared/GameWrapper/ProxyCommandQueue.h"

#include "Shared/GameWrapper/RealMoviePlayer.h"
#include "platform/Cocoa/EventLoop.h"

namespace {

ProxyCommandQueue gProxyCommandQueue;

void Poll(void *queue) {
    static_cast<ProxyCommandQueue *>(queue)->poll();
}

} // namespace

ProxyCommandQueue &ProxyCommandQueue::Get() {
    return gProxyCommandQueue;
}

void ProxyCommandQueue::registerPlayerLocked(RealMoviePlayer *player) {
    if (player && mRegistered.insert(player).second)
        player->AddRef();
}

void ProxyCommandQueue::unregisterPlayerLocked(RealMoviePlayer *player) {
    if (player && mRegistered.erase(player) != 0)
        player->Release();
}

void ProxyCommandQueue::unregisterPlayer(RealMoviePlayer *player) {
    pthread_mutex_lock(&mMutex);
    unregisterPlayerLocked(player);
    pthread_mutex_unlock(&mMutex);
}

bool ProxyCommandQueue::isRegistered(RealMoviePlayer *player) {
    pthread_mutex_lock(&mMutex);
    const bool registered = mRegistered.count(player) != 0;
    pthread_mutex_unlock(&mMutex);
    return registered;
}

void ProxyCommandQueue::startPolling() {
    if (mPolling || !Cocoa::EventLoop::IsClaimed())
        return;
    mPolling = true;
    Cocoa::EventLoop::AddTimer(250, &Poll, this);
}

void ProxyCommandQueue::poll() {
    pthread_mutex_lock(&mMutex);
    for (RealMoviePlayer *player : mRegistered)
        player->getStatus();
    pthread_mutex_unlock(&mMutex);
}
