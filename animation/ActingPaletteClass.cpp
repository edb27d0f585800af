/*
 * Answers whether an acting style has anything to play and registers its name, keywords and
 * palettes for reflection.
 */
#include "animation/ActingPaletteClass.h"

#include "meta/MetaHelpers.h"

// Stops at the first valid palette, so later ones are not asked to load; a style without palettes
// is not valid.
bool ActingPaletteClass::IsValid() const {
    for (int32_t i = 0; i < mPalettes.mSize; ++i)
        if (mPalettes.mpStorage[i].IsValid())
            return true;
    return false;
}

MetaClassDescription *ActingPaletteClass::InternalGetMetaClassDescription() {
    using C = ActingPaletteClass;
    return MetaHelpers::Register<C>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<DCArray<String>> keywords;
        static MetaHelpers::MemberStorage<DCArray<ActingPalette>> palettes;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<C>(&C::mName));
        MetaHelpers::AddMember(description, keywords, "mKeywords", MetaHelpers::MemberOffset<C>(&C::mKeywords));
        MetaHelpers::AddMember(description, palettes, "mPalettes", MetaHelpers::MemberOffset<C>(&C::mPalettes));
        static MetaOperationDescription panel;
        // Shares the palette's own handler, whose body is empty, so the operation is present but
        // changes nothing.
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &ActingPalette::MetaOperation_AddToPanel);
    });
}
