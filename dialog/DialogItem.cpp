/*
 * Holds the data of an item and edits its ordered list of exchanges. The list stores only ids; the
 * exchanges themselves live in the dialog resource, so lookups, additions and clones go through
 * GetDialogResource and yield nothing when it is missing. Removing an exchange takes its id off
 * the list and then tells the resource to drop the object. Which exchange plays next is not kept
 * here but in the runtime state that DialogItemInstance handles.
 */
#include "dialog/DialogItem.h"

#include "dialog/DialogExchange.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"

namespace {

const char kItemDefaultProps[] = "Default_Dialog_Item.prop";

// A name such as "item 3": "item " followed by a digit from 1 to 8, in any case.
bool IsNumberedName(const String &name) {
    String lower = name;
    String::ToLower(lower);
    // The match may sit anywhere in the name, but only the first one is tested. "Old Item 3b" has
    // it at 4 and the digit at 9, so it counts; "item 9" does not, and "item " is too short
    // because 0 + 5 reaches its size.
    const size_t at = lower.find("item ");
    if (at == String::npos || at + 5 >= lower.size())
        return false;
    const char digit = lower[at + 5];
    return digit >= '1' && digit <= '8';
}

} // namespace

DialogItem::DialogItem() : DialogItem(String(), String()) {}

DialogItem::DialogItem(const String &resourceName) : DialogItem(resourceName, String()) {}

DialogItem::DialogItem(const String &resourceName, const String &name) : DialogBase(resourceName), mName(name) {
    mDialogElemType = DialogUtils::eElem_Item;
    InitRule();
}

// The base gets the resource name first, since CopyFrom clones the exchanges into the resource
// this item belongs to.
DialogItem::DialogItem(const DialogItem &other) : DialogBase(other.mResourceName) {
    mbSpoken = false;
    CopyFrom(other);
}

DialogItem &DialogItem::operator=(const DialogItem &other) {
    CopyFrom(other);
    return *this;
}

// The check for self-copy must come first, because RemoveChildren would otherwise empty the very
// list that is to be cloned. Without a resource the plain fields are still copied, but the list
// stays empty.
void DialogItem::CopyFrom(const DialogItem &other) {
    if (this == &other)
        return;
    RemoveChildren();
    CopyBase(other);
    mName = other.mName;
    mPlaybackMode = other.mPlaybackMode;
    mExitTrigger = other.mExitTrigger;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mBranchLink = other.mBranchLink;
    mbSpoken = other.mbSpoken;
    mbResetCurExchangeOnBranchReEntry = other.mbResetCurExchangeOnBranchReEntry;
    mbFallbackModeOn = other.mbFallbackModeOn;
    mFallbackInput = other.mFallbackInput;
    mDispTextProxy = other.mDispTextProxy;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return;
    for (int32_t i = 0; i < other.mExchanges.mSize; ++i) {
        const int32_t id = resource->CloneResExchange(other.mExchanges.mpStorage[i], nullptr);
        // An id of 0 means no clone was made and is skipped, so the copy can hold fewer exchanges:
        // from 5, 6, 7 with 6 failing it gets two.
        if (id != 0)
            mExchanges.Append() = id;
    }
}

// Gives null for an index out of range, a missing resource or an id the resource does not know, so
// callers must test the result.
Ptr<DialogExchange> DialogItem::GetExchange(int32_t index) {
    if (index < 0 || index >= mExchanges.mSize)
        return nullptr;
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    const auto it = resource->mExchangeMap.find(mExchanges.mpStorage[index]);
    return it == resource->mExchangeMap.end() ? nullptr : it->second;
}

// Compares objects, not content, and resolves each id on the way. A null exchange matches nothing
// and gives -1, even if some id in the list cannot be resolved.
int32_t DialogItem::FindExchangeIndex(Ptr<DialogExchange> exchange) {
    for (int32_t i = 0; i < mExchanges.mSize; ++i)
        if (exchange && GetExchange(i) == exchange)
            return i;
    return -1;
}

bool DialogItem::HasExchange(int32_t id) const {
    for (int32_t i = 0; i < mExchanges.mSize; ++i)
        if (mExchanges.mpStorage[i] == id)
            return true;
    return false;
}

Ptr<DialogExchange> DialogItem::AddExchange() {
    Handle<DialogResource> handle = GetDialogResource();
    DialogResource *resource = handle.GetObject();
    if (!resource)
        return nullptr;
    Ptr<DialogExchange> exchange;
    // AddRes does two things: it fills in the pointer and returns the id that goes on the list.
    mExchanges.Append() = resource->AddRes(&exchange);
    return exchange;
}

void DialogItem::AddExchangeCopy(Ptr<DialogExchange> source) {
    if (!source)
        return;
    if (Ptr<DialogExchange> exchange = AddExchange())
        *exchange = *source;
}

// The id is read before the shift overwrites it. Removing index 1 from 4, 7, 9 gives 4, 9, 9 and
// then a size of 2. The list shrinks even when there is no resource to tell.
void DialogItem::RemoveExchangeAt(int32_t index) {
    if (index < 0 || index >= mExchanges.mSize)
        return;
    const int32_t id = mExchanges.mpStorage[index];
    for (int32_t i = index; i + 1 < mExchanges.mSize; ++i)
        mExchanges.mpStorage[i] = mExchanges.mpStorage[i + 1];
    --mExchanges.mSize;
    Handle<DialogResource> handle = GetDialogResource();
    if (DialogResource *resource = handle.GetObject())
        resource->RemoveChildExchange(id);
}

bool DialogItem::RemoveExchange(Ptr<DialogExchange> &exchange) {
    const int32_t index = FindExchangeIndex(exchange);
    if (index < 0)
        return false;
    // Drops the caller's reference before the exchange is removed. On success the caller is left
    // with null; on failure the pointer is untouched.
    exchange = nullptr;
    RemoveExchangeAt(index);
    return true;
}

bool DialogItem::RemoveLastExchange() {
    if (mExchanges.mSize == 0)
        return false;
    RemoveExchangeAt(mExchanges.mSize - 1);
    return true;
}

// Works from the end, so nothing has to be shifted, and stops because each removal shortens the
// list by one.
void DialogItem::RemoveAllExchanges() {
    while (RemoveLastExchange()) {
    }
}

bool DialogItem::MoveExchange(Ptr<DialogExchange> exchange, DialogBase::ShiftDir dir) {
    const int32_t index = FindExchangeIndex(exchange);
    if (index < 0)
        return false;
    // Down means towards a higher index: from 2 it swaps with 3, while the other direction swaps
    // with 1. Only ids move, so the resource is not involved.
    return mExchanges.Swap(index, dir == eShift_Down ? index + 1 : index - 1);
}

void DialogItem::DumpExchanges(String &text) {
    for (int32_t i = 0; i < mExchanges.mSize; ++i)
        if (Ptr<DialogExchange> exchange = GetExchange(i)) {
            exchange->Dump(text, false);
            text += "\n\n";
        }
}

Handle<PropertySet> DialogItem::GetDefaultProps() {
    return FindDefaultProps(kItemDefaultProps);
}

// The visible and index keys must stay the same as the ones DialogItemInstance reads, or a fresh
// item would not find its starting values.
void DialogItem::CreateDefaultProps() {
    auto *set = new PropertySet();
    set->SetKeyValue("dlg visible", d_bool(true));
    set->SetKeyValue("dlg current exchange index", 0);
    set->SetKeyValue("dlg visited", d_bool(false));
    AddDefaultProps(kItemDefaultProps, set);
}

// Reports only the item's own display text; the exchanges and their lines are not included.
void DialogItem::GetLangDBIDs(DArray<int32_t> &ids) {
    if (mDispTextProxy.HasRecord())
        ids.Append() = mDispTextProxy.mLangID;
}

// Tries the item's name unless it is a numbered one, then its display text, then the first
// exchange's display text, then that exchange's first line. The plain name comes last, even if
// numbered or empty. Text taken from an exchange is kept in mDisplayName because a reference is
// returned, and a later call can overwrite it.
const String &DialogItem::GetDisplayName() {
    if (!mName.empty() && !IsNumberedName(mName))
        return mName;
    if (!mDispTextProxy.GetText().empty())
        return mDispTextProxy.mText;
    if (Ptr<DialogExchange> exchange = GetExchange(0)) {
        if (!exchange->mDispTextProxy.GetText().empty()) {
            mDisplayName = exchange->mDispTextProxy.mText;
            return mDisplayName;
        }
        if (Ptr<DialogLine> line = exchange->GetLine(0)) {
            // Returned even when empty, so once a first line exists the plain name is not used.
            mDisplayName = line->mLangResProxy.GetText();
            return mDisplayName;
        }
    }
    return mName;
}

// Building the instance also runs InitRuntimeState, so asking about an item that has no runtime
// state yet can set up that state, including the random choice of its first exchange.
bool DialogItem::IsVisible() {
    // The runtime state of the item answers, through a passing instance of it.
    DialogItemInstance probe(Ptr<DialogItem>(this), String(), -1, 0);
    return probe.IsVisible();
}

void DialogItem::UpdateStyleOverrides(const StyleOverrides &inherited) {
    StyleOverrides overrides;
    // The exchanges get the merged set, not the inherited one, so what this item overrides reaches
    // them too.
    MergeStyleOverrides(inherited, overrides);
    for (int32_t i = 0; i < mExchanges.mSize; ++i)
        if (Ptr<DialogExchange> exchange = GetExchange(i))
            exchange->UpdateStyleOverrides(overrides);
}

MetaClassDescription *DialogItem::GetMetaClassDescription() {
    return MetaClassDescription_Typed<DialogItem>::GetMetaClassDescription();
}

MetaClassDescription *DialogItem::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<DialogItem>([](MetaClassDescription &description) {
        // Static, like the member storage below, so these objects outlive the call that fills
        // them.
        static MetaOperationDescription panel, serialize;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize,
                                      &Meta::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<DialogBase> base;
        static MetaHelpers::MemberStorage<DArray<int32_t>> exchanges;
        static MetaHelpers::MemberStorage<String> name, enter, exit, link;
        static MetaHelpers::MemberStorage<LanguageResourceProxy> proxy;
        static MetaHelpers::MemberStorage<int32_t> mode, trigger, input;
        static MetaHelpers::MemberStorage<d_bool> spoken, fallback, reset;
        using I = DialogItem;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_DialogBase",
                                        MetaHelpers::BaseClassOffset<I, DialogBase>());
        // mDisplayName is not registered, since GetDisplayName works it out again when needed.
        MetaHelpers::AddMember(description, exchanges, "mExchanges", MetaHelpers::MemberOffset<I>(&I::mExchanges));
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<I>(&I::mName));
        MetaHelpers::AddMember(description, proxy, "mDispTextProxy", MetaHelpers::MemberOffset<I>(&I::mDispTextProxy));
        MetaHelpers::AddMember(description, mode, "mPlaybackMode", MetaHelpers::MemberOffset<I>(&I::mPlaybackMode));
        MetaHelpers::AddMember(description, enter, "mEnterScript", MetaHelpers::MemberOffset<I>(&I::mEnterScript));
        MetaHelpers::AddMember(description, exit, "mExitScript", MetaHelpers::MemberOffset<I>(&I::mExitScript));
        MetaHelpers::AddMember(description, trigger, "mExitTrigger", MetaHelpers::MemberOffset<I>(&I::mExitTrigger));
        MetaHelpers::AddMember(description, link, "mBranchLink", MetaHelpers::MemberOffset<I>(&I::mBranchLink));
        MetaHelpers::AddMember(description, spoken, "mbSpoken", MetaHelpers::MemberOffset<I>(&I::mbSpoken));
        MetaHelpers::AddMember(description, fallback, "mbFallbackModeOn",
                               MetaHelpers::MemberOffset<I>(&I::mbFallbackModeOn));
        MetaHelpers::AddMember(description, input, "mFallbackInput", MetaHelpers::MemberOffset<I>(&I::mFallbackInput));
        MetaHelpers::AddMember(description, reset, "mbResetCurExchangeOnBranchReEntry",
                               MetaHelpers::MemberOffset<I>(&I::mbResetCurExchangeOnBranchReEntry));
    });
}
