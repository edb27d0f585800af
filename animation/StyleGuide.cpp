/*
 * Describes the style resource to the meta system and looks up its default palette class. The
 * registration gives the file extension and the three described members, and hands the panel
 * operation to ActingPalette's handler.
 */
#include "animation/StyleGuide.h"

#include "meta/MetaHelpers.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(StyleGuide, "style");

ActingPaletteClass *StyleGuide::GetDefPaletteClass() {
    // With three classes the indices 0 to 2 pass; the initial -1 and an index left too high after
    // classes were removed both give null.
    if (mDefPaletteClassIndex < 0 || mDefPaletteClassIndex >= mPaletteClasses.mSize)
        return nullptr;
    // The pointer leads into the array's own storage, so do not keep it across changes to
    // mPaletteClasses.
    return &mPaletteClasses.mpStorage[mDefPaletteClassIndex];
}

MetaClassDescription *StyleGuide::InternalGetMetaClassDescription() {
    using S = StyleGuide;
    return MetaHelpers::Register<S>([](MetaClassDescription &description) {
        description.mpExt = "style";
        description.mpDescription = "Style Guide File";
        static MetaHelpers::MemberStorage<int> defaultClass;
        static MetaHelpers::MemberStorage<DCArray<ActingPaletteClass>> classes;
        static MetaHelpers::MemberStorage<d_bool> lookAts;
        MetaHelpers::AddMember(description, defaultClass, "mDefPaletteClassIndex",
                               MetaHelpers::MemberOffset<S>(&S::mDefPaletteClassIndex));
        MetaHelpers::AddMember(description, classes, "mPaletteClasses",
                               MetaHelpers::MemberOffset<S>(&S::mPaletteClasses));
        MetaHelpers::AddMember(description, lookAts, "mbGeneratesLookAts",
                               MetaHelpers::MemberOffset<S>(&S::mbGeneratesLookAts));
        static MetaOperationDescription panel;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &ActingPalette::MetaOperation_AddToPanel);
    });
}
