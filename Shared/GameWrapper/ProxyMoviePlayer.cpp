#include "Shared/GameWrapper/ProxyMoviePlayer.h"

#include "Shared/Elements/GameFolderRead.h"
#include "Shared/GameWrapper/ProxyCommandQueue.h"
#include "Shared/GameWrapper/RealMoviePlayer.h"
#include "platform/GameShell/GameThread.h"

#include <cstring>
#include <unistd.h>

ProxyMoviePlayer::ProxyMoviePlayer(RealMoviePlayer *real, ProxyCommandQueue &queue) : mReal(real), mQueue(queue) {}

ProxyMoviePlayer::~ProxyMoviePlayer() {
    if (mQueue.IsEmpty() && !mReal->hasMovie()) {
        // Nothing of this player ever reached the main thread.
        mQueue.unregisterPlayer(mReal);
        mReal->Release();
    } else {
        queue(&ProxyMoviePlayer::doClose, 0);
        waitForQueue();
    }
}

int32_t ProxyMoviePlayer::AddRef() {
    return ++mRefCount;
}

int32_t ProxyMoviePlayer::Release() {
    const int32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

void ProxyMoviePlayer::queue(bool (ProxyMoviePlayer::*command)(uintptr_t), uintptr_t arg) {
    mQueue.Post(Tovik::CommandQueue::MakeCommand(command, this, arg));
}

void ProxyMoviePlayer::waitForQueue() {
    // The queue holds its mutex while it runs, so it is seen empty only once its last command ended.
    while (!mQueue.IsEmpty())
        GameThreadYield();
}

int32_t ProxyMoviePlayer::openFile(const char *path) {
    if (!path || !*path)
        return 0;
    // Opened here, once: the main thread plays the file this found.
    const ConfinedOpen::Result file = GameFolderRead::Open(path);
    if (!file.Opened())
        return 0;
    openFileParams *params = new openFileParams;
    params->path = path;
    params->descriptor = file.descriptor;
    queue(&ProxyMoviePlayer::doOpenFile, reinterpret_cast<uintptr_t>(params));
    waitForQueue();
    const int32_t result = params->result;
    if (params->descriptor >= 0)
        close(params->descriptor);
    params->Release();
    return result;
}

void ProxyMoviePlayer::setNiceScaling(float minimum, float maximum) {
    setNiceScalingParams *params = new setNiceScalingParams;
    params->minimum = minimum;
    params->maximum = maximum;
    params->AddRef();
    queue(&ProxyMoviePlayer::doSetNiceScaling, reinterpret_cast<uintptr_t>(params));
    params->Release();
}

void ProxyMoviePlayer::setScaleToFit() {
    queue(&ProxyMoviePlayer::doSetScaleToFit, 0);
}

void ProxyMoviePlayer::show() {
    queue(&ProxyMoviePlayer::doShow, 0);
}

void ProxyMoviePlayer::gotoPosterFrame() {
    queue(&ProxyMoviePlayer::doGotoPosterFrame, 0);
}

void ProxyMoviePlayer::gotoBeginning() {
    queue(&ProxyMoviePlayer::doGotoBeginning, 0);
}

void ProxyMoviePlayer::play(int32_t skipFlags) {
    // Set before the command is queued, so the command never ends before it is set.
    mPlayPending = true;
    queue(&ProxyMoviePlayer::doPlay, static_cast<uintptr_t>(static_cast<uint32_t>(skipFlags)));
}

int32_t ProxyMoviePlayer::getStatus() {
    if (mPlayPending.load())
        return kPlaying;
    return mReal->statusValue();
}

void ProxyMoviePlayer::stop() {
    queue(&ProxyMoviePlayer::doStop, 0);
}

void ProxyMoviePlayer::setVolume(float volume) {
    uint32_t bits = 0;
    std::memcpy(&bits, &volume, sizeof(bits));
    queue(&ProxyMoviePlayer::doSetVolume, bits);
}

bool ProxyMoviePlayer::doOpenFile(uintptr_t params) {
    openFileParams *block = reinterpret_cast<openFileParams *>(params);
    const int descriptor = block->descriptor;
    block->descriptor = -1;
    block->result = mReal->openOpened(descriptor, block->path.c_str());
    return false;
}

bool ProxyMoviePlayer::doSetNiceScaling(uintptr_t params) {
    setNiceScalingParams *block = reinterpret_cast<setNiceScalingParams *>(params);
    mReal->setNiceScaling(block->minimum, block->maximum);
    block->Release();
    return false;
}

bool ProxyMoviePlayer::doSetScaleToFit(uintptr_t) {
    mReal->setScaleToFit();
    return false;
}

bool ProxyMoviePlayer::doShow(uintptr_t) {
    mReal->show();
    return false;
}

bool ProxyMoviePlayer::doGotoPosterFrame(uintptr_t) {
    mReal->gotoPosterFrame();
    return false;
}

bool ProxyMoviePlayer::doGotoBeginning(uintptr_t) {
    mReal->gotoBeginning();
    return false;
}

bool ProxyMoviePlayer::doPlay(uintptr_t skipFlags) {
    mReal->play(static_cast<int32_t>(static_cast<uint32_t>(skipFlags)));
    mPlayPending = false;
    mQueue.startPolling();
    // The queue's mutex is held while its commands run.
    mQueue.registerPlayerLocked(mReal);
    return false;
}

bool ProxyMoviePlayer::doStop(uintptr_t) {
    mReal->stop();
    return false;
}

bool ProxyMoviePlayer::doSetVolume(uintptr_t volumeBits) {
    const uint32_t bits = static_cast<uint32_t>(volumeBits);
    float volume = 0.0f;
    std::memcpy(&volume, &bits, sizeof(volume));
    mReal->setVolume(volume);
    return false;
}

bool ProxyMoviePlayer::doClose(uintptr_t) {
    mQueue.unregisterPlayerLocked(mReal);
    mReal->Release();
    return false;
}
