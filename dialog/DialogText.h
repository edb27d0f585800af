#pragma once
// A named piece of localized text of a dialog resource, not spoken in a dialog; scripts fetch it by
// name.
#include "dialog/DialogBase.h"
#include "dialog/LanguageResourceProxy.h"

class DialogText : public DialogBase {
public:
    // The description makes empty elements, as reading does; copies are made by the resource, which
    // gives them ids of their own.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;

    DialogText();
    explicit DialogText(const String &resourceName);
    DialogText(const String &resourceName, const String &name);

    Handle<PropertySet> GetDefaultProps() override { return Handle<PropertySet>(); }
    void GetLangDBIDs(DArray<int32_t> &ids) override;
    const String &GetDisplayName() override { return mName; }
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static int32_t GetClassElemType() { return DialogUtils::eElem_Text; }
    static void CreateDefaultProps() {}
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    LanguageResourceProxy mLangResProxy;
};
