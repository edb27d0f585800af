#pragma once
// An integer rectangle, stored as left, right, top, bottom.
#include <cstdint>

class MetaClassDescription;

struct Rect {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    // Its description: the four members, written without a size block (defined in meta/).
    static MetaClassDescription *InternalGetMetaClassDescription();
};
