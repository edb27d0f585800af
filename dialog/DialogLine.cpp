/*
 * Gives a spoken line its copying, its text output and its type description. The words themselves
 * are not kept here: Dump and GetListingRow read prefix and text through mLangResProxy, so beyond
 * the DialogBase data a line holds just its link to a database record. Files store the base part
 * and that proxy.
 */
#include "dialog/DialogLine.h"

#include <cstdio>

#include "core/ConsoleBase.h"
#include "dialog/LineTextProcessing.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"

namespace {

const char kLineDefaultProps[] = "Default_Dialog_Line.prop";

} // namespace

DialogLine::DialogLine() : DialogLine(String()) {}

DialogLine::DialogLine(const String &resourceName) : DialogBase(resourceName) {
    mDialogElemType = DialogUtils::eElem_Line;
    InitRule();
}

DialogLine::DialogLine(const DialogLine &other) : DialogBase(other.mResourceName) {
    CopyFrom(other);
}

DialogLine &DialogLine::operator=(const DialogLine &other) {
    CopyFrom(other);
    return *this;
}

void DialogLine::CopyFrom(const DialogLine &other) {
    // Assigning a line to itself leaves it untouched; CopyBase is not asked to copy an object onto
    // itself.
    if (this == &other)
        return;
    CopyBase(other);
    mLangResProxy = other.mLangResProxy;
}

Handle<PropertySet> DialogLine::GetDefaultProps() {
    return FindDefaultProps(kLineDefaultProps);
}

void DialogLine::CreateDefaultProps() {
    AddDefaultProps(kLineDefaultProps, new PropertySet());
}

// A line without a record adds nothing. Repeats are not filtered here, because the occurrence
// count in DialogResource needs them.
void DialogLine::GetLangDBIDs(DArray<int32_t> &ids) {
    if (mLangResProxy.HasRecord())
        ids.Append() = mLangResProxy.mLangID;
}

// Appends to the text, whereas GetListingRow replaces its row. Without a record the placeholder
// still goes in, so the reader sees where the line stood.
void DialogLine::Dump(String &text) {
    if (!mLangResProxy.HasRecord()) {
        text += "<invalid language database ID>";
        if (ConsoleBase *console = ConsoleFor())
            *console << "trying to access invalid language database id: " << mLangResProxy.mLangID << "\n";
        return;
    }
    text += mLangResProxy.GetPrefix();
    text += ":";
    text += LineText::kHiddenIdOpen + JoinKeyValue(LineText::kHiddenIdKey, String(mLangResProxy.mLangID)) +
            LineText::kHiddenIdClose;
    text += "\t";
    text += mLangResProxy.GetText();
}

void DialogLine::GetListingRow(String &row, int32_t rowNumber, int32_t width) {
    // Number 10 with width 6 becomes "000010"; a number already as wide as the width, or wider, is
    // kept whole.
    String number(rowNumber);
    if (static_cast<int32_t>(number.size()) < width)
        number.insert(0, static_cast<size_t>(width) - number.size(), '0');
    row = String(mLangResProxy.mLangID);
    row += "\t" + mResourceName;
    row += "\t" + mLangResProxy.GetPrefix();
    row += "\t" + mLangResProxy.GetText();
    row += "\t" + number;
    row += mLangResProxy.GetShared() ? "\ttrue" : "\tfalse";
}

MetaClassDescription *DialogLine::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogLine>::GetMetaClassDescription();
}

MetaClassDescription *DialogLine::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogLine>([](MetaClassDescription &description) {
        // Static storage lets the records outlive this call, so the class description can go on
        // pointing at them.
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize,
                                      &Meta::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<DialogBase> base;
        static MetaHelpers::MemberStorage<LanguageResourceProxy> proxy;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_DialogBase",
                                        MetaHelpers::BaseClassOffset<DialogLine, DialogBase>());
        MetaHelpers::AddMember(description, proxy, "mLangResProxy",
                               MetaHelpers::MemberOffset<DialogLine>(&DialogLine::mLangResProxy));
    });
}
