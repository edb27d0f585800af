#pragma once
// The input codes of the input mapper: keys are their virtual-key codes, the other devices have
// fixed codes of their own. Stored in input-mapper files as 32-bit integers.
#include <cstdint>

#include "meta/NameTable.h"

enum InputCode : int32_t {
    eInputCode_None = 0,
    eInputCode_MouseLeftButton = 768,
    eInputCode_MouseRightButton = 769,
    eInputCode_MouseMiddleButton = 770,
    eInputCode_MouseXButton = 771,
    eInputCode_MouseDoubleLeftButton = 772,
    eInputCode_MouseMove = 784,
    eInputCode_MouseRollover = 800,
};

ENGINE_TYPE_NAME(InputCode, "enum InputCode");
