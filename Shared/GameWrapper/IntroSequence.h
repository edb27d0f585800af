#pragma once
// What the player sees before the game, on the game thread: the animated logo and intro movies 1 to
// 4 (first), or intro movies 5 to 8. A movie the user skips ends the rest of its group; movies that
// are missing or cannot be opened are passed over silently.
#include "Shared/Elements/MoviePlayer.h"
#include "Shared/RenderStuff/GLContextRef.h"

void IntroSequence(bool first);

// The steps the sequence takes: the logo animation (drawn into the given GL context, blocking until
// it ends) and the movie players.
struct IntroSequenceSteps {
    void (*playLogo)(GLContextRef context);
    Tovik::MoviePlayer *(*createPlayer)();
};
void IntroSequence(bool first, const IntroSequenceSteps &steps);

// When the program must end (true): the logo and the movie playing stop at once, and later sequences
// show nothing; false lets them play again.
void StopIntroSequence(bool stop);
