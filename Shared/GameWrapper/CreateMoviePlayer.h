#pragma once
// The movie player for the calling thread (reference count 1): on the main thread, or while no
// main thread runs an event loop (headless), a RealMoviePlayer; on any other thread a
// ProxyMoviePlayer whose real player the main thread runs.
#include "Shared/Elements/MoviePlayer.h"

Tovik::MoviePlayer *CreateMoviePlayer();
