#pragma once
// A chore header using a scene: the world is one layer.
#include "scene/Thing.h"
#include <vector>
