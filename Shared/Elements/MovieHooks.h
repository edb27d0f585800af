#pragma once
// How the layers below the shell reach its movies: the shell fills these at launch and clears them
// when it ends. Without the shell there are no movies: no player, no intro sequence.
#include "Shared/Elements/MoviePlayer.h"

namespace Tovik {

class MovieHooks {
public:
    using CreatePlayerFunction = MoviePlayer *(*)();
    using IntroSequenceFunction = void (*)(bool first);

    static void Set(CreatePlayerFunction createPlayer, IntroSequenceFunction introSequence);
    static void Clear() { Set(nullptr, nullptr); }

    // A player for the calling thread (reference count 1), or null without the shell.
    static MoviePlayer *CreatePlayer();
    // The renderer's splash sequence: the logo and intro movies 1 to 4 (first), or movies 5 to 8.
    // Returns when they have ended or been skipped; false (at once) without the shell.
    static bool PlayIntroSequence(bool first);
};

} // namespace Tovik
