/*
 * Returns the PLAYER_PROGRAM macro, which must be defined when this is compiled.
 */
#include "tests/Shared/GameWrapper/PlayerOfThisBuild.h"

const char *PlayerOfThisBuild() { return PLAYER_PROGRAM; }
