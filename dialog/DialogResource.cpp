/*
 * Stores the elements of a dialog file in six maps from id to element, one map per kind, and
 * creates, clones, removes, searches, lists and serializes them. Parents name their children by
 * id, and three order lists name the top-level dialogs, solo items and texts. The maps own the
 * elements, so an id left in a list without an element is simply passed over by lookups. The
 * templates hold the shared logic and reach each map through DialogKind; the members mostly pick
 * the kind. Id 0 means no element throughout.
 */
#include "dialog/DialogResource.h"

#include <algorithm>

#include "core/ConsoleBase.h"
#include "core/Set.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogText.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(DialogResource, "dlg");

// Which map and counter hold each element kind.
template <class T> struct DialogKind;
// A further kind needs its own specialization here and also an entry where the kinds are spelled
// out by hand: CleanUpAll, Write, Read, the language id searches and RemoveUnreferencedElems.
template <> struct DialogKind<DialogDialog> {
    static auto &Elements(DialogResource &r) { return r.mDialogMap; }
    static int32_t &Counter(DialogResource &r) { return r.miNextDialogID; }
};
template <> struct DialogKind<DialogBranch> {
    static auto &Elements(DialogResource &r) { return r.mBranchMap; }
    static int32_t &Counter(DialogResource &r) { return r.miNextBranchID; }
};
template <> struct DialogKind<DialogItem> {
    static auto &Elements(DialogResource &r) { return r.mItemMap; }
    static int32_t &Counter(DialogResource &r) { return r.miNextItemID; }
};
template <> struct DialogKind<DialogExchange> {
    static auto &Elements(DialogResource &r) { return r.mExchangeMap; }
    static int32_t &Counter(DialogResource &r) { return r.miNextExchangeID; }
};
template <> struct DialogKind<DialogLine> {
    static auto &Elements(DialogResource &r) { return r.mLineMap; }
    static int32_t &Counter(DialogResource &r) { return r.miNextLineID; }
};
template <> struct DialogKind<DialogText> {
    static auto &Elements(DialogResource &r) { return r.mTextMap; }
    static int32_t &Counter(DialogResource &r) { return r.miNextTextID; }
};

namespace {

// Registered as the open-editor operation of the class; a request to open an editor does nothing.
void NoEditor(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

bool ListHasID(const DArray<int32_t> &list, int32_t id) {
    for (int32_t i = 0; i < list.mSize; ++i)
        if (list.mpStorage[i] == id)
            return true;
    return false;
}

// Removes every entry equal to the id, keeping the order of the rest.
void RemoveFromList(DArray<int32_t> &list, int32_t id) {
    // Packs the list in place: removing 4 from 4, 7, 4, 9 writes 7 and 9 to the front and sets the
    // size to 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < list.mSize; ++i)
        if (list.mpStorage[i] != id)
            list.mpStorage[kept++] = list.mpStorage[i];
    list.mSize = kept;
}

// Wraps to 1 rather than overflowing, which also keeps 0 out of use as an id.
int32_t NextID(int32_t id) {
    return id == INT32_MAX ? 1 : id + 1;
}

// The counter moves on from its value while that id is taken; the free id is given.
template <class T> int32_t AllocateID(DialogResource &resource) {
    // The counter rests on the id it gives, not behind it. With 3 and 4 taken it stops at 5, and a
    // second call gives 5 again until an element is stored there, so each caller must store its
    // element before asking for the next id.
    auto &elements = DialogKind<T>::Elements(resource);
    int32_t &counter = DialogKind<T>::Counter(resource);
    // Counters are read from the file and could hold anything; starting at 1 keeps ids positive
    // and 0 free to mean not found.
    if (counter <= 0)
        counter = 1;
    while (elements.count(counter))
        counter = NextID(counter);
    return counter;
}

// From here on the map owns the element, and RemoveBasic or CleanUp will delete it. The out
// pointer may be null when the caller needs just the id.
template <class T> int32_t Store(DialogResource &resource, T *element, Ptr<T> *out) {
    const int32_t id = AllocateID<T>(resource);
    DialogKind<T>::Elements(resource)[id] = element;
    if (out)
        *out = element;
    return id;
}

template <class T> int32_t AddNew(DialogResource &resource, Ptr<T> *out) {
    // The id is picked before the constructor runs and stored after it. That holds as long as the
    // constructor adds elements of other kinds only, as a dialog does with its start branch;
    // adding one of the same kind would take this id.
    const int32_t id = AllocateID<T>(resource);
    // Built before it is stored: a new dialog makes its start branch.
    T *element = new T(resource.mResourceName);
    DialogKind<T>::Elements(resource)[id] = element;
    if (out)
        *out = element;
    return id;
}

// Gives 0 when the id is unknown or has no element. The clone goes into the map only; naming it in
// an order list or a parent is left to the caller. Its id is allocated in Store, after the copy
// constructor has added whatever it needs.
template <class T> int32_t CloneRes(DialogResource &resource, int32_t id, Ptr<T> *out) {
    auto &elements = DialogKind<T>::Elements(resource);
    const auto it = elements.find(id);
    if (it == elements.end() || !it->second)
        return 0;
    // The copy clones the children through the resource before it is stored.
    T *copy = new T(*static_cast<T *>(it->second));
    return Store(resource, copy, out);
}

// Searches the whole map by address, so the cost grows with the number of elements. A null or
// foreign element gives 0.
template <class T> int32_t ToIDIn(DialogResource &resource, const T *element) {
    if (!element)
        return 0;
    for (const auto &[id, stored] : DialogKind<T>::Elements(resource))
        if (stored == element)
            return id;
    return 0;
}

template <class T> void RemoveBasic(DialogResource &resource, int32_t id) {
    auto &elements = DialogKind<T>::Elements(resource);
    const auto it = elements.find(id);
    if (it == elements.end())
        return;
    T *element = it->second;
    // Erased before RemoveChildren, so the usage checks behind RemoveChildBranch and its siblings
    // no longer count this parent. If it were still stored, its own references would make its
    // children look used.
    elements.erase(it);
    if (!element)
        return;
    element->RemoveChildren();
    delete element;
}

// Deletes without RemoveChildren: CleanUpAll empties every map in turn, so following the
// references would be wasted work.
template <class T> void CleanUp(DialogResource &resource) {
    auto &elements = DialogKind<T>::Elements(resource);
    for (auto &[id, element] : elements)
        delete static_cast<T *>(element);
    elements.clear();
}

// Follows the order list, not the map, so an unlisted element is not found and the first of two
// equal names wins. Case is ignored.
template <class T> Ptr<T> FindByName(DialogResource &resource, const DArray<int32_t> &list, const String &name) {
    auto &elements = DialogKind<T>::Elements(resource);
    for (int32_t i = 0; i < list.mSize; ++i) {
        const auto it = elements.find(list.mpStorage[i]);
        if (it != elements.end() && it->second && String::IsEqualNoCase(it->second->mName, name))
            return it->second;
    }
    return nullptr;
}

// Null stands both for an index out of range and for a listed id without an element, so callers
// have to test the result even inside a loop over the list.
template <class T> Ptr<T> ElementAt(DialogResource &resource, const DArray<int32_t> &list, int32_t index) {
    if (index < 0 || index >= list.mSize)
        return nullptr;
    auto &elements = DialogKind<T>::Elements(resource);
    const auto it = elements.find(list.mpStorage[index]);
    return it == elements.end() ? nullptr : it->second;
}

// Entries without an element are left out, so positions here need not match positions in the id
// list.
template <class T> DCArray<Ptr<T>> ListedElements(DialogResource &resource, const DArray<int32_t> &list) {
    DCArray<Ptr<T>> elements;
    for (int32_t i = 0; i < list.mSize; ++i)
        if (Ptr<T> element = ElementAt<T>(resource, list, i))
            elements.Push_Back(element);
    return elements;
}

template <class T> bool Shift(DialogResource &resource, DArray<int32_t> &list, const T *element,
                              DialogBase::ShiftDir dir) {
    const int32_t id = ToIDIn(resource, element);
    if (id == 0)
        return false;
    // Moves the first entry with this id by one place: index 2 shifted down trades with 3, shifted
    // up with 1. At the ends the neighbor index is -1 or the list size, and the answer is whatever
    // Swap returns for it.
    for (int32_t i = 0; i < list.mSize; ++i)
        if (list.mpStorage[i] == id)
            return list.Swap(i, dir == DialogBase::eShift_Down ? i + 1 : i - 1);
    return false;
}

// Keeps repeats, since CountOccurrencesOfID counts them; FindLangDBIDs filters them out
// afterwards.
template <class T> void GatherLangDBIDs(DialogResource &resource, DArray<int32_t> &gathered) {
    for (auto &[id, element] : DialogKind<T>::Elements(resource))
        if (element)
            element->GetLangDBIDs(gathered);
}

template <class T> void FindLangDBIDs(DialogResource &resource, DArray<int32_t> &ids) {
    DArray<int32_t> gathered;
    GatherLangDBIDs<T>(resource, gathered);
    // Adds only what the list lacks: gathering 5, 5, 8 onto a list holding 8 leaves 8, 5. Entries
    // the caller already had stay in front.
    for (int32_t i = 0; i < gathered.mSize; ++i)
        if (!ListHasID(ids, gathered.mpStorage[i]))
            ids.Append() = gathered.mpStorage[i];
}

template <class T> int32_t CountOccurrencesOfID(DialogResource &resource, int32_t id) {
    DArray<int32_t> gathered;
    GatherLangDBIDs<T>(resource, gathered);
    int32_t count = 0;
    // Each match adds 1, so 5, 8, 5 gives 2 for id 5.
    for (int32_t i = 0; i < gathered.mSize; ++i)
        count += gathered.mpStorage[i] == id;
    return count;
}

// The children that no parent names, in id order.
template <class Child, class Parent, class Refers>
void CollectUnused(DialogResource &resource, DArray<int32_t> &unused, Refers refers) {
    // Only collects and leaves the removing to the caller, because erasing elements would disturb
    // the maps walked here. Each child is tried against the parents until one names it, so the
    // worst case is children times parents.
    unused.mSize = 0;
    auto &parents = DialogKind<Parent>::Elements(resource);
    for (const auto &[id, child] : DialogKind<Child>::Elements(resource)) {
        bool used = false;
        for (const auto &[parentId, parent] : parents)
            if (parent && refers(*parent, id)) {
                used = true;
                break;
            }
        if (!used)
            unused.Append() = id;
    }
}

template <class T> void WriteElems(DialogResource &resource, MetaStream &stream) {
    auto &elements = DialogKind<T>::Elements(resource);
    DArray<int32_t> ids;
    DArray<T *> objects;
    // All ids go out before the first element, both in map order. Elements 3 and 7 are written as
    // 3, 7, element 3, element 7, and ReadDialogElems pairs them again by position alone.
    for (auto &[id, element] : elements) {
        ids.Append() = id;
        objects.Append() = element;
    }
    for (int32_t i = 0; i < ids.mSize; ++i)
        stream.serialize_number(ids.mpStorage[i]);
    for (int32_t i = 0; i < objects.mSize; ++i) {
        DialogBase *element = objects.mpStorage[i];
        PerformMetaOperation(element->GetMetaClassObjPointer(), element->GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    }
}

// Reads count ids and count elements of the kind; an element whose id repeats an earlier one
// replaces it, and the replaced one is freed.
template <class T> void ReadDialogElems(DialogResource &resource, MetaStream &stream, int32_t count,
                                        const String &name, const char *what) {
    if (count <= 0)
        return;
    // Every element takes at least its id and the size of its base part's block.
    if (!stream.CheckCount(count, 8, what))
        return;
    DArray<int32_t> ids;
    ids.Reserve(count);
    // Stops at the first failure, so the list may be shorter than the count; the element loop
    // therefore runs by the size of the list.
    for (int32_t i = 0; i < count && !stream.HasFailed(); ++i)
        stream.serialize_number(ids.Append());
    MetaClassDescription *description = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    auto &elements = DialogKind<T>::Elements(resource);
    for (int32_t i = 0; i < ids.mSize && !stream.HasFailed(); ++i) {
        // The default constructor is given no resource name, so the name of the resource being
        // read is set by hand.
        T *element = new T();
        element->mResourceName = name;
        PerformMetaOperation(element, description, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
        // An existing entry is left alone by try_emplace and reported through the flag; only then
        // is the old element deleted and the new one put in its place.
        auto [it, inserted] = elements.try_emplace(ids.mpStorage[i], element);
        if (!inserted) {
            delete static_cast<T *>(it->second);
            it->second = element;
        }
    }
}

template <class T> void UpdateRuleNames(DialogResource &resource) {
    for (auto &[id, element] : DialogKind<T>::Elements(resource))
        if (element)
            element->UpdateRuleName();
}

} // namespace

DialogResource::DialogResource() = default;

DialogResource::~DialogResource() {
    CleanUpAll();
}

// Empties the maps only. The order lists and id counters keep their values, which is why Read
// resets the lists itself after a failure.
void DialogResource::CleanUpAll() {
    CleanUp<DialogDialog>(*this);
    CleanUp<DialogBranch>(*this);
    CleanUp<DialogItem>(*this);
    CleanUp<DialogExchange>(*this);
    CleanUp<DialogLine>(*this);
    CleanUp<DialogText>(*this);
}

// ---- Lookup ----

Ptr<DialogDialog> DialogResource::FindDialog(const String &name) {
    return FindByName<DialogDialog>(*this, mDialogs, name);
}

Ptr<DialogItem> DialogResource::FindSoloItem(const String &name) {
    return FindByName<DialogItem>(*this, mSoloItems, name);
}

Ptr<DialogText> DialogResource::FindText(const String &name) {
    return FindByName<DialogText>(*this, mTexts, name);
}

Ptr<DialogDialog> DialogResource::GetDialogAt(int32_t index) {
    return ElementAt<DialogDialog>(*this, mDialogs, index);
}

Ptr<DialogItem> DialogResource::GetSoloItemAt(int32_t index) {
    return ElementAt<DialogItem>(*this, mSoloItems, index);
}

Ptr<DialogText> DialogResource::GetTextAt(int32_t index) {
    return ElementAt<DialogText>(*this, mTexts, index);
}

// These give 0 for a null element or one this resource does not hold, and the callers treat that
// as nothing to do.
int32_t DialogResource::ToID(const DialogDialog *element) { return ToIDIn(*this, element); }
int32_t DialogResource::ToID(const DialogBranch *element) { return ToIDIn(*this, element); }
int32_t DialogResource::ToID(const DialogItem *element) { return ToIDIn(*this, element); }
int32_t DialogResource::ToID(const DialogExchange *element) { return ToIDIn(*this, element); }
int32_t DialogResource::ToID(const DialogLine *element) { return ToIDIn(*this, element); }
int32_t DialogResource::ToID(const DialogText *element) { return ToIDIn(*this, element); }

// ---- Creation ----

int32_t DialogResource::AddRes(Ptr<DialogDialog> *element) { return AddNew(*this, element); }
int32_t DialogResource::AddRes(Ptr<DialogBranch> *element) { return AddNew(*this, element); }
int32_t DialogResource::AddRes(Ptr<DialogItem> *element) { return AddNew(*this, element); }
int32_t DialogResource::AddRes(Ptr<DialogExchange> *element) { return AddNew(*this, element); }
int32_t DialogResource::AddRes(Ptr<DialogLine> *element) { return AddNew(*this, element); }

// Here the element is built before its id is chosen, unlike in AddNew, and gets its name straight
// from the constructor.
int32_t DialogResource::AddRes(Ptr<DialogItem> *element, const String &name) {
    return Store(*this, new DialogItem(mResourceName, name), element);
}

int32_t DialogResource::AddRes(Ptr<DialogText> *element, const String &name) {
    return Store(*this, new DialogText(mResourceName, name), element);
}

Ptr<DialogDialog> DialogResource::NewDialog() {
    String name;
    // The name is chosen while the new dialog is not yet listed, so its own name cannot get in the
    // way. Only listed dialogs are considered.
    DialogUtils::FindUnusedName(ListedElements<DialogDialog>(*this, mDialogs), String("dialog "), name);
    Ptr<DialogDialog> dialog;
    // Since C++17 the right side of an assignment is evaluated first, so the list grows only after
    // the dialog exists and has its id.
    mDialogs.Append() = AddRes(&dialog);
    dialog->mName = name;
    return dialog;
}

Ptr<DialogItem> DialogResource::NewSoloItem() {
    String name;
    DialogUtils::FindUnusedName(ListedElements<DialogItem>(*this, mSoloItems), String("item "), name);
    Ptr<DialogItem> item;
    // The item is created with its name already set, whereas NewDialog has to assign the name
    // afterwards.
    mSoloItems.Append() = AddRes(&item, name);
    return item;
}

Ptr<DialogText> DialogResource::NewText() {
    String name;
    DialogUtils::FindUnusedName(ListedElements<DialogText>(*this, mTexts), String("text "), name);
    Ptr<DialogText> text;
    mTexts.Append() = AddRes(&text, name);
    return text;
}

// Steps first and then returns the new value: 4 becomes 5 and 5 is given. No map is consulted as
// for elements, so ids start to repeat once the counter has wrapped.
int32_t DialogResource::GetNextChoreID() {
    miNextChoreID = NextID(miNextChoreID);
    return miNextChoreID;
}

// ---- Cloning ----

int32_t DialogResource::CloneResDialog(int32_t id, Ptr<DialogDialog> *clone) { return CloneRes(*this, id, clone); }
int32_t DialogResource::CloneResBranch(int32_t id, Ptr<DialogBranch> *clone) { return CloneRes(*this, id, clone); }
int32_t DialogResource::CloneResItem(int32_t id, Ptr<DialogItem> *clone) { return CloneRes(*this, id, clone); }
int32_t DialogResource::CloneResExchange(int32_t id, Ptr<DialogExchange> *clone) {
    return CloneRes(*this, id, clone);
}
int32_t DialogResource::CloneResLine(int32_t id, Ptr<DialogLine> *clone) { return CloneRes(*this, id, clone); }

void DialogResource::CloneDialog(Ptr<DialogDialog> dialog) {
    const int32_t id = ToID(dialog.get());
    if (id == 0)
        return;
    // The clone is added at the end of the order list, and no new name is chosen for it here.
    const int32_t clone = CloneResDialog(id, nullptr);
    if (clone != 0)
        mDialogs.Append() = clone;
}

void DialogResource::CloneSoloItem(Ptr<DialogItem> item) {
    if (!item)
        return;
    String name = item->mName;
    // Tries numbers on the original name until one is free among the solo items: with "door" and
    // "door1" listed, the result is "door2". This happens before cloning, so the clone is not
    // among the names tested.
    for (int32_t n = 1; FindSoloItem(name); ++n)
        name = item->mName + String(n);
    const int32_t id = ToID(item.get());
    if (id == 0)
        return;
    Ptr<DialogItem> clone;
    // Zero means nothing was cloned; returning here keeps an id without an element out of the solo
    // list.
    if (CloneResItem(id, &clone) == 0)
        return;
    mSoloItems.Append() = ToID(clone.get());
    clone->mName = name;
}

// ---- Removal ----

void DialogResource::RemoveResDialog(int32_t id) {
    // The map entry and the list entry must go together, or the order list would keep an id that
    // no longer resolves.
    RemoveBasic<DialogDialog>(*this, id);
    RemoveFromList(mDialogs, id);
}

// Dialogs that name this branch are not changed and keep its id. RemoveChildBranch is the call
// that first checks for such users.
void DialogResource::RemoveResBranch(int32_t id) {
    RemoveBasic<DialogBranch>(*this, id);
}

// Also serves items that belong to branches; for those the solo list holds no such id and stays as
// it is. Branch lists that name the item are left unchanged.
void DialogResource::RemoveResItem(int32_t id) {
    RemoveBasic<DialogItem>(*this, id);
    RemoveFromList(mSoloItems, id);
}

void DialogResource::RemoveResExchange(int32_t id) {
    RemoveBasic<DialogExchange>(*this, id);
}

void DialogResource::RemoveResLine(int32_t id) {
    RemoveBasic<DialogLine>(*this, id);
}

void DialogResource::RemoveResText(int32_t id) {
    RemoveBasic<DialogText>(*this, id);
    RemoveFromList(mTexts, id);
}

// Removes the first listed dialog of that name; a second one with the same name stays. An unknown
// name does nothing.
void DialogResource::RemoveDialog(const String &name) {
    if (Ptr<DialogDialog> dialog = FindDialog(name))
        RemoveResDialog(ToID(dialog.get()));
}

void DialogResource::RemoveSoloItem(const String &name) {
    if (Ptr<DialogItem> item = FindSoloItem(name))
        RemoveResItem(ToID(item.get()));
}

void DialogResource::RemoveText(const String &name) {
    if (Ptr<DialogText> text = FindText(name))
        RemoveResText(ToID(text.get()));
}

// Looks at every stored dialog, listed or not, so a dialog missing from mDialogs still keeps its
// branches in use.
bool DialogResource::IsBranchUsed(int32_t id) const {
    for (const auto &[parentId, dialog] : mDialogMap)
        if (dialog && dialog->HasBranch(id))
            return true;
    return false;
}

bool DialogResource::IsItemUsed(int32_t id) const {
    // An item can be held in two ways: by the solo list, which needs no parent, or by a branch.
    if (ListHasID(mSoloItems, id))
        return true;
    for (const auto &[parentId, branch] : mBranchMap)
        if (branch && branch->HasItem(id))
            return true;
    return false;
}

bool DialogResource::IsExchangeUsed(int32_t id) const {
    for (const auto &[parentId, item] : mItemMap)
        if (item && item->HasExchange(id))
            return true;
    return false;
}

bool DialogResource::IsLineUsed(int32_t id) const {
    for (const auto &[parentId, exchange] : mExchangeMap)
        if (exchange && exchange->HasLine(id))
            return true;
    return false;
}

// Lets parents share a child. A branch named by two dialogs survives the removal of the first and
// goes with the second, provided the parent being removed has already left the map or dropped its
// reference.
void DialogResource::RemoveChildBranch(int32_t id) {
    if (!IsBranchUsed(id))
        RemoveResBranch(id);
}

void DialogResource::RemoveChildItem(int32_t id) {
    if (!IsItemUsed(id))
        RemoveResItem(id);
}

void DialogResource::RemoveChildExchange(int32_t id) {
    if (!IsExchangeUsed(id))
        RemoveResExchange(id);
}

void DialogResource::RemoveChildLine(int32_t id) {
    if (!IsLineUsed(id))
        RemoveResLine(id);
}

// Works from the top level down, because removing a parent can leave its children unused. Each
// later kind is tested against the parents that remain, so one run is enough to clear a whole
// abandoned chain from dialog to line.
void DialogResource::RemoveUnreferencedElems() {
    DArray<int32_t> unused;
    // The ids are collected first and removed in a second loop, since RemoveResDialog erases from
    // the map walked here.
    for (const auto &[id, dialog] : mDialogMap)
        if (!ListHasID(mDialogs, id))
            unused.Append() = id;
    for (int32_t i = 0; i < unused.mSize; ++i) {
        // Looked up again because an earlier removal in this loop may have taken further elements
        // with it.
        const auto it = mDialogMap.find(unused.mpStorage[i]);
        if (it == mDialogMap.end())
            continue;
        // The name is printed before the removal, which deletes the element that holds it.
        if (ConsoleBase *console = ConsoleFor())
            *console << "Removing unreferenced dialog " << (it->second ? it->second->mName : String())
                     << " from resource " << mResourceName << "\n";
        RemoveResDialog(unused.mpStorage[i]);
    }

    CollectUnused<DialogBranch, DialogDialog>(*this, unused,
                                              [](DialogDialog &dialog, int32_t id) { return dialog.HasBranch(id); });
    for (int32_t i = 0; i < unused.mSize; ++i) {
        const auto it = mBranchMap.find(unused.mpStorage[i]);
        if (it == mBranchMap.end())
            continue;
        if (ConsoleBase *console = ConsoleFor())
            *console << "Removing unreferenced dialog branch " << (it->second ? it->second->mName : String())
                     << " from resource " << mResourceName << "\n";
        RemoveResBranch(unused.mpStorage[i]);
    }

    CollectUnused<DialogItem, DialogBranch>(*this, unused,
                                            [](DialogBranch &branch, int32_t id) { return branch.HasItem(id); });
    for (int32_t i = 0; i < unused.mSize; ++i) {
        const int32_t id = unused.mpStorage[i];
        const auto it = mItemMap.find(id);
        // CollectUnused asked only the branches, so a solo item that no branch names turns up as
        // unused; the solo list check spares it.
        if (it == mItemMap.end() || ListHasID(mSoloItems, id))
            continue;
        if (ConsoleBase *console = ConsoleFor())
            *console << "Removing unreferenced dialog item " << (it->second ? it->second->mName : String())
                     << " from resource " << mResourceName << "\n";
        RemoveResItem(id);
    }

    CollectUnused<DialogExchange, DialogItem>(*this, unused,
                                              [](DialogItem &item, int32_t id) { return item.HasExchange(id); });
    for (int32_t i = 0; i < unused.mSize; ++i) {
        // Exchanges are reported without a name, so checking that the id is still present is
        // enough.
        if (!mExchangeMap.count(unused.mpStorage[i]))
            continue;
        if (ConsoleBase *console = ConsoleFor())
            *console << "Removing unreferenced dialog exchange from resource " << mResourceName << "\n";
        RemoveResExchange(unused.mpStorage[i]);
    }

    CollectUnused<DialogLine, DialogExchange>(*this, unused,
                                              [](DialogExchange &exchange, int32_t id) { return exchange.HasLine(id); });
    for (int32_t i = 0; i < unused.mSize; ++i) {
        const auto it = mLineMap.find(unused.mpStorage[i]);
        if (it == mLineMap.end())
            continue;
        // The message shows the line's words from the language database, so the text is fetched
        // while the line still exists.
        const String text = it->second ? it->second->mLangResProxy.GetText() : String();
        if (ConsoleBase *console = ConsoleFor())
            *console << "Removing unreferenced dialog line " << text << " from resource " << mResourceName << "\n";
        RemoveResLine(unused.mpStorage[i]);
    }

    // Texts have no parents; like dialogs, they count as referenced only through their order list.
    // The same id list is emptied and used again.
    unused.mSize = 0;
    for (const auto &[id, text] : mTextMap)
        if (!ListHasID(mTexts, id))
            unused.Append() = id;
    for (int32_t i = 0; i < unused.mSize; ++i) {
        const auto it = mTextMap.find(unused.mpStorage[i]);
        if (it == mTextMap.end())
            continue;
        if (ConsoleBase *console = ConsoleFor())
            *console << "Removing unreferenced text " << (it->second ? it->second->mName : String())
                     << " from resource " << mResourceName << "\n";
        RemoveResText(unused.mpStorage[i]);
    }
}

// ---- Order ----

bool DialogResource::ShiftDialog(Ptr<DialogDialog> *dialog, DialogBase::ShiftDir dir) {
    // False covers a null argument, an element not held here, an id missing from the list and a
    // swap that Swap refuses.
    return dialog && Shift<DialogDialog>(*this, mDialogs, dialog->get(), dir);
}

bool DialogResource::ShiftSoloItem(Ptr<DialogItem> *item, DialogBase::ShiftDir dir) {
    return item && Shift<DialogItem>(*this, mSoloItems, item->get(), dir);
}

bool DialogResource::ShiftText(Ptr<DialogText> *text, DialogBase::ShiftDir dir) {
    return text && Shift<DialogText>(*this, mTexts, text->get(), dir);
}

// ---- Language-database ids ----

void DialogResource::FindAllLangDBIDs(DArray<int32_t> &ids) {
    // The six kinds add to the same list and skip ids already in it, so an id used by several
    // kinds appears once.
    FindLangDBIDs<DialogDialog>(*this, ids);
    FindLangDBIDs<DialogBranch>(*this, ids);
    FindLangDBIDs<DialogItem>(*this, ids);
    FindLangDBIDs<DialogExchange>(*this, ids);
    FindLangDBIDs<DialogLine>(*this, ids);
    FindLangDBIDs<DialogText>(*this, ids);
}

// Goes through the file names known to the file system, picks those with the dialog extension in
// any case, and merges their ids into one list. A file that yields no resource object is skipped,
// and without a file system the list stays as it was.
void DialogResource::FindLangDBIDsInAllResources(DArray<int32_t> &ids) {
    FileSysBase *files = gpFileSys;
    if (!files)
        return;
    Set<String> names;
    files->GetFileNames(names);
    const String extension(MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription()->mpExt);
    for (const String &name : names) {
        if (!String::IsEqualNoCase(String::GetExtension(name), extension))
            continue;
        Handle<DialogResource> resource(String::GetFileName(name));
        if (DialogResource *loaded = resource.GetObject())
            loaded->FindAllLangDBIDs(ids);
    }
}

// Adds up the hits over all kinds. An element that reports the id twice counts twice, and so does
// an id reported by two different kinds.
int32_t DialogResource::CountAllOccurrencesOfID(int32_t id) {
    return CountOccurrencesOfID<DialogDialog>(*this, id) + CountOccurrencesOfID<DialogBranch>(*this, id) +
           CountOccurrencesOfID<DialogItem>(*this, id) + CountOccurrencesOfID<DialogExchange>(*this, id) +
           CountOccurrencesOfID<DialogLine>(*this, id) + CountOccurrencesOfID<DialogText>(*this, id);
}

// Counts only ids that are already keys and adds to their values: an entry at 3 with 2 occurrences
// here becomes 5. One map can thus be passed from resource to resource to build a total.
void DialogResource::AddLangDBIDCounts(Map<int32_t, int32_t> &counts) {
    for (auto &[id, count] : counts)
        count += CountAllOccurrencesOfID(id);
}

// ---- Style guides ----

void DialogResource::UpdateAllStyleOverrides() {
    // Dialogs and solo items are the top of the element tree, so each starts with empty overrides.
    // Only listed ones are visited.
    for (int32_t i = 0; i < mDialogs.mSize; ++i)
        if (Ptr<DialogDialog> dialog = GetDialogAt(i))
            dialog->UpdateStyleOverrides(DialogBase::StyleOverrides());
    for (int32_t i = 0; i < mSoloItems.mSize; ++i)
        if (Ptr<DialogItem> item = GetSoloItemAt(i))
            item->UpdateStyleOverrides(DialogBase::StyleOverrides());
}

void DialogResource::RefreshAllStyleGuides(bool flag) {
    // The overrides are brought up to date for the whole resource before the first guide is
    // refreshed.
    UpdateAllStyleOverrides();
    for (int32_t i = 0; i < mDialogs.mSize; ++i)
        if (Ptr<DialogDialog> dialog = GetDialogAt(i))
            dialog->RefreshStyleGuides(flag, false);
    for (int32_t i = 0; i < mSoloItems.mSize; ++i)
        if (Ptr<DialogItem> item = GetSoloItemAt(i))
            item->RefreshStyleGuides(flag, false);
}

// ---- Listing ----

namespace {

// Shared by ListAllLines, which resets it, and ListItemLines, which advances it. Calling
// ListItemLines by itself continues from the last number used, and two listings must not run at
// the same time.
int32_t gListingLineNumber = 10;

} // namespace

void DialogResource::ListAllLines(DCArray<String> &rows) {
    // Rows are numbered 10, 20, 30 and so on, shown as 000010, 000020, 000030.
    gListingLineNumber = 10;
    for (int32_t d = 0; d < mDialogs.mSize; ++d) {
        Ptr<DialogDialog> dialog = GetDialogAt(d);
        if (!dialog)
            continue;
        for (int32_t b = 0; b < dialog->mBranches.mSize; ++b) {
            Ptr<DialogBranch> branch = dialog->GetBranch(b);
            if (!branch)
                continue;
            // Enter items come first, then the main items, then the exit items. An item reached by
            // two paths is listed again under new row numbers.
            for (DArray<int32_t> *list : {&branch->mEnterItems, &branch->mItems, &branch->mExitItems})
                for (int32_t i = 0; i < list->mSize; ++i)
                    ListItemLines(rows, branch->GetItemInList(*list, i));
        }
    }
    for (int32_t i = 0; i < mSoloItems.mSize; ++i)
        ListItemLines(rows, GetSoloItemAt(i));
}

void DialogResource::ListItemLines(DCArray<String> &rows, Ptr<DialogItem> item) {
    if (!item)
        return;
    for (int32_t e = 0; e < item->mExchanges.mSize; ++e) {
        Ptr<DialogExchange> exchange = item->GetExchange(e);
        if (!exchange)
            continue;
        // Only a line that is found uses up a row number, so missing lines leave no gap in the
        // numbering.
        for (int32_t l = 0; l < exchange->mLines.mSize; ++l)
            if (Ptr<DialogLine> line = exchange->GetLine(l)) {
                String row;
                line->GetListingRow(row, gListingLineNumber, 6);
                rows.Push_Back(row);
                gListingLineNumber += 10;
            }
    }
}

// ---- Module prototype ----

void DialogResource::CreateModuleProperties() {
    FileSysBase *files = gpFileSys;
    const String name("module_dialog.prop");
    // The access mode is changed before the file is opened for writing and changed again at the
    // end, even if opening failed.
    if (files)
        files->SetFileAccess(name, 1);
    MetaStream stream;
    // Without a file system the home part is empty, so the path becomes relative to the working
    // directory.
    const String home = files ? files->GetHomeDirectory() : String();
    if (stream.Open(home + "Properties\\Modules\\" + name, MetaStream::eMode_Write)) {
        PropertySet set;
        // An empty handle and the name "default" give both keys a value of the right type from the
        // start.
        set.SetKeyValue("Dialog Resource", Handle<DialogResource>());
        set.SetKeyValue("Dialog Name", String("default"));
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        stream.Close();
    }
    if (files)
        files->SetFileAccess(name, 2);
}

// ---- Files ----

MetaClassDescription *DialogResource::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogResource>([](MetaClassDescription &description) {
        description.mpExt = "dlg";
        description.mpDescription = "Dialog File";
        static MetaOperationDescription editor, serialize;
        MetaHelpers::InstallOperation(description, editor, MetaOp_OpenEditorID, &NoEditor);
        // The class has its own serialize operation because the members described below are only
        // the counters and order lists. The element maps are not among them and are handled by
        // Write and Read.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &DialogResource::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<int32_t> dialog, branch, item, exchange, line, text, chore;
        static MetaHelpers::MemberStorage<DArray<int32_t>> dialogs, soloItems, texts;
        using R = DialogResource;
        MetaHelpers::AddMember(description, dialog, "miNextDialogID", MetaHelpers::MemberOffset<R>(&R::miNextDialogID));
        MetaHelpers::AddMember(description, branch, "miNextBranchID", MetaHelpers::MemberOffset<R>(&R::miNextBranchID));
        MetaHelpers::AddMember(description, item, "miNextItemID", MetaHelpers::MemberOffset<R>(&R::miNextItemID));
        MetaHelpers::AddMember(description, exchange, "miNextExchangeID",
                               MetaHelpers::MemberOffset<R>(&R::miNextExchangeID));
        MetaHelpers::AddMember(description, line, "miNextLineID", MetaHelpers::MemberOffset<R>(&R::miNextLineID));
        MetaHelpers::AddMember(description, text, "miNextTextID", MetaHelpers::MemberOffset<R>(&R::miNextTextID));
        MetaHelpers::AddMember(description, chore, "miNextChoreID", MetaHelpers::MemberOffset<R>(&R::miNextChoreID));
        MetaHelpers::AddMember(description, dialogs, "mDialogs", MetaHelpers::MemberOffset<R>(&R::mDialogs));
        MetaHelpers::AddMember(description, soloItems, "mSoloItems", MetaHelpers::MemberOffset<R>(&R::mSoloItems));
        MetaHelpers::AddMember(description, texts, "mTexts", MetaHelpers::MemberOffset<R>(&R::mTexts));
    });
}

void DialogResource::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                             const MetaMemberDescription *pMember, void *pArgs) {
    auto *resource = static_cast<DialogResource *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!resource || !stream)
        return;
    if (stream->mMode == MetaStream::eMode_Write) {
        // Saving changes the resource in memory: unreferenced elements are removed and the
        // resource name is taken from the stream. The removal must come first, so that the lists
        // and element counts written afterwards agree.
        resource->RemoveUnreferencedElems();
        resource->mResourceName = String::GetFileName(stream->mName);
        Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
        resource->Write(*stream);
        return;
    }
    resource->mResourceName = String::GetFileName(stream->mName);
    // Counters and order lists are read before the elements, in the order they were written. Read
    // depends on that, because its cleanup compares the elements with those lists.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    resource->Read(*stream);
}

void DialogResource::Write(MetaStream &stream) {
    // The six counts stand together ahead of the elements. Their order must match both the writes
    // below and the indexes used in Read; changing one side alone would read elements as the wrong
    // kind.
    int32_t counts[6] = {static_cast<int32_t>(mDialogMap.size()),   static_cast<int32_t>(mBranchMap.size()),
                         static_cast<int32_t>(mItemMap.size()),     static_cast<int32_t>(mExchangeMap.size()),
                         static_cast<int32_t>(mLineMap.size()),     static_cast<int32_t>(mTextMap.size())};
    for (int32_t &count : counts)
        stream.serialize_number(count);
    // Lines are written with an empty rule.
    for (auto &[id, line] : mLineMap)
        if (line)
            line->mRule.ClearProperties();
    WriteElems<DialogDialog>(*this, stream);
    WriteElems<DialogBranch>(*this, stream);
    WriteElems<DialogItem>(*this, stream);
    WriteElems<DialogExchange>(*this, stream);
    WriteElems<DialogLine>(*this, stream);
    WriteElems<DialogText>(*this, stream);
}

void DialogResource::Read(MetaStream &stream) {
    // Zeroed, so a count the stream fails to fill makes ReadDialogElems return without reading.
    int32_t counts[6] = {};
    for (int32_t &count : counts)
        stream.serialize_number(count);
    ReadDialogElems<DialogDialog>(*this, stream, counts[0], mResourceName, "dialogs");
    ReadDialogElems<DialogBranch>(*this, stream, counts[1], mResourceName, "dialog branches");
    ReadDialogElems<DialogItem>(*this, stream, counts[2], mResourceName, "dialog items");
    ReadDialogElems<DialogExchange>(*this, stream, counts[3], mResourceName, "dialog exchanges");
    ReadDialogElems<DialogLine>(*this, stream, counts[4], mResourceName, "dialog lines");
    ReadDialogElems<DialogText>(*this, stream, counts[5], mResourceName, "dialog texts");
    if (stream.HasFailed()) {
        // Nothing half-read stays.
        CleanUpAll();
        // The lists were filled before the elements were read, so they are emptied as well;
        // otherwise they would name ids that no longer exist.
        mDialogs.mSize = 0;
        mSoloItems.mSize = 0;
        mTexts.mSize = 0;
        return;
    }
    // Elements that nothing refers to are dropped right after loading, so the rule names below are
    // updated only for those that stay.
    RemoveUnreferencedElems();
    UpdateRuleNames<DialogDialog>(*this);
    UpdateRuleNames<DialogBranch>(*this);
    UpdateRuleNames<DialogItem>(*this);
    UpdateRuleNames<DialogExchange>(*this);
    UpdateRuleNames<DialogLine>(*this);
    UpdateRuleNames<DialogText>(*this);
}
