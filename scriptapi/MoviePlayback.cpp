#include "scriptapi/MoviePlayback.h"

#include "Shared/Elements/MovieHooks.h"
#include "Shared/Elements/MoviePlayer.h"

namespace {


} // namespace

MoviePlayback *MoviePlayback::Start(const String &name) {
    Tovik::MoviePlayer *player = Tovik::MovieHooks::CreatePlayer();
    if (!player)
        return nullptr;
    if (player->openFile(name.c_str()) <= 0) {
        player->Release();
        return nullptr;
    }
    // As the intro movies: up to twice the movie's size where it fits; a click or any key skips.
    player->setNiceScaling(0.0f, 2.0f);
    player->play(Tovik::MoviePlayer::kSkipClick | Tovik::MoviePlayer::kSkipEscape | Tovik::MoviePlayer::kSkipReturn |
                 Tovik::MoviePlayer::kSkipSpace | Tovik::MoviePlayer::kSkipOtherKey);
    return new MoviePlayback(player);
}

MoviePlayback::MoviePlayback(Tovik::MoviePlayer *player) : mpPlayer(player), mpController(new PlaybackController) {
    mpController->SetName("movie");
}

MoviePlayback::~MoviePlayback() {
    mpPlayer->Release();
}

void MoviePlayback::Update() {
    if (!mbFinished) {
        mbFinished = mpPlayer->getStatus() != Tovik::MoviePlayer::kPlaying;
        return;
    }
    // The kill wakes the thread that waits on the controller.
    Ptr<PlaybackController> controller = mpController;
    delete this;
    controller->Kill();
}

void MoviePlayback::StopAll() {
    for (Periodic *object = Periodic::List().mpHead; object;) {
        Periodic *next = object->mpNext;
        if (auto *playback = dynamic_cast<MoviePlayback *>(object)) {
            playback->mpPlayer->stop();
            delete playback;
        }
        object = next;
    }
}
