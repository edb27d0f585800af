/*
 * Changes to keys and sets are queued here and handed to callbacks later, in one go.
 * KeyInfo::SetModified queues a key and marks its owner, PropertySet::SetModified passes the mark
 * down to the child sets, and CallPendingCallbacks empties both queues, keys first. The
 * CallAllCallbacks pair bypasses the queues and reports current values at once. Callbacks run
 * arbitrary code, so the walks check the shared delivery state after each call before they touch a
 * set or key again.
 */
#include "resource/PropertySet.h"

#include "resource/CachedObjInterface.h"

namespace {

// What a delivery is working on. A callback may destroy the key or the set being delivered, or
// any other set: the destructors clear these, and the delivery stops where it would touch them.
PropertySet::KeyInfo *gpDeliveredKey = nullptr;
PropertySet *gpDeliveredSet = nullptr;
// Counts every set destroyed, not just the delivered one: a walk over child lists compares it
// before and after a callback, since any set on its path may be gone.
uint32_t gSetsDestroyed = 0;

template <class T> class Delivering {
public:
    Delivering(T *&slot, T *value) : mSlot(slot), mOuter(slot) { mSlot = value; }
    ~Delivering() { mSlot = mOuter; }
    Delivering(const Delivering &) = delete;
    Delivering &operator=(const Delivering &) = delete;

    // Compares pointers only, so it may be asked about an object that has already been destroyed.
    bool Alive(const T *value) const { return mSlot == value; }

private:
    T *&mSlot;
    T *mOuter;
};

} // namespace

LinkedList<PropertySet::KeyInfo> &PropertySet::PendingKeys() {
    static LinkedList<KeyInfo> keys;
    return keys;
}

LinkedList<PropertySet> &PropertySet::ModifiedSets() {
    static LinkedList<PropertySet> sets;
    return sets;
}

void PropertySet::KeyInfo::SetModified(bool changed) {
    if (changed)
        mStamp = NewStamp();
    // A key under delivery is out of the queue but still has mbChanged set, so a callback that
    // sets the same key again does not queue it again.
    if (changed && !mbChanged && !mbQueued) {
        PendingKeys().AddTail(this);
        mbQueued = true;
    }
    mbChanged = changed;
    mpOwner->SetModified(eValuesChanged);
}

void PropertySet::SetModified(int32_t bits) {
    if (!bits)
        return;
    if (!mModifiedFlags)
        ModifiedSets().AddTail(this);
    // Any shared bit ends the walk here, so in one walk a set reached through two parents passes
    // the mark on once.
    if (mModifiedFlags & bits)
        return;
    mModifiedFlags |= bits;
    for (PropertySet *child : mChildList)
        child->SetModified(bits);
}

void PropertySet::AddCallback(std::string_view name, FunctionBase *callback) {
    if (!callback)
        return;
    auto it = mKeyCallbacks.find(name);
    if (it == mKeyCallbacks.end())
        it = mKeyCallbacks.emplace(String(name), LinkedList<FunctionBase>()).first;
    // The set owns the callback from here on: one whose ID is already listed is deleted, so the
    // caller must not use the pointer afterwards.
    if (FunctionBase::Find(it->second, callback->GetID())) {
        delete callback;
        return;
    }
    it->second.AddTail(callback);
}

void PropertySet::RemoveCallback(std::string_view name, const FunctionBase::ID &id) {
    auto it = mKeyCallbacks.find(name);
    // An unknown name is left with an empty list, which is why the calling code tests mCount and
    // not just whether the name is found.
    if (it == mKeyCallbacks.end())
        it = mKeyCallbacks.emplace(String(name), LinkedList<FunctionBase>()).first;
    FunctionBase::Unlink(it->second, FunctionBase::Find(it->second, id));
}

void PropertySet::RemoveAllCallbacks(const void *object) {
    for (auto &[name, callbacks] : mKeyCallbacks)
        for (FunctionBase *callback = callbacks.mpHead; callback;) {
            FunctionBase *next = callback->mpNext;
            if (callback->GetObject() == object)
                FunctionBase::Unlink(callbacks, callback);
            callback = next;
        }
}

void PropertySet::CallAllCallbacks(const void *object) {
    for (auto &[name, callbacks] : mKeyCallbacks)
        for (FunctionBase *callback = callbacks.mpHead; callback;) {
            FunctionBase *next = callback->mpNext;
            KeyInfo *key = callback->GetObject() == object ? GetKeyInfo(name, false, true) : nullptr;
            if (key) {
                key->mbChanged = false;
                callback->Call(key->mValue.GetData(), key->mValue.GetClassDescription());
            }
            callback = next;
        }
}

void PropertySet::CallAllCallbacks() {
    for (auto &[name, callbacks] : mKeyCallbacks)
        if (KeyInfo *key = callbacks.mCount ? GetKeyInfo(name, false, true) : nullptr) {
            // Cleared before the call: ProcessPendingKeys then skips the key if it is still
            // queued, while a change made by the callback itself sets the flag again and is
            // delivered.
            key->mbChanged = false;
            FunctionBase::CallAll(callbacks, key->mValue.GetData(), key->mValue.GetClassDescription());
        }
}

void PropertySet::CallPendingCallbacks() {
    // Runs once, before the loop, so sets marked by key callbacks are handled below, while keys
    // changed by set callbacks wait for the next call.
    ProcessPendingKeys();
    while (PropertySet *set = ModifiedSets().RemoveHead()) {
        Delivering<PropertySet> delivering(gpDeliveredSet, set);
        const int32_t bits = set->mModifiedFlags;
        if (bits & eValuesChanged) {
            set->mValueCallbacks.Call(set,
                                      MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription());
            if (delivering.Alive(set) && set->mHandleCallbacks.GetCount() > 0) {
                // A set without a cache record still has its handle callbacks called, with an
                // empty handle.
                Handle<PropertySet> handle;
                if (set->mCacheRecord)
                    handle.SetObject(set->mCacheRecord);
                set->mHandleCallbacks.Call(
                    &handle, MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription());
            }
        }
        if (delivering.Alive(set) && (bits & eStructureChanged))
            set->CallStructureCallbacks();
        // Cleared last: while the flags are non-zero, SetModified does not append the set again,
        // so a callback that changes its own set cannot keep this loop going.
        if (delivering.Alive(set))
            set->mModifiedFlags = 0;
    }
}

void PropertySet::ProcessPendingKeys() {
    while (KeyInfo *key = PendingKeys().RemoveHead()) {
        key->mbQueued = false;
        if (!key->mbChanged)
            continue;
        Delivering<KeyInfo> delivering(gpDeliveredKey, key);
        CallKeyCallbacks(key->mpOwner, key);
        if (delivering.Alive(key))
            key->mbChanged = false;
    }
}

void PropertySet::CallKeyCallbacks(PropertySet *set, KeyInfo *key) {
    const uint32_t destroyed = gSetsDestroyed;
    const KeyInfo *delivered = gpDeliveredKey;
    set->mCurrentKey = key->mKeyName;
    const auto it = set->mKeyCallbacks.find(std::string_view(key->mKeyName));
    // A set hears of the key only if its own lookup, parents included, ends at this very key. If a
    // parent and its child both hold "speed", a change to the parent's key finds the child's own
    // key in the child, and the child's callbacks are not called.
    if (it != set->mKeyCallbacks.end() && it->second.mCount > 0 &&
        set->GetKeyInfo(key->mKeyName, false, true) == key)
        FunctionBase::CallAll(it->second, key->mValue.GetData(), key->mValue.GetClassDescription());
    for (auto child = set->mChildList.begin();;) {
        // The destroyed count is compared first, because the set may itself be gone and its child
        // list must then not be read.
        if (gSetsDestroyed != destroyed || gpDeliveredKey != delivered || child == set->mChildList.end())
            return;
        PropertySet *next = *child++;
        CallKeyCallbacks(next, key);
    }
}

void PropertySet::CallStructureCallbacks() {
    const uint32_t destroyed = gSetsDestroyed;
    mStructureCallbacks.Call(this, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription());
    for (auto child = mChildList.begin();;) {
        if (gSetsDestroyed != destroyed || child == mChildList.end())
            return;
        PropertySet *next = *child++;
        next->CallStructureCallbacks();
    }
}

// Called by the destructor: deliveries under way forget this set.
void PropertySet::LeaveDeliveries() {
    ++gSetsDestroyed;
    if (gpDeliveredSet == this)
        gpDeliveredSet = nullptr;
    if (mModifiedFlags) {
        ModifiedSets().Remove(this);
        mModifiedFlags = 0;
    }
}

void PropertySet::KeyInfo::LeaveDeliveries() {
    if (gpDeliveredKey == this)
        gpDeliveredKey = nullptr;
    // mbQueued tells whether the key is in the list; left there, a destroyed key would be read by
    // ProcessPendingKeys.
    if (mbQueued) {
        PendingKeys().Remove(this);
        mbQueued = false;
    }
}
