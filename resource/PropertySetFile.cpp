// The stored form of a property set: the reflected members (flags, then the parent names), then a
// block of the own keys grouped by value class: the group count, and per group the class's engine
// type name, the key count and each key's name and value.
#include <algorithm>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/StdAllocator.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(PropertySet, "prop");

namespace {

// A key's value class must make objects: a name read from a file may name an abstract class.
bool HoldsValues(const MetaClassDescription *valueClass) {
    void *probe = valueClass->New();
    if (!probe)
        return false;
    valueClass->Delete(probe);
    return true;
}

// Property sets held in property sets (and parents loaded while their child is read) recurse; a
// set deeper than this is refused before the stack runs out.
constexpr int32_t kMaxNesting = 64;
// Counts the MetaOperation_Serialize calls now under way, over all streams together, for reading
// and writing alike.
int32_t gNesting = 0;

// Raises the count for the length of a scope, so that it falls again on every way out.
class NestingScope {
public:
    NestingScope() { ++gNesting; }
    ~NestingScope() { --gNesting; }
    NestingScope(const NestingScope &) = delete;
    NestingScope &operator=(const NestingScope &) = delete;
};

} // namespace

// Gives null both for an unknown name and for a class that cannot make an object, so ReadKeys has
// a single case to refuse.
MetaClassDescription *PropertySet::ValueClassNamed(const char *typeName) {
    MetaClassDescription *valueClass = FindMetaClassDescription(typeName);
    return valueClass && HoldsValues(valueClass) ? valueClass : nullptr;
}

MetaClassDescription *PropertySet::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<PropertySet>([](MetaClassDescription &description) {
        description.mpExt = "prop";
        description.mpDescription = "Property File";
        // Static, so they outlive the lambda that fills the description in.
        static MetaOperationDescription addToCache, setObjectName, serialize;
        MetaHelpers::InstallOperation(description, addToCache, MetaOp_AddToCache, &MetaOperation_AddToCache);
        MetaHelpers::InstallOperation(description, setObjectName, MetaOp_SetObjectNameID,
                                      &MetaOperation_SetObjectName);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &MetaOperation_Serialize);

        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<List<Handle<PropertySet>>> parents;
        static MetaHelpers::MemberStorage<Map<String, KeyInfo *, std::less<>>> keys;
        MetaHelpers::AddMember(description, flags, "mPropertyFlags",
                               MetaHelpers::MemberOffset<PropertySet>(&PropertySet::mPropertyFlags));
        MetaHelpers::AddMember(description, parents, "mParentList",
                               MetaHelpers::MemberOffset<PropertySet>(&PropertySet::mParentList));
        // Listed as a member but kept out of the member-by-member serialization: WriteKeys and
        // ReadKeys store the keys in a block of their own after the other members.
        MetaHelpers::AddMember(description, keys, "mKeyMap",
                               MetaHelpers::MemberOffset<PropertySet>(&PropertySet::mKeyMap))
            .mFlags |= MetaMemberDescription::kNotSerialized;
    });
}

void PropertySet::MetaOperation_AddToCache(void *pObj, const MetaClassDescription *,
                                           const MetaMemberDescription *, void *pArgs) {
    // CallPendingCallbacks later builds the handle it passes to handle callbacks from this record.
    static_cast<PropertySet *>(pObj)->mCacheRecord = static_cast<CachedObjInterface *>(pArgs);
}

// Accepts the operation and keeps nothing: the set does not store its name.
void PropertySet::MetaOperation_SetObjectName(void *, const MetaClassDescription *,
                                              const MetaMemberDescription *, void *) {}

void PropertySet::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs) {
    PropertySet *set = static_cast<PropertySet *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    // The outermost call sees 0 and the 64th sees 63, so 64 levels pass; the 65th sees 64 and
    // fails the stream before anything is read or written.
    if (gNesting >= kMaxNesting) {
        stream.Fail("property sets nested more than 64 deep");
        return;
    }
    NestingScope nesting;
    // The members go first in both directions. When reading, this fills mParentList, which
    // LinkParentsAfterReading walks next.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (stream.mMode == MetaStream::eMode_Write) {
        set->WriteKeys(stream);
    } else {
        set->LinkParentsAfterReading();
        set->ReadKeys(stream);
    }
}

// The parents as read: each loadable one learns of its new child; one that would close a cycle
// is dropped.
void PropertySet::LinkParentsAfterReading() {
    for (auto it = mParentList.begin(); it != mParentList.end();) {
        PropertySet *parent = it->GetObject();
        // A parent that cannot be loaded is not dropped: it stays in mParentList without a child
        // link, so its reference is still there when the set is written again.
        if (parent && !CanAdoptParent(parent, true)) {
            it = mParentList.erase(it);
            continue;
        }
        if (parent)
            parent->AddChild(this);
        ++it;
    }
}

void PropertySet::WriteKeys(MetaStream &stream) {
    // The value classes in order of first appearance in the key map; keys without data are left
    // out. With a and c holding integers and b a string, the groups are integer with a and c, then
    // string with b.
    std::vector<MetaClassDescription *, StdAllocator<MetaClassDescription *>> classes;
    for (auto &[name, key] : mKeyMap) {
        MetaClassDescription *valueClass = key->mValue.GetClassDescription();
        if (key->mValue.GetData() && std::find(classes.begin(), classes.end(), valueClass) == classes.end())
            classes.push_back(valueClass);
    }
    stream.BeginBlock();
    int32_t groupCount = static_cast<int32_t>(classes.size());
    stream.serialize_number(groupCount);
    for (MetaClassDescription *valueClass : classes) {
        String className = valueClass->mpTypeName ? valueClass->mpTypeName : "";
        stream.serialize_String(className);
        // The count stands before the keys in the stream, so it takes a pass of its own. Its
        // condition must match that of the writing loop below, or a reader would take the wrong
        // number of keys.
        int32_t keyCount = 0;
        for (auto &[name, key] : mKeyMap)
            keyCount += key->mValue.GetData() && key->mValue.GetClassDescription() == valueClass;
        stream.serialize_number(keyCount);
        for (auto &[name, key] : mKeyMap) {
            if (!key->mValue.GetData() || key->mValue.GetClassDescription() != valueClass)
                continue;
            // A copy, because serialize_String serves reading as well and wants a string it can
            // change, while the map's key is constant.
            String keyName = name;
            stream.serialize_String(keyName);
            PerformMetaOperation(key->mValue.GetData(), valueClass, nullptr, MetaOp_Serialize,
                                 &Meta::MetaOperation_Serialize, &stream);
        }
    }
    stream.EndBlock();
}

// Failures leave the loops by break and never by return, so the EndBlock that matches BeginBlock
// is reached on every path.
void PropertySet::ReadKeys(MetaStream &stream) {
    stream.BeginBlock();
    int32_t groupCount = 0;
    stream.serialize_number(groupCount);
    // A group takes at least its class name's length and its key count.
    if (stream.CheckCount(groupCount, 8, "property set key groups")) {
        for (int32_t group = 0; group < groupCount && !stream.HasFailed(); ++group) {
            String className;
            stream.serialize_String(className);
            int32_t keyCount = 0;
            stream.serialize_number(keyCount);
            // Checked before the name and count are used, as a failed read leaves nothing
            // meaningful in them.
            if (stream.HasFailed())
                break;
            MetaClassDescription *valueClass = ValueClassNamed(className.c_str());
            if (!valueClass) {
                if (ConsoleBase *console = ConsoleFor(nullptr, ConsoleBase::kError))
                    *console << "ERROR: No class description available for class \"" << className << "\" (in \""
                             << stream.mFileName << "\")\n";
                // Without the class the size of its values is unknown, so the start of the next
                // group cannot be found. The rest of the block is skipped; groups already read are
                // kept, and the stream is not failed here.
                stream.SkipToEndOfCurrentBlock();
                break;
            }
            // Each key takes at least the 4 bytes of its name's length, whatever its value takes.
            if (!stream.CheckCount(keyCount, 4, "property set keys"))
                break;
            for (int32_t i = 0; i < keyCount && !stream.HasFailed(); ++i) {
                String keyName;
                stream.serialize_String(keyName);
                // Looks in this set alone and makes the key if it is absent, so a parent's key of
                // the same name is overridden, not changed. A name that comes twice reuses the
                // first key, and the later value stands.
                KeyInfo *key = GetKeyInfo(keyName, true, false);
                ++key->mChangeCount;
                // Only a key without a declared class takes this one; an earlier declaration is
                // kept even if the value read has another class.
                if (!key->mpDeclaredClass)
                    key->mpDeclaredClass = valueClass;
                // Sets up an object of the class first, because the read below fills GetData() in
                // place. ValueClassNamed has already made sure that the class can make one.
                key->mValue.Set(nullptr, valueClass);
                // This only queues the key. Its callbacks run when the pending queue is next
                // processed, not here, where the value has yet to be read.
                key->SetModified(true);
                PerformMetaOperation(key->mValue.GetData(), valueClass, nullptr, MetaOp_Serialize,
                                     &Meta::MetaOperation_Serialize, &stream);
            }
        }
    }
    stream.EndBlock();
}
