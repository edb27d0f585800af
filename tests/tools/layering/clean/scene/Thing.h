#pragma once
// A scene header using a chore: the world is one layer.
#include "chore/Clock.h"
#include "meta/Reader.h"
