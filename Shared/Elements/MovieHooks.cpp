/*
 * Holds two process-wide function pointers in atomics. Each use loads its pointer once into a
 * local, so the null test and the call see the same value even if another thread clears the hooks
 * in between.
 */
#include "Shared/Elements/MovieHooks.h"

#include <atomic>

namespace Tovik {
namespace {

std::atomic<MovieHooks::CreatePlayerFunction> gCreatePlayer{nullptr};
std::atomic<MovieHooks::IntroSequenceFunction> gIntroSequence{nullptr};

} // namespace

void MovieHooks::Set(CreatePlayerFunction createPlayer, IntroSequenceFunction introSequence) {
    gCreatePlayer = createPlayer;
    gIntroSequence = introSequence;
}

MoviePlayer *MovieHooks::CreatePlayer() {
    const CreatePlayerFunction create = gCreatePlayer.load();
    return create ? create() : nullptr;
}

bool MovieHooks::PlayIntroSequence(bool first) {
    const IntroSequenceFunction intro = gIntroSequence.load();
    if (!intro)
        return false;
    intro(first);
    return true;
}

} // namespace Tovik
