/*
 * Keeps a palette class selection in step with the style guide it refers to. Setting a guide
 * selects that guide's default class, and selecting a class rebuilds the list of switches from its
 * palettes. Readers go through IsValid, which checks the stored index against the guide again each
 * time.
 */
#include "animation/StyleGuideRef.h"

#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"

void StyleGuideRef::SetStyleGuide(CachedObjInterface *record) {
    // The handle must be set first, because SetPaletteClassIndex reads the guide through it. If no
    // guide loads, the former index and switches stay as they were.
    mhStyleGuide.SetObject(record);
    if (StyleGuide *guide = mhStyleGuide.GetObject())
        SetPaletteClassIndex(guide->mDefPaletteClassIndex);
}

void StyleGuideRef::SetPaletteClassIndex(int32_t index) {
    StyleGuide *guide = mhStyleGuide.GetObject();
    if (!guide) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "SetPaletteClassIndex"
                     << " Error, attempted to set palette class index without valid style guide handle\n";
        return;
    }
    // Emptied before the range check, so selecting none leaves no switches behind. Selecting the
    // same class again also discards switches changed since.
    mPalettesUsed.mSize = 0;
    if (index < 0 || index >= guide->mPaletteClasses.mSize) {
        mPaletteClassIndex = -1;
        return;
    }
    mPaletteClassIndex = index;
    const ActingPaletteClass &selected = guide->mPaletteClasses.mpStorage[index];
    // Switch i belongs to palette i of the class, so the order must match.
    for (int32_t i = 0; i < selected.mPalettes.mSize; ++i)
        mPalettesUsed.Append() = selected.mPalettes.mpStorage[i].mbActiveByDefault;
}

bool StyleGuideRef::IsValid() const {
    StyleGuide *guide = mhStyleGuide.GetObject();
    // The guide's class array may have shrunk since the selection, hence the second look at the
    // upper bound.
    return guide && mPaletteClassIndex >= 0 && mPaletteClassIndex < guide->mPaletteClasses.mSize;
}

ActingPaletteClass *StyleGuideRef::GetPaletteClass() const {
    return IsValid() ? &mhStyleGuide.GetObject()->mPaletteClasses.mpStorage[mPaletteClassIndex] : nullptr;
}

void StyleGuideRef::MetaOperation_AddToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                             void *) {}

void StyleGuideRef::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs) {
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
}

MetaClassDescription *StyleGuideRef::InternalGetMetaClassDescription() {
    using R = StyleGuideRef;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Handle<StyleGuide>> guide;
        static MetaHelpers::MemberStorage<int> index;
        static MetaHelpers::MemberStorage<DArray<d_bool>> used;
        MetaHelpers::AddMember(description, guide, "mhStyleGuide", MetaHelpers::MemberOffset<R>(&R::mhStyleGuide));
        MetaHelpers::AddMember(description, index, "mPaletteClassIndex",
                               MetaHelpers::MemberOffset<R>(&R::mPaletteClassIndex));
        MetaHelpers::AddMember(description, used, "mPalettesUsed", MetaHelpers::MemberOffset<R>(&R::mPalettesUsed));
        static MetaOperationDescription panel, serialize;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &R::MetaOperation_AddToPanel);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &R::MetaOperation_Serialize);
    });
}
