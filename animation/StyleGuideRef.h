#pragma once
// A style guide with one of its palette classes selected and a switch per palette of that class;
// chores keep one per agent for automatic acting.
#include <cstdint>

#include "animation/StyleGuide.h"
#include "core/DArray.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"

class CachedObjInterface;

class StyleGuideRef {
public:
    // Holds the record's style guide and, when it loads, selects its default class.
    void SetStyleGuide(CachedObjInterface *record);
    // Selects the class and takes its palettes' default switches; an index out of range selects
    // none. Without a loadable style guide it says so and changes nothing.
    void SetPaletteClassIndex(int32_t index);
    bool IsValid() const;
    // The selected class when IsValid, else null.
    ActingPaletteClass *GetPaletteClass() const;

    static void MetaOperation_AddToPanel(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    Handle<StyleGuide> mhStyleGuide;
    int32_t mPaletteClassIndex = -1;
    DArray<d_bool> mPalettesUsed;
};
