/*
 * Keeps a dialog's branches as a list of ids, while the branch objects live in the dialog
 * resource's mBranchMap. An index becomes an id here and an object there, so a lookup can return
 * null although the id is listed. Adding asks the resource for a new object and appends its id;
 * removing takes the id off the list first and then has the resource drop the object. Style
 * overrides and refreshes are handed down from the dialog to its branches.
 */
#include "dialog/DialogDialog.h"

#include "dialog/DialogBranch.h"
#include "dialog/DialogResource.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"

namespace {

// GetDefaultProps looks up the name under which CreateDefaultProps adds the set, so both must use
// this constant.
const char kDialogDefaultProps[] = "Default_Dialog_Dialog.prop";

} // namespace

DialogDialog::DialogDialog() : DialogBase(String()) {
    mDialogElemType = DialogUtils::eElem_Dialog;
    InitRule();
}

DialogDialog::DialogDialog(const String &resourceName) : DialogDialog(resourceName, String()) {}

DialogDialog::DialogDialog(const String &resourceName, const String &name) : DialogBase(resourceName), mName(name) {
    mDialogElemType = DialogUtils::eElem_Dialog;
    // Needs the resource name already stored in the base, as AddBranch reaches the resource
    // through it. Without a resource the dialog starts with no branches.
    AddStartBranch();
    InitRule();
}

DialogDialog::DialogDialog(const DialogDialog &other) : DialogBase(other.mResourceName) {
    CopyFrom(other);
}

DialogDialog &DialogDialog::operator=(const DialogDialog &other) {
    CopyFrom(other);
    return *this;
}

void DialogDialog::AddStartBranch() {
    if (Ptr<DialogBranch> start = AddBranch())
        start->mName = "START";
}

void DialogDialog::CopyFrom(const DialogDialog &other) {
    // Without this check RemoveChildren would empty the very list that is to be cloned.
    if (this == &other)
        return;
    RemoveChildren();
    CopyBase(other);
    mName = other.mName;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return;
    for (int32_t i = 0; i < other.mBranches.mSize; ++i) {
        // An id of 0 means no clone was made. It is left out, so the copy can have fewer branches
        // than the source.
        const int32_t id = resource->CloneResBranch(other.mBranches.mpStorage[i], nullptr);
        if (id != 0)
            mBranches.Append() = id;
    }
}

Ptr<DialogBranch> DialogDialog::GetBranch(int32_t index) {
    if (index < 0 || index >= mBranches.mSize)
        return nullptr;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    const auto it = resource->mBranchMap.find(mBranches.mpStorage[index]);
    return it == resource->mBranchMap.end() ? nullptr : it->second;
}

Ptr<DialogBranch> DialogDialog::FindBranch(const String &name) {
    for (int32_t i = 0; i < mBranches.mSize; ++i) {
        Ptr<DialogBranch> branch = GetBranch(i);
        if (branch && String::IsEqualNoCase(branch->mName, name))
            return branch;
    }
    return nullptr;
}

int32_t DialogDialog::FindBranchIndex(Ptr<DialogBranch> branch) {
    // A listed id without an object makes GetBranch return null, which would compare equal to a
    // null argument and give a false match.
    if (!branch)
        return -1;
    for (int32_t i = 0; i < mBranches.mSize; ++i)
        if (GetBranch(i) == branch)
            return i;
    return -1;
}

// Compares ids alone, so it is also true for a listed id whose object the resource does not have.
bool DialogDialog::HasBranch(int32_t id) const {
    for (int32_t i = 0; i < mBranches.mSize; ++i)
        if (mBranches.mpStorage[i] == id)
            return true;
    return false;
}

bool DialogDialog::MoveBranch(Ptr<DialogBranch> branch, DialogBase::ShiftDir dir) {
    const int32_t index = FindBranchIndex(branch);
    if (index < 0)
        return false;
    // Moving index 0 up asks Swap for index -1, and the result is whatever Swap reports.
    return mBranches.Swap(index, dir == eShift_Down ? index + 1 : index - 1);
}

void DialogDialog::RemoveBranchAt(int32_t index) {
    if (index < 0 || index >= mBranches.mSize)
        return;
    // Read before the shift overwrites it: removing index 1 from 5, 7, 9 leaves 5, 9 and has the
    // resource drop 7.
    const int32_t id = mBranches.mpStorage[index];
    for (int32_t i = index; i + 1 < mBranches.mSize; ++i)
        mBranches.mpStorage[i] = mBranches.mpStorage[i + 1];
    --mBranches.mSize;
    Handle<DialogResource> handle = GetDialogResource();
    if (DialogResource *resource = handle.GetObject())
        resource->RemoveChildBranch(id);
}

bool DialogDialog::RemoveBranch(Ptr<DialogBranch> &branch) {
    const int32_t index = FindBranchIndex(branch);
    if (index < 0)
        return false;
    // The caller's pointer is cleared before the object is dropped. If the branch is not in this
    // dialog, the pointer keeps its value.
    branch = nullptr;
    RemoveBranchAt(index);
    return true;
}

bool DialogDialog::RemoveLastBranch() {
    if (mBranches.mSize == 0)
        return false;
    RemoveBranchAt(mBranches.mSize - 1);
    return true;
}

Ptr<DialogBranch> DialogDialog::AddBranch() {
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    DCArray<Ptr<DialogBranch>> present;
    for (int32_t i = 0; i < mBranches.mSize; ++i)
        if (Ptr<DialogBranch> branch = GetBranch(i))
            present.Push_Back(branch);
    String name;
    // The name is picked before AddRes, so the new branch is not among the names it is compared
    // with.
    DialogUtils::FindUnusedName(present, String("branch "), name);
    Ptr<DialogBranch> branch;
    mBranches.Append() = resource->AddRes(&branch);
    branch->mName = name;
    return branch;
}

void DialogDialog::AddBranchCopy(Ptr<DialogBranch> source) {
    if (!source)
        return;
    String name = source->mName;
    // The number goes after the source's name, not after the last try: with "shop" and "shop1"
    // taken, a copy of "shop" becomes "shop2".
    for (int32_t n = 1; FindBranch(name); ++n)
        name = source->mName + String(n);
    Ptr<DialogBranch> branch = AddBranch();
    if (!branch)
        return;
    branch->CopyFrom(*source);
    // Set after CopyFrom, so the free name stands whatever name the copy brought along.
    branch->mName = name;
}

void DialogDialog::Dump(String &text) {
    if (mBranches.mSize == 0)
        return;
    text += "DIALOG " + mName + "\n---------------------------------------------------------------------\n\n";
    for (int32_t i = 0; i < mBranches.mSize; ++i) {
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->Dump(text);
        text += "\n\n";
    }
}

Handle<PropertySet> DialogDialog::GetDefaultProps() {
    return FindDefaultProps(kDialogDefaultProps);
}

void DialogDialog::CreateDefaultProps() {
    AddDefaultProps(kDialogDefaultProps, new PropertySet());
}

void DialogDialog::RemoveChildren() {
    // Ends because RemoveLastBranch returns false on an empty list. Taking branches from the end
    // saves shifting the ids.
    while (RemoveLastBranch()) {
    }
}

void DialogDialog::RefreshStyleGuides(bool flag, bool) {
    DialogBase::RefreshStyleGuides(flag, false);
    for (int32_t i = 0; i < mBranches.mSize; ++i)
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->RefreshStyleGuides(flag, false);
}

void DialogDialog::UpdateStyleOverrides(const StyleOverrides &inherited) {
    // Lives for this call only, so a branch must copy what it wants to keep.
    StyleOverrides overrides;
    MergeStyleOverrides(inherited, overrides);
    for (int32_t i = 0; i < mBranches.mSize; ++i)
        if (Ptr<DialogBranch> branch = GetBranch(i))
            branch->UpdateStyleOverrides(overrides);
}

MetaClassDescription *DialogDialog::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogDialog>::GetMetaClassDescription();
}

MetaClassDescription *DialogDialog::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogDialog>([](MetaClassDescription &description) {
        static MetaOperationDescription panel;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
        static MetaHelpers::MemberStorage<DialogBase> base;
        static MetaHelpers::MemberStorage<String> name;
        // The list holds ids, so the branch objects themselves are not described as part of the
        // dialog.
        static MetaHelpers::MemberStorage<DArray<int32_t>> branches;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_DialogBase",
                                        MetaHelpers::BaseClassOffset<DialogDialog, DialogBase>());
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<DialogDialog>(&DialogDialog::mName));
        MetaHelpers::AddMember(description, branches, "mBranches",
                               MetaHelpers::MemberOffset<DialogDialog>(&DialogDialog::mBranches));
    });
}
