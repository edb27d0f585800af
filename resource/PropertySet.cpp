/*
 * Stores the keys of a property set, looks them up through its parents and maintains the links
 * between parents and children. A read tries the own key map first and then walks the parents
 * depth-first, while a write goes through GetKeyInfo with create and so stays in the set itself.
 * Each link is held twice, as a handle in the child's parent list and as a pointer in the parent's
 * child list, so linking and unlinking must touch both sides. A stored value or an added parent is
 * marked through SetModified for later delivery. Bytes charged to scripts are counted per key and
 * per set.
 */
#include "resource/PropertySet.h"

#include <unordered_map>

#include "core/ConsoleBase.h"
#include "core/HeldForScripts.h"
#include "core/MetaEquivalence.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"

namespace {

// The sets charged as a whole and their bytes: most sets have no entry, and no set has one
// until a script makes the engine keep a set. Never destroyed, so that a set that goes while the
// program exits finds it. Game thread only, as the sets are.
constinit std::unordered_map<const PropertySet *, size_t> *gWholeSetsHeldForScripts = nullptr;

} // namespace

// ---- Key records ----

uint64_t PropertySet::KeyInfo::NewStamp() {
    // Game thread only, as the sets are.
    static uint64_t stamps = 0;
    // Incremented before it is returned, so the first stamp is 1 and 0 can stand for no stamp.
    return ++stamps;
}

PropertySet::KeyInfo::KeyInfo(PropertySet *owner, std::string_view name)
    : mStamp(NewStamp()), mKeyName(name), mpOwner(owner) {}

PropertySet::KeyInfo::~KeyInfo() {
    ++mChangeCount;
    LeaveDeliveries();
    if (mHeldForScripts)
        HeldForScripts::Release(mHeldForScripts);
}

void PropertySet::KeyInfo::HoldForScripts(size_t bytes) {
    // The new charge is made before the old one is returned: going from 100 to 40 bytes adds 40,
    // then releases 100.
    HeldForScripts::Charge(bytes);
    HeldForScripts::Release(mHeldForScripts);
    mHeldForScripts = bytes;
}

bool PropertySet::KeyInfo::SetValue(const void *value, MetaClassDescription *valueClass) {
    ++mChangeCount;
    // Storing drops any script charge, so a caller that charges the key must call HoldForScripts
    // after SetValue, not before.
    if (mHeldForScripts) [[unlikely]]
        HoldForScripts(0);
    // Set once and then kept: after an int and then a String are stored, the declared class is
    // still int while mValue carries String.
    if (!mpDeclaredClass)
        mpDeclaredClass = valueClass;
    mValue.Set(value, valueClass);
    SetModified(true);
    return true;
}

// ---- The set ----

PropertySet::PropertySet() = default;

// Delegating to the default constructor also leaves the list node unlinked and mCacheRecord null,
// so a copy shares neither queue place nor cache record with its source.
PropertySet::PropertySet(const PropertySet &) : PropertySet() {}

PropertySet::~PropertySet() {
    if (gWholeSetsHeldForScripts) [[unlikely]]
        if (const auto it = gWholeSetsHeldForScripts->find(this); it != gWholeSetsHeldForScripts->end()) {
            HeldForScripts::Release(it->second);
            // The table is keyed by address, so an entry left behind would be taken over by a
            // later set allocated at the same place.
            gWholeSetsHeldForScripts->erase(it);
        }
    // The key map holds raw pointers; its own destructor would not delete the records.
    Clear();
    for (auto &[name, callbacks] : mKeyCallbacks)
        FunctionBase::DeleteAll(callbacks);
    LeaveDeliveries();
}

// Adds to the set's charge, unlike the key's HoldForScripts, which replaces it: calls with 100 and
// then 50 leave 150. Zero returns early so that no table entry is made for it.
void PropertySet::HoldForScripts(size_t bytes) {
    if (bytes == 0)
        return;
    if (!gWholeSetsHeldForScripts)
        gWholeSetsHeldForScripts = new std::unordered_map<const PropertySet *, size_t>;
    (*gWholeSetsHeldForScripts)[this] += bytes;
    HeldForScripts::Charge(bytes);
}

size_t PropertySet::HeldForScriptsBytes() const {
    if (!gWholeSetsHeldForScripts)
        return 0;
    const auto it = gWholeSetsHeldForScripts->find(this);
    return it == gWholeSetsHeldForScripts->end() ? 0 : it->second;
}

ConsoleBase *PropertySet::Console() {
    return ConsoleFor();
}

PropertySet::KeyInfo *PropertySet::FindOwnKey(std::string_view name) const {
    const auto it = mKeyMap.find(name);
    return it == mKeyMap.end() ? nullptr : it->second;
}

// With create the parents are not asked, whatever searchParents says. The new record has no value
// yet but already shadows an inherited key, so the caller has to fill it.
PropertySet::KeyInfo *PropertySet::GetKeyInfo(std::string_view name, bool create, bool searchParents) {
    if (KeyInfo *own = FindOwnKey(name))
        return own;
    if (create) {
        KeyInfo *key = new KeyInfo(this, name);
        mKeyMap.emplace(String(name), key);
        SetModified(eStructureChanged);
        return key;
    }
    // The recursion passes create as false, so a lookup does not add keys to a parent.
    if (searchParents)
        for (Handle<PropertySet> &parent : mParentList)
            if (PropertySet *set = parent.GetObject())
                if (KeyInfo *found = set->GetKeyInfo(name, false, true))
                    return found;
    return nullptr;
}

bool PropertySet::ExistKey(std::string_view name, bool searchParents) {
    return FindOwnKey(name) || (searchParents && ExistKeyInParents(name));
}

bool PropertySet::ExistKeyInParents(std::string_view name) {
    for (Handle<PropertySet> &parent : mParentList)
        if (PropertySet *set = parent.GetObject())
            if (set->ExistKey(name, true))
                return true;
    return false;
}

// An own key without a value answers null and hides the parents. A parent that answers null does
// not end the search, so a later parent can still supply the value; GetKeyInfo instead stops at
// the first record, empty or not.
void *PropertySet::GetKeyValuePtr(std::string_view name, bool searchParents) {
    if (KeyInfo *own = FindOwnKey(name))
        return own->mValue.GetData();
    if (searchParents)
        for (Handle<PropertySet> &parent : mParentList)
            if (PropertySet *set = parent.GetObject())
                if (void *data = set->GetKeyValuePtr(name, true))
                    return data;
    return nullptr;
}

MetaClassDescription *PropertySet::GetKeyMetaClassDescription(std::string_view name) {
    KeyInfo *key = GetKeyInfo(name, false, true);
    return key ? key->mValue.GetClassDescription() : nullptr;
}

// On false the text is left untouched, both for a missing key and for one that holds no value.
bool PropertySet::GetKeyValueString(std::string_view name, String &text, bool searchParents) {
    KeyInfo *key = GetKeyInfo(name, false, searchParents);
    if (!key || !key->mValue.GetData())
        return false;
    PerformMetaOperation(key->mValue.GetData(), key->mValue.GetClassDescription(), nullptr, MetaOp_ToStringID,
                         &Meta::NullMetaOperation, &text);
    return true;
}

void PropertySet::GetKeys(Set<String> &names, bool includeInherited) {
    for (auto &[name, key] : mKeyMap)
        names.insert(name);
    if (includeInherited)
        for (Handle<PropertySet> &parent : mParentList)
            if (PropertySet *set = parent.GetObject())
                set->GetKeys(names, true);
}

// A class mismatch ends the search only for an own key. If the first parent holds the name as int
// and the second as float, asking for float skips the first and returns the second's value.
void *PropertySet::GetTypedValue(std::string_view name, const MetaClassDescription *valueClass,
                                 bool searchParents) {
    if (KeyInfo *own = FindOwnKey(name))
        return own->mValue.GetClassDescription() == valueClass ? own->mValue.GetData() : nullptr;
    if (searchParents)
        for (Handle<PropertySet> &parent : mParentList)
            if (PropertySet *set = parent.GetObject())
                if (void *data = set->GetTypedValue(name, valueClass, true))
                    return data;
    return nullptr;
}

void PropertySet::CreateKey(std::string_view name, MetaClassDescription *valueClass) {
    const auto it = mKeyMap.find(name);
    if (it != mKeyMap.end()) {
        // The record is saved before the erase invalidates the iterator, and leaves the map before
        // it is deleted, so the map does not hold a dangling pointer.
        KeyInfo *old = it->second;
        mKeyMap.erase(it);
        delete old;
    }
    KeyInfo *key = new KeyInfo(this, name);
    mKeyMap.emplace(String(name), key);
    // The value is set directly on mValue, bypassing SetValue, so the change count and declared
    // class are brought up to date by hand.
    ++key->mChangeCount;
    key->mpDeclaredClass = valueClass;
    key->mValue.Set(nullptr, valueClass);
    key->SetModified(true);
    SetModified(eStructureChanged);
}

void PropertySet::RemoveKey(std::string_view name) {
    const auto it = mKeyMap.find(name);
    if (it == mKeyMap.end())
        return;
    KeyInfo *key = it->second;
    mKeyMap.erase(it);
    delete key;
    SetModified(eStructureChanged);
}

void PropertySet::MakeKeyLocal(std::string_view name) {
    if (FindOwnKey(name))
        return;
    // Must come before the own record is made: afterwards the lookup would find that empty record
    // instead of the inherited one.
    KeyInfo *inherited = GetKeyInfo(name, false, true);
    if (!inherited)
        return;
    KeyInfo *key = GetKeyInfo(name, true, false);
    key->mpDeclaredClass = inherited->mpDeclaredClass;
    key->mValue = inherited->mValue;
    key->SetModified(true);
    // Takes back the key's mark set just before, which had marked the set as well; the value read
    // under this name is the same, so key callbacks have nothing to report.
    key->SetModified(false);
}

void PropertySet::NotifyKeyChanged(std::string_view name) {
    // The record may be a parent's, in which case the parent is the set that gets marked, not this
    // one.
    if (KeyInfo *key = GetKeyInfo(name, false, true))
        key->SetModified(true);
}

// Also deletes the callbacks registered for the keys, and unlike RemoveKey does not mark the set
// as changed in structure.
void PropertySet::ClearKeys() {
    for (auto &[name, key] : mKeyMap)
        delete key;
    mKeyMap.clear();
    for (auto &[name, callbacks] : mKeyCallbacks)
        FunctionBase::DeleteAll(callbacks);
}

void PropertySet::RemoveRedundantKeys() {
    for (auto it = mKeyMap.begin(); it != mKeyMap.end();) {
        KeyInfo *own = it->second;
        // Stepped on before the body runs, because RemoveKey may erase the entry the iterator
        // stood on.
        ++it;
        if (!own->mValue.GetData())
            continue;
        for (Handle<PropertySet> &parent : mParentList) {
            PropertySet *set = parent.GetObject();
            KeyInfo *inherited = set ? set->GetKeyInfo(own->mKeyName, false, true) : nullptr;
            // Values of different classes are never the same.
            if (!inherited || !inherited->mValue.GetData() ||
                inherited->mValue.GetClassDescription() != own->mValue.GetClassDescription())
                continue;
            Meta::Equivalence equivalence;
            // Preset to false, so an operation that leaves the result unfilled counts as a
            // difference and the key stays.
            equivalence.mbEqual = false;
            equivalence.mpOther = inherited->mValue.GetData();
            PerformMetaOperation(own->mValue.GetData(), own->mValue.GetClassDescription(), nullptr,
                                 MetaOp_EquivalenceID, &Meta::MetaOperation_Equivalence, &equivalence);
            if (equivalence.mbEqual) {
                // Copied because RemoveKey deletes the record that owns the name; for the same
                // reason own must not be used afterwards and the parent loop ends here.
                const String name = own->mKeyName;
                RemoveKey(name);
                break;
            }
        }
    }
}

bool PropertySet::ContainsAllKeys(PropertySet &other) {
    bool all = true;
    for (auto &[name, key] : other.mKeyMap) {
        KeyInfo *found = GetKeyInfo(name, false, true);
        // A key that is found but holds no value counts as missing. Classes are not compared, and
        // the loop goes on after a miss so that every missing key is reported.
        if (found && found->mValue.GetData())
            continue;
        all = false;
        if (ConsoleBase *console = Console())
            *console << "ContainsAllKeys"
                     << ": Key \"" << name << "\" not found in \""
                     << (mCacheRecord ? mCacheRecord->mObjectName : String("[no property set name]"))
                     << "\"\n";
    }
    return all;
}

// ---- Parents and children ----

bool PropertySet::HasAncestor(const PropertySet *set) {
    // The recursion ends because parent chains have no cycle, which ParentRefusal upholds.
    for (Handle<PropertySet> &parent : mParentList) {
        PropertySet *candidate = parent.GetObject();
        if (candidate && (candidate == set || candidate->HasAncestor(set)))
            return true;
    }
    return false;
}

const char *PropertySet::ParentRefusal(PropertySet *parent, bool listed) {
    // A parent that is already listed would be found by HasAncestor as itself, so that test is
    // skipped for it. The parent must not be null.
    if (parent == this || (!listed && HasAncestor(parent)))
        return "Property set parent is already a parent, can't add twice!";
    // If B already has A as a parent, making B a parent of A is refused here, since B has A among
    // its ancestors.
    if (parent->HasAncestor(this))
        return "Property set parent would make a cycle, can't add!";
    return nullptr;
}

bool PropertySet::CanAdoptParent(PropertySet *parent, bool listed) {
    const char *refusal = ParentRefusal(parent, listed);
    if (refusal)
        if (ConsoleBase *console = Console())
            *console << refusal << "\n";
    return !refusal;
}

void PropertySet::AddParent(const Handle<PropertySet> &parent) {
    PropertySet *set = parent.GetObject();
    if (!set || !CanAdoptParent(set, false))
        return;
    SetModified(eStructureChanged);
    mParentList.push_back(parent);
    set->AddChild(this);
}

void PropertySet::RemoveParent(const Handle<PropertySet> &parent, bool keepKeys) {
    PropertySet *set = parent.GetObject();
    if (!set)
        return;
    // Collected before the unlinking, because GetKeyPropertySet walks the parent list. Only keys
    // that the parent itself introduces count: if it inherits "x" from its own parent, the answer
    // is that grandparent and an own "x" stays. Names are copied, as RemoveKey destroys the map's
    // strings.
    Set<String> introduced;
    for (auto &[name, key] : mKeyMap)
        if (GetKeyPropertySet(name).GetObject() == set)
            introduced.insert(name);
    set->RemoveChild(this);
    // Entries are matched by object as well as by handle, so a different handle to the same set is
    // removed too.
    mParentList.remove_if([&](const Handle<PropertySet> &entry) {
        return entry == parent || entry.GetHandleObjectPointer() == set;
    });
    if (!keepKeys)
        for (const String &name : introduced)
            RemoveKey(name);
    SetModified(eStructureChanged);
}

bool PropertySet::IsMyParent(const Handle<PropertySet> &parent, bool recursive) {
    PropertySet *set = parent.GetObject();
    if (!set)
        return false;
    // A set counts as its own parent here, which lets ImportKeys skip it without a refusal on the
    // console.
    if (set == this)
        return true;
    for (Handle<PropertySet> &entry : mParentList) {
        PropertySet *candidate = entry.GetObject();
        if (candidate && (candidate == set || (recursive && candidate->HasAncestor(set))))
            return true;
    }
    return false;
}

void PropertySet::GetParents(Set<Handle<PropertySet>> &parents, bool recursive) {
    for (Handle<PropertySet> &parent : mParentList) {
        PropertySet *set = parent.GetObject();
        if (!set)
            continue;
        // Handles that yield no object are left out, and the result set merges an ancestor reached
        // by several routes.
        parents.insert(parent);
        if (recursive)
            set->GetParents(parents, true);
    }
}

void PropertySet::ClearParents() {
    // A parent that was never loaded has never heard of this set.
    for (Handle<PropertySet> &parent : mParentList) {
        CachedObjInterface *record = parent.GetHandleObjectInfo();
        if (record && record->mpObject)
            static_cast<PropertySet *>(record->mpObject)->RemoveChild(this);
    }
    mParentList.clear();
}

void PropertySet::ClearChildren() {
    if (mChildList.empty())
        return;
    // Iterates over a copy, since each RemoveParent calls back into RemoveChild and edits
    // mChildList.
    const List<Ptr<PropertySet>> children = mChildList;
    // Taken before the loop, because without a cache record GetHandle reads the handle from the
    // first child's parent list, which the loop is about to change.
    const Handle<PropertySet> self = GetHandle();
    for (PropertySet *child : children)
        child->RemoveParent(self, true);
    mChildList.clear();
}

void PropertySet::AddChild(PropertySet *child) {
    mChildList.push_back(child);
}

void PropertySet::RemoveChild(PropertySet *child) {
    mChildList.remove_if([child](const Ptr<PropertySet> &entry) { return entry == child; });
}

// Returns the nearest holder, even when its key has no value; an empty handle means that no set in
// the chain holds the name.
Handle<PropertySet> PropertySet::GetValuePropertySet(std::string_view name) {
    if (FindOwnKey(name))
        return GetHandle();
    for (Handle<PropertySet> &parent : mParentList)
        if (PropertySet *set = parent.GetObject()) {
            Handle<PropertySet> found = set->GetValuePropertySet(name);
            if (!found.IsEmpty())
                return found;
        }
    return Handle<PropertySet>();
}

// Looks for the far end of the chain: if this set, its parent P and P's parent G all hold "x", the
// answer is G. The own key counts only when no parent has the name.
Handle<PropertySet> PropertySet::GetKeyPropertySet(std::string_view name) {
    for (Handle<PropertySet> &parent : mParentList) {
        PropertySet *set = parent.GetObject();
        if (!set || !set->ExistKey(name, true))
            continue;
        if (set->ExistKeyInParents(name))
            return set->GetKeyPropertySet(name);
        return parent;
    }
    return FindOwnKey(name) ? GetHandle() : Handle<PropertySet>();
}

Handle<PropertySet> PropertySet::GetHandle() {
    Handle<PropertySet> handle;
    if (mCacheRecord) {
        handle.SetObject(mCacheRecord);
        return handle;
    }
    // Without a cache record, a child's parent list already contains a handle to this set, and
    // that one is reused. Only a set with neither record nor children gets a handle made from its
    // bare pointer.
    if (!mChildList.empty())
        for (Handle<PropertySet> &parent : mChildList.front()->mParentList)
            if (parent.GetHandleObjectPointer() == this)
                return parent;
    return Handle<PropertySet>(this, String(), 0);
}

// ---- The whole set ----

void PropertySet::Clear() {
    // Property flags, set-level callbacks, the cache record and the set's script charge are left
    // as they are.
    mCurrentKey.clear();
    ClearParents();
    ClearChildren();
    ClearKeys();
}

void PropertySet::ImportKeys(PropertySet &source, bool includeInherited, bool addParents) {
    Set<String> names;
    source.GetKeys(names, includeInherited);
    for (const String &name : names) {
        // Searches the parents too, so each name gets the value the source itself would read. With
        // includeInherited, inherited values thus become own keys here, replacing own values of
        // the same name; keys without a value are skipped.
        KeyInfo *found = source.GetKeyInfo(name, false, true);
        if (found && found->mValue.GetData())
            GetKeyInfo(name, true, false)
                ->SetValue(found->mValue.GetData(), found->mValue.GetClassDescription());
    }
    if (addParents) {
        Set<Handle<PropertySet>> parents;
        source.GetParents(parents, includeInherited);
        // Tested anew for each parent, because an earlier addition can make a later one an
        // ancestor: once P is added, its parent G is skipped, whereas G before P lists both.
        for (const Handle<PropertySet> &parent : parents)
            if (!IsMyParent(parent, true))
                AddParent(parent);
    }
    // Replaces this set's flags rather than merging them.
    mPropertyFlags = source.mPropertyFlags;
}
