#pragma once
// An acting style of a style guide (a mood, say): its keywords and its palettes.
#include "animation/ActingPalette.h"
#include "core/DCArray.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

class ActingPaletteClass {
public:
    // Whether any of its palettes is valid.
    bool IsValid() const;

    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName = "please enter class name";
    DCArray<String> mKeywords;
    DCArray<ActingPalette> mPalettes;
};
