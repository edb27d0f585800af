#pragma once
// A typed key/value set ("prop" resources, preferences, agents' properties, module prototypes).
// A key the set does not hold itself is looked up in its parents, depth-first in list order, so
// an own key shadows its ancestors'. Parent chains never form a cycle. Changes of keys are not
// announced at once: they mark the key and the set, and CallPendingCallbacks delivers each
// pending change once, from the frame update.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/Flags.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/ListNode.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Callbacks.h"
#include "resource/Function.h"
#include "resource/Handle.h"
#include "resource/KeyValue.h"
#include "resource/Method.h"

class CachedObjInterface;
class ConsoleBase;
class MetaStream;

class PropertySet : public ListNode<PropertySet> {
public:
    // Bits of mModifiedFlags.
    enum : int32_t {
        eValuesChanged = 1,
        eStructureChanged = 2,
    };

    // One own key: its value and its place in the queue of keys waiting for their callbacks.
    class KeyInfo : public ListNode<KeyInfo> {
    public:
        KeyInfo(PropertySet *owner, std::string_view name);
        // Leaves the queue of pending keys.
        ~KeyInfo();
        KeyInfo(const KeyInfo &) = delete;
        KeyInfo &operator=(const KeyInfo &) = delete;

        // Stores a copy of the value with its class and marks the key changed; always true.
        bool SetValue(const void *value, MetaClassDescription *valueClass);
        // Queues the key for its callbacks when it becomes changed, and marks its set.
        void SetModified(bool changed);
        KeyValue &GetValue() { return mValue; }
        // Leaves the queue and any delivery under way.
        void LeaveDeliveries();
        // The bytes of the key and its value now charged to the scripts (what a script stored);
        // the charge before is given back. The key gives its charge back when it ends, and when
        // the engine stores a value of its own.
        void HoldForScripts(size_t bytes);
        size_t HeldForScriptsBytes() const { return mHeldForScripts; }

        int32_t mChangeCount = 0;
        // Unique to this record's value as it stands: a new record, and every change marked, takes
        // a new one, so whoever keeps a copy of the value knows when it is stale.
        uint64_t mStamp;
        static uint64_t NewStamp();
        bool mbChanged = false;
        bool mbQueued = false;
        String mKeyName;
        MetaClassDescription *mpDeclaredClass = nullptr; // the class of the first value stored
        PropertySet *mpOwner;
        KeyValue mValue;

    private:
        size_t mHeldForScripts = 0;
    };

    PropertySet();
    // A copy is an empty set: keys, parents, children and callbacks stay with the source.
    PropertySet(const PropertySet &);
    PropertySet &operator=(const PropertySet &) = delete;
    ~PropertySet();

    // ---- Keys ----
    // The own record; else, with create, a new empty own record; else, with searchParents, the
    // first record the parents yield.
    KeyInfo *GetKeyInfo(std::string_view name, bool create, bool searchParents);
    bool ExistKey(std::string_view name, bool searchParents);
    bool ExistKeyInParents(std::string_view name);
    void *GetKeyValuePtr(std::string_view name, bool searchParents);
    MetaClassDescription *GetKeyMetaClassDescription(std::string_view name);
    bool GetKeyValueString(std::string_view name, String &text, bool searchParents);
    void GetKeys(Set<String> &names, bool includeInherited);

    // The value when it is of class T; an own key of another class answers null without asking
    // the parents.
    template <class T> const T *GetKeyValue(std::string_view name, bool searchParents) {
        return static_cast<const T *>(
            GetTypedValue(name, MetaClassDescription_Typed<T>::GetMetaClassDescription(), searchParents));
    }
    // The same into value; false leaves it unchanged.
    template <class T> bool GetKeyValue(std::string_view name, T &value, bool searchParents) {
        const T *found = GetKeyValue<T>(name, searchParents);
        if (found)
            value = *found;
        return found != nullptr;
    }
    // Always an own key: an inherited one becomes shadowed. A value of another class than the
    // key held replaces value and class.
    template <class T> void SetKeyValue(std::string_view name, const T &value) {
        GetKeyInfo(name, true, false)
            ->SetValue(&value, MetaClassDescription_Typed<T>::GetMetaClassDescription());
    }

    // A new own key with a default value of the class, replacing any own key of the name.
    void CreateKey(std::string_view name, MetaClassDescription *valueClass);
    void RemoveKey(std::string_view name);
    // An inherited key becomes an own copy without calling its key callbacks.
    void MakeKeyLocal(std::string_view name);
    void NotifyKeyChanged(std::string_view name);
    void ClearKeys();
    // Removes the own keys whose values a parent already yields.
    void RemoveRedundantKeys();
    // Whether this set yields every own key of other; each missing key is listed on the console.
    bool ContainsAllKeys(PropertySet &other);

    // ---- Parents and children ----
    // Refused with a console line when the parent is this set, already an ancestor, or would
    // make a cycle.
    void AddParent(const Handle<PropertySet> &parent);
    void RemoveParent(const Handle<PropertySet> &parent, bool keepKeys);
    bool IsMyParent(const Handle<PropertySet> &parent, bool recursive);
    void GetParents(Set<Handle<PropertySet>> &parents, bool recursive);
    void ClearParents();
    void ClearChildren();
    void AddChild(PropertySet *child);
    void RemoveChild(PropertySet *child);
    // The set the key's value is read from.
    Handle<PropertySet> GetValuePropertySet(std::string_view name);
    // The set that introduces the key.
    Handle<PropertySet> GetKeyPropertySet(std::string_view name);
    Handle<PropertySet> GetHandle();

    // ---- The whole set ----
    void Clear();
    void ImportKeys(PropertySet &source, bool includeInherited, bool addParents);
    // Bytes charged to the scripts' memory limit for the set as a whole, which the engine keeps
    // because a script's call made it (a new agent's runtime set), given back when the set goes.
    // They are kept in a table beside the sets, so that a set's layout and stored form stay as
    // they are.
    void HoldForScripts(size_t bytes);
    size_t HeldForScriptsBytes() const;

    // ---- Callbacks ----
    // Takes ownership; a callback whose identity the key already has is deleted instead.
    void AddCallback(std::string_view name, FunctionBase *callback);
    template <class A, class C, class M> void AddCallback(std::string_view name, C *object, M method) {
        AddCallback(name, new Method<C, A, Ptr<C>>(object, method));
    }
    template <class T, class R> void AddCallback(std::string_view name, R (*function)(T)) {
        AddCallback(name, new Function<T>(function));
    }
    template <class T, class R> void RemoveCallback(std::string_view name, R (*function)(T)) {
        RemoveCallback(name, FunctionBase::MakeID(function, nullptr));
    }
    void RemoveCallback(std::string_view name, const FunctionBase::ID &id);
    // Every key callback bound to the object.
    void RemoveAllCallbacks(const void *object);
    // Calls at once the key callbacks bound to the object (or all of them) with their keys' values.
    void CallAllCallbacks(const void *object);
    void CallAllCallbacks();
    // Delivers every pending key change, then every pending set change.
    static void CallPendingCallbacks();
    static void ProcessPendingKeys();
    static void CallKeyCallbacks(PropertySet *set, KeyInfo *key);
    void CallStructureCallbacks();
    void SetModified(int32_t bits);

    // ---- Reflection and files ----
    // The class of that engine type name when a key's value may be of it, as the stored form's
    // reader takes it (a class that makes objects); else null.
    static MetaClassDescription *ValueClassNamed(const char *typeName);
    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_AddToCache(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);

    Callbacks<PropertySet> mStructureCallbacks;
    Callbacks<PropertySet> mValueCallbacks;
    Callbacks<PropertySet> mHandleCallbacks;
    Flags mPropertyFlags;
    int32_t mModifiedFlags = 0;
    Map<String, LinkedList<FunctionBase>, std::less<>> mKeyCallbacks;
    List<Handle<PropertySet>> mParentList;
    List<Ptr<PropertySet>> mChildList;
    Map<String, KeyInfo *, std::less<>> mKeyMap;
    String mCurrentKey;
    CachedObjInterface *mCacheRecord = nullptr;

private:
    // The keys waiting for their callbacks, oldest first, and the sets waiting for theirs.
    static LinkedList<KeyInfo> &PendingKeys();
    static LinkedList<PropertySet> &ModifiedSets();
    // The global console at level 0 without channel; null when there is none.
    static ConsoleBase *Console();
    // Leaves the list of modified sets and any delivery under way.
    void LeaveDeliveries();

    void *GetTypedValue(std::string_view name, const MetaClassDescription *valueClass, bool searchParents);
    KeyInfo *FindOwnKey(std::string_view name) const;
    // Whether the set is this one's ancestor at any depth.
    bool HasAncestor(const PropertySet *set);
    // Why the set may not become a parent (this set, an ancestor, or one that has this set among
    // its ancestors); null when it may. listed: the set is in the parent list already (reading).
    const char *ParentRefusal(PropertySet *parent, bool listed);
    // The same, with the refusal written to the console.
    bool CanAdoptParent(PropertySet *parent, bool listed);
    void ReadKeys(MetaStream &stream);
    void WriteKeys(MetaStream &stream);
    void LinkParentsAfterReading();
};
