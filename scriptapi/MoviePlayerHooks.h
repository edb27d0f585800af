#pragma once
// How the movie script function reaches the shell's movie player, which lives above the script
// functions. The shell fills the entry when it starts and clears it when it ends; until then every
// movie answers "no movie".
#include "core/String.h"

struct MoviePlayerHooks {
    // Plays the movie of that name in the game window until it ends or the user skips it; false
    // when there is no such movie. Runs on the game thread.
    bool (*playMovie)(const String &name) = nullptr;

    static MoviePlayerHooks &Get() { return sHooks; }
    // The entry's answer, or "no movie" while nothing fills it.
    static bool PlayMovie(const String &name) { return sHooks.playMovie ? sHooks.playMovie(name) : false; }

private:
    static MoviePlayerHooks sHooks;
};
