/*
 * Edits and copies a branch whose three lists hold item ids, while the items themselves live in
 * the map of the dialog resource. GetItemInList turns a list position into an item through that
 * map, and the searches and style updates rely on it. Adding and removing touch both sides, the id
 * in the list and the item in the resource. The resource is fetched anew by each operation and may
 * be absent; lookups then give null and no item is added. After a read, ids from the two
 * single-item fields move into the lists, so the other methods work on lists alone.
 */
#include "dialog/DialogBranch.h"

#include "dialog/DialogItem.h"
#include "dialog/DialogResource.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

namespace {

// GetDefaultProps looks the set up under this name and CreateDefaultProps adds it under the same
// one, so the two have to agree.
const char kBranchDefaultProps[] = "Default_Dialog_Branch.prop";

bool BranchListHas(const DArray<int32_t> &list, int32_t id) {
    for (int32_t i = 0; i < list.mSize; ++i)
        if (list.mpStorage[i] == id)
            return true;
    return false;
}

// Closes the gap and keeps the order of the rest: removing index 0 from 4, 7, 9 leaves 7, 9. The
// index is not checked here; on an empty list the size would drop to -1, so callers test the range
// first.
void RemoveIndex(DArray<int32_t> &list, int32_t index) {
    for (int32_t i = index; i + 1 < list.mSize; ++i)
        list.mpStorage[i] = list.mpStorage[i + 1];
    --list.mSize;
}

// An id of an older file's single-item field moves into its list.
void MoveLegacyItem(int32_t &legacy, DArray<int32_t> &list, MetaStream &stream) {
    // Id 0 stands for no item, as it does for a failed clone in CopyFrom.
    if (legacy == 0)
        return;
    // A file may hold the same id in both places; adding it again would list one item twice.
    if (!BranchListHas(list, legacy))
        list.Append() = legacy;
    // Clearing the field makes a second pass do nothing, and the stream is told of a change only
    // when there was an id to move.
    legacy = 0;
    OnObjectModified(&stream);
}

} // namespace

DialogBranch::DialogBranch() : DialogBranch(String(), String()) {}

DialogBranch::DialogBranch(const String &resourceName) : DialogBranch(resourceName, String()) {}

DialogBranch::DialogBranch(const String &resourceName, const String &name) : DialogBase(resourceName), mName(name) {
    mDialogElemType = DialogUtils::eElem_Branch;
    InitRule();
}

// The base gets the other's resource name first, because CopyFrom needs a resource to clone the
// items into.
DialogBranch::DialogBranch(const DialogBranch &other) : DialogBase(other.mResourceName) {
    CopyFrom(other);
}

DialogBranch &DialogBranch::operator=(const DialogBranch &other) {
    CopyFrom(other);
    return *this;
}

void DialogBranch::CopyFrom(const DialogBranch &other) {
    // Without this test RemoveChildren would empty the very lists that are to be cloned below.
    if (this == &other)
        return;
    RemoveChildren();
    CopyBase(other);
    mName = other.mName;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    // Without a resource the name and scripts are still copied, but the three lists stay empty.
    if (!resource)
        return;
    // Both arrays name the lists in the same order, so that each clone lands in the list its
    // source came from.
    const DArray<int32_t> *sources[] = {&other.mEnterItems, &other.mExitItems, &other.mItems};
    DArray<int32_t> *targets[] = {&mEnterItems, &mExitItems, &mItems};
    for (int32_t list = 0; list < 3; ++list)
        for (int32_t i = 0; i < sources[list]->mSize; ++i) {
            // The clone has an id of its own, so the two branches never share an item. An id of 0
            // is left out, which can make the copy's list shorter than the source's.
            const int32_t id = resource->CloneResItem(sources[list]->mpStorage[i], nullptr);
            if (id != 0)
                targets[list]->Append() = id;
        }
}

int32_t DialogBranch::FindItemIndexInList(DArray<int32_t> &list, Ptr<DialogItem> item) {
    // GetItemInList gives null for an id the resource lacks, so a null item would otherwise match
    // such an entry.
    if (!item)
        return -1;
    for (int32_t i = 0; i < list.mSize; ++i)
        if (GetItemInList(list, i) == item)
            return i;
    return -1;
}

Ptr<DialogItem> DialogBranch::FindItemByNameInList(DArray<int32_t> &list, const String &name) {
    for (int32_t i = 0; i < list.mSize; ++i) {
        Ptr<DialogItem> item = GetItemInList(list, i);
        if (item && String::IsEqualNoCase(item->mName, name))
            return item;
    }
    return nullptr;
}

// Gives null for an index out of range, a missing resource or an id that is not in the map, so
// callers have to test the result even for a valid index.
Ptr<DialogItem> DialogBranch::GetItemInList(DArray<int32_t> &list, int32_t index) {
    if (index < 0 || index >= list.mSize)
        return nullptr;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    const auto it = resource->mItemMap.find(list.mpStorage[index]);
    return it == resource->mItemMap.end() ? nullptr : it->second;
}

bool DialogBranch::RemoveItemFromList(DArray<int32_t> &list, Ptr<DialogItem> item) {
    const int32_t index = FindItemIndexInList(list, item);
    if (index < 0)
        return false;
    RemoveItemAtIndexInList(list, index);
    return true;
}

void DialogBranch::RemoveItemAtIndexInList(DArray<int32_t> &list, int32_t index) {
    if (index < 0 || index >= list.mSize)
        return;
    // The id is read before RemoveIndex, which overwrites its slot. The list shrinks even when
    // there is no resource, and the loops of RemoveChildren depend on that to end.
    const int32_t id = list.mpStorage[index];
    RemoveIndex(list, index);
    Handle<DialogResource> handle = GetDialogResource();
    if (DialogResource *resource = handle.GetObject())
        resource->RemoveChildItem(id);
}

// False means the list was already empty, which is what stops the loops in RemoveChildren.
bool DialogBranch::RemoveLastOfList(DArray<int32_t> &list) {
    if (list.mSize == 0)
        return false;
    RemoveItemAtIndexInList(list, list.mSize - 1);
    return true;
}

Ptr<DialogItem> DialogBranch::AddNewItemToList(DArray<int32_t> &list, const String &baseName) {
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    Ptr<DialogItem> item;
    const int32_t id = resource->AddRes(&item);
    // Names are gathered before the new id joins the list, so the new item does not compete with
    // itself. Only this list is looked at, so an item of another list may bear the same name.
    DCArray<Ptr<DialogItem>> present;
    for (int32_t i = 0; i < list.mSize; ++i)
        if (Ptr<DialogItem> existing = GetItemInList(list, i))
            present.Push_Back(existing);
    String name;
    DialogUtils::FindUnusedName(present, baseName, name);
    item->mName = name;
    list.Append() = id;
    return item;
}

Ptr<DialogItem> DialogBranch::AddItem() {
    // The base names end in a space, which sets the number apart from the word.
    return AddNewItemToList(mItems, String("item "));
}

Ptr<DialogItem> DialogBranch::AddEnterItem() {
    return AddNewItemToList(mEnterItems, String("Enter "));
}

Ptr<DialogItem> DialogBranch::AddExitItem() {
    return AddNewItemToList(mExitItems, String("Exit "));
}

bool DialogBranch::HasItem(int32_t id) const {
    return BranchListHas(mItems, id) || BranchListHas(mEnterItems, id) || BranchListHas(mExitItems, id);
}

// Stops at the first list that holds the item, trying choices, then enter items, then exit items.
bool DialogBranch::RemoveItemAnywhere(Ptr<DialogItem> item) {
    return RemoveItem(item) || RemoveEnterItem(item) || RemoveExitItem(item);
}

// Swaps the item with its neighbour inside its own list; it never crosses into another. In a list
// of three, index 2 moved down would become 3, which is out of range, so nothing changes and the
// result is false.
bool DialogBranch::MoveItem(Ptr<DialogItem> item, DialogBase::ShiftDir dir) {
    const int32_t step = dir == eShift_Down ? 1 : -1;
    for (DArray<int32_t> *list : {&mItems, &mEnterItems, &mExitItems}) {
        const int32_t index = FindItemIndexInList(*list, item);
        if (index >= 0 && index + step >= 0 && index + step < list->mSize)
            return list->Swap(index, index + step);
    }
    return false;
}

void DialogBranch::AddItemCopy(Ptr<DialogItem> source, int32_t list) {
    if (!source)
        return;
    String name = source->mName;
    // The name has to be free in all three lists, ignoring case. With "Ask" and "Ask1" taken, the
    // loop tries both and stops at "Ask2". This happens before the new item is added, so its
    // provisional name plays no part.
    for (int32_t n = 1; FindItem(name) || FindEnterItem(name) || FindExitItem(name); ++n)
        name = source->mName + String(n);
    Ptr<DialogItem> item;
    switch (list) {
    case eList_Enter:
        item = AddEnterItem();
        break;
    case eList_Exit:
        item = AddExitItem();
        break;
    case eList_Choice:
        item = AddItem();
        break;
    // An unknown list number adds nothing.
    default:
        return;
    }
    if (!item)
        return;
    item->CopyFrom(*source);
    // Set last, so that it replaces both the name given by AddNewItemToList and whatever name
    // CopyFrom leaves.
    item->mName = name;
}

void DialogBranch::DumpItem(int32_t id, String &text) {
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return;
    const auto it = resource->mItemMap.find(id);
    // An id without an item is passed over, so one stale entry does not end the dump of the
    // branch.
    if (it == resource->mItemMap.end() || !it->second)
        return;
    DialogItem *item = it->second;
    text += "ITEM " + item->mName + "\n---------------------------\n\n";
    item->DumpExchanges(text);
    text += "\n\n";
}

void DialogBranch::Dump(String &text) {
    if (mItems.mSize == 0 && mEnterItems.mSize == 0 && mExitItems.mSize == 0)
        return;
    text += "BRANCH " + mName + "\n--------------------------------------------------\n\n";
    // Enter items, choices and exit items are written in the order in which a branch plays them.
    for (const DArray<int32_t> *list : {&mEnterItems, &mItems, &mExitItems})
        for (int32_t i = 0; i < list->mSize; ++i)
            DumpItem(list->mpStorage[i], text);
}

Handle<PropertySet> DialogBranch::GetDefaultProps() {
    return FindDefaultProps(kBranchDefaultProps);
}

void DialogBranch::CreateDefaultProps() {
    AddDefaultProps(kBranchDefaultProps, new PropertySet());
}

void DialogBranch::RemoveChildren() {
    // The condition does the removing. Working from the end means no ids have to be shifted.
    while (RemoveLastItem()) {
    }
    while (RemoveLastEnterItem()) {
    }
    while (RemoveLastExitItem()) {
    }
}

// The second argument is ignored; the base and the items are always given false.
void DialogBranch::RefreshStyleGuides(bool flag, bool) {
    DialogBase::RefreshStyleGuides(flag, false);
    for (DArray<int32_t> *list : {&mEnterItems, &mExitItems, &mItems})
        for (int32_t i = 0; i < list->mSize; ++i)
            if (Ptr<DialogItem> item = GetItemInList(*list, i))
                item->RefreshStyleGuides(flag, false);
}

void DialogBranch::UpdateStyleOverrides(const StyleOverrides &inherited) {
    StyleOverrides overrides;
    MergeStyleOverrides(inherited, overrides);
    // Items receive the merged set rather than the inherited one, so the branch stands between its
    // dialog and its items.
    for (DArray<int32_t> *list : {&mEnterItems, &mExitItems, &mItems})
        for (int32_t i = 0; i < list->mSize; ++i)
            if (Ptr<DialogItem> item = GetItemInList(*list, i))
                item->UpdateStyleOverrides(overrides);
}

MetaClassDescription *DialogBranch::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogBranch>::GetMetaClassDescription();
}

void DialogBranch::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs) {
    // The default reading comes first, since it fills the single-item fields that are emptied
    // below.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    auto *branch = static_cast<DialogBranch *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    // Writing needs no conversion and leaves the object as it is.
    if (!branch || !stream || stream->mMode != MetaStream::eMode_Read)
        return;
    MoveLegacyItem(branch->mEnterItemID, branch->mEnterItems, *stream);
    MoveLegacyItem(branch->mExitItemID, branch->mExitItems, *stream);
}

MetaClassDescription *DialogBranch::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogBranch>([](MetaClassDescription &description) {
        // These objects are static so that they outlive the lambda that hands them to the
        // description.
        static MetaOperationDescription panel, serialize;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &DialogBranch::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<DialogBase> base;
        static MetaHelpers::MemberStorage<String> name, enter, exit;
        static MetaHelpers::MemberStorage<DArray<int32_t>> items, enterItems, exitItems;
        static MetaHelpers::MemberStorage<int32_t> enterId, exitId;
        using B = DialogBranch;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_DialogBase",
                                        MetaHelpers::BaseClassOffset<B, DialogBase>());
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<B>(&B::mName));
        MetaHelpers::AddMember(description, items, "mItems", MetaHelpers::MemberOffset<B>(&B::mItems));
        // The two single-item fields stay described so that older files can still be read into
        // them; without them MoveLegacyItem would find only zeros.
        MetaHelpers::AddMember(description, enterId, "mEnterItemID", MetaHelpers::MemberOffset<B>(&B::mEnterItemID));
        MetaHelpers::AddMember(description, exitId, "mExitItemID", MetaHelpers::MemberOffset<B>(&B::mExitItemID));
        MetaHelpers::AddMember(description, enterItems, "mEnterItems", MetaHelpers::MemberOffset<B>(&B::mEnterItems));
        MetaHelpers::AddMember(description, exitItems, "mExitItems", MetaHelpers::MemberOffset<B>(&B::mExitItems));
        MetaHelpers::AddMember(description, enter, "mEnterScript", MetaHelpers::MemberOffset<B>(&B::mEnterScript));
        MetaHelpers::AddMember(description, exit, "mExitScript", MetaHelpers::MemberOffset<B>(&B::mExitScript));
    });
}
