/*
 * Builds a named text element of a dialog resource and describes its layout to the meta system.
 * The shorter constructors delegate to the longest one, so the element kind and InitRule are
 * applied whichever is used. The localized text is no member here: it is reached through the
 * language proxy.
 */
#include "dialog/DialogText.h"

#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"

DialogText::DialogText() : DialogText(String()) {}

DialogText::DialogText(const String &resourceName) : DialogText(resourceName, String()) {}

DialogText::DialogText(const String &resourceName, const String &name) : DialogBase(resourceName), mName(name) {
    mDialogElemType = DialogUtils::eElem_Text;
    InitRule();
}

// Appends at most one id; a proxy without a record adds nothing, and ids already in the list stay.
void DialogText::GetLangDBIDs(DArray<int32_t> &ids) {
    if (mLangResProxy.HasRecord())
        ids.Append() = mLangResProxy.mLangID;
}

MetaClassDescription *DialogText::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogText>::GetMetaClassDescription();
}

MetaClassDescription *DialogText::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogText>([](MetaClassDescription &description) {
        // Static, like the member storage below, so that it outlives this lambda.
        static MetaOperationDescription panel;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
        static MetaHelpers::MemberStorage<DialogBase> base;
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<LanguageResourceProxy> proxy;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_DialogBase",
                                        MetaHelpers::BaseClassOffset<DialogText, DialogBase>());
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<DialogText>(&DialogText::mName));
        MetaHelpers::AddMember(description, proxy, "mLangResProxy",
                               MetaHelpers::MemberOffset<DialogText>(&DialogText::mLangResProxy));
    });
}
