#pragma once
// How a character acts ("style" resource): its acting styles (palette classes), the one chosen by
// default, and whether automatic acting generates look-ats for it.
#include <cstdint>

#include "animation/ActingPaletteClass.h"
#include "core/DCArray.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"

class StyleGuide {
public:
    void SetDefPaletteClassIndex(int32_t index) { mDefPaletteClassIndex = index; }
    // The class at the default index; null when the index names none.
    ActingPaletteClass *GetDefPaletteClass();

    static MetaClassDescription *InternalGetMetaClassDescription();

    DCArray<ActingPaletteClass> mPaletteClasses;
    int32_t mDefPaletteClassIndex = -1;
    d_bool mbGeneratesLookAts = d_bool(true);
};
