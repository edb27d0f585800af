#pragma once
// The value of the text module's two alignment keys: one of the text object's alignment flags
// (1 left, 2 centre, 4 right; 8 top, 16 middle, 32 bottom), kept as a plain number.
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"

class TextAlignmentType {
public:
    TextAlignmentType() = default;
    explicit TextAlignmentType(int value) : mAlignmentType(value) {}

    static MetaClassDescription *InternalGetMetaClassDescription();

    int mAlignmentType = 0;
};
