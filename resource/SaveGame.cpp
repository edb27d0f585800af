/*
 * Saves the running game's changed property sets and agent states, and restores them later. Save
 * writes one record, then the bodies of the runtime sets, then those of the additional sets; the
 * bodies carry no names, so loading must read them in exactly that order. RequestLoad only notes a
 * name. ProcessPendingLoad reads and checks the whole file before it resets the world, fills the
 * sets and queues the saved script. ApplyAgentInfo then works on the record kept by GetLoadedSave.
 * Everything that belongs to the game above this layer is reached through SaveGameHooks, where a
 * null hook is skipped.
 */
#include "resource/SaveGame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "resource/SaveGameHooks.h"

// The extension must be listed in ResourceCaches::kTypes; otherwise AddType returns false and no
// cache is made for saves.
RESOURCE_CACHE(SaveGame, "save");

namespace {

using SetCopies = std::map<String, std::unique_ptr<PropertySet>>;
using ReadSets = std::vector<std::unique_ptr<PropertySet>>;

// Empty means that no load is pending. RequestLoad cannot store an empty name, because IsSafeName
// refuses it.
String gPendingLoad;

ConsoleBase *Console(const char *channel, int32_t severity = ConsoleBase::kUnrated) {
    return ConsoleFor(channel, severity);
}

MetaClassDescription *PropertySetClass() { return MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(); }

// Serves both directions: whether the object is written or filled depends on the mode the stream
// was opened in.
void Serialize(void *object, MetaClassDescription *objectClass, MetaStream &stream) {
    PerformMetaOperation(object, objectClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
}

// Every set of the property-set cache, loaded on demand; sets whose records appear on the way (the
// parents of sets being loaded) are visited as well.
template <class Visit> void ForEachCachedSet(Visit visit) {
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    if (!manager)
        return;
    // Passes repeat until one meets no new name. If loading A brings in its parent B, the first
    // pass visits A, the second finds B, and the third finds nothing new and ends the loop.
    Set<String> seen;
    for (bool more = true; more;) {
        more = false;
        Ptr<ObjCacheInterface> cache = manager->FindCache<PropertySet>();
        if (!cache)
            return;
        Set<String> names;
        // The names are gathered before any set is touched, since loading a set can add records to
        // the cache while the loop runs.
        cache->GetObjectNames(names);
        for (const String &name : names) {
            // A name is marked before its set is fetched, so a record that yields no object is
            // tried once and cannot keep the loop going.
            if (!seen.insert(name).second)
                continue;
            more = true;
            Ptr<CachedObjInterface> record = cache->Find(std::string_view(name));
            if (auto *set = record ? static_cast<PropertySet *>(record->GetHandleObjectPointer()) : nullptr)
                visit(name, *set);
        }
    }
}

// The set's own keys and flags, less the keys whose values its parents already give. The copy
// reads the parents without joining them, so the running game does not see it.
std::unique_ptr<PropertySet> PrunedCopy(PropertySet &set) {
    auto copy = std::make_unique<PropertySet>();
    copy->ImportKeys(set, false, false);
    // The parents must be in place before RemoveRedundantKeys, which has nothing to compare the
    // keys with otherwise. They stay on the returned copy, and Save clears them once it has
    // finished comparing.
    for (Handle<PropertySet> &parent : set.mParentList)
        copy->mParentList.push_back(parent);
    copy->RemoveRedundantKeys();
    return copy;
}

// Nothing but an unchanged visibility: the one key left is "Runtime: Visible", equal to the
// "Scene: Start Visibility" the parents give.
bool OnlyUnchangedVisibility(PropertySet &copy) {
    const d_bool *visible = copy.GetKeyValue<d_bool>("Runtime: Visible", true);
    const d_bool *start = copy.GetKeyValue<d_bool>("Scene: Start Visibility", true);
    // If either key is missing the result is false, so the set is saved rather than dropped.
    return visible && start && bool(*visible) == bool(*start);
}

// The script a save names must be a bare name of one of the game's scripts (".lua", or its
// enciphered twin) that the file system finds.
bool IsGameScript(const String &name) {
    // The name comes from the save file and is later queued as a script, so separators and colons
    // are refused to keep it from pointing into another folder or drive.
    if (name.empty() || String::HasPathSeparator(name) || name.find(':') != String::npos)
        return false;
    // The last dot counts: "a.b.lua" has the extension "lua".
    const size_t dot = name.rfind('.');
    if (dot == String::npos)
        return false;
    const String extension(name.substr(dot + 1));
    if (!String::IsEqualNoCase(extension, "lua") && !String::IsEqualNoCase(extension, "lenc"))
        return false;
    if (!gpFileSys)
        return false;
    // Either form is enough: "game.lua" is accepted when only "game.lenc" exists.
    String twin = name;
    String::SetExtension(twin, "lenc");
    return gpFileSys->FileExists(name) || gpFileSys->FileExists(twin);
}

// Reads one property-set body per name into sets of no cache.
void ReadBodies(const Set<String> &names, MetaStream &stream, ReadSets &sets) {
    // Stops at the first failure, so there may be fewer sets than names. The caller must check the
    // stream before pairing the two by index.
    for (size_t i = 0; i < names.size() && !stream.HasFailed(); ++i) {
        sets.push_back(std::make_unique<PropertySet>());
        Serialize(sets.back().get(), PropertySetClass(), stream);
    }
}

} // namespace

// ---- Reflection ----

MetaClassDescription *SaveGame::AgentInfo::InternalGetMetaClassDescription() {
    // The field mbApplied is not registered here: it is bookkeeping for ApplyAgentInfo.
    return MetaHelpers::Register<AgentInfo>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name, toAgent, toNode;
        static MetaHelpers::MemberStorage<Vector3> position;
        static MetaHelpers::MemberStorage<Quaternion> rotation;
        static MetaHelpers::MemberStorage<d_bool> attached;
        MetaHelpers::AddMember(description, name, "mAgentName", MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAgentName));
        MetaHelpers::AddMember(description, position, "mPosition",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mPosition));
        MetaHelpers::AddMember(description, rotation, "mQuaternion",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mQuaternion));
        MetaHelpers::AddMember(description, attached, "mbAttached",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mbAttached));
        MetaHelpers::AddMember(description, toAgent, "mAttachedToAgent",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAttachedToAgent));
        MetaHelpers::AddMember(description, toNode, "mAttachedToNode",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAttachedToNode));
    });
}

MetaClassDescription *SaveGame::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<SaveGame>([](MetaClassDescription &description) {
        description.mpExt = "save";
        description.mpDescription = "Save Game";
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<String> script;
        static MetaHelpers::MemberStorage<DCArray<AgentInfo>> agents;
        static MetaHelpers::MemberStorage<Set<String>> runtime, additional;
        MetaHelpers::AddMember(description, script, "mLuaDoFile", MetaHelpers::MemberOffset<SaveGame>(&SaveGame::mLuaDoFile));
        MetaHelpers::AddMember(description, agents, "mAgentInfo", MetaHelpers::MemberOffset<SaveGame>(&SaveGame::mAgentInfo));
        MetaHelpers::AddMember(description, runtime, "mRuntimePropNames",
                               MetaHelpers::MemberOffset<SaveGame>(&SaveGame::mRuntimePropNames));
        MetaHelpers::AddMember(description, additional, "mAdditionalPropNames",
                               MetaHelpers::MemberOffset<SaveGame>(&SaveGame::mAdditionalPropNames));
    });
}

void SaveGame::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs) {
    // Only the record's own members are handled here. The property-set bodies that follow it in
    // the stream are written by Save and read by ProcessPendingLoad.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
}

// ---- Names ----

bool SaveGame::IsSafeName(const String &name) {
    // Rooted paths and drive letters name places outside the folder.
    if (name.empty() || name.front() == '\\' || name.front() == '/' || (name.size() > 1 && name[1] == ':'))
        return false;
    // Walks the parts between separators of either kind. "a/b" passes and "a/../b" fails at its
    // second part, while "a..b" passes because only a whole part of ".." is refused. The loop also
    // runs with start equal to the size, so that the empty last part of "saves/" is seen and
    // refused.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == String::npos)
            end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part == "..")
            return false;
        if (end == name.size())
            return !part.empty();
        start = end + 1;
    }
    return false;
}

String SaveGame::GetIncrementalSaveName(const String &name) {
    // Folder, extension and any earlier number are stripped first, so "Slot - 3.save" and "Slot"
    // both give the base "Slot". If the highest number found is 3, the result is "Slot - 4.save";
    // with no match it is "Slot - 1.save".
    String base = String::GetFileName(name);
    String::RemoveExtension(base);
    if (base.empty())
        return String();
    if (base.size() > 2) {
        const size_t separator = base.find(" - ");
        if (separator != String::npos)
            base.erase(separator);
    }
    int64_t highest = 0;
    if (gpFileSys) {
        // The mask is loose: for "Slot" it also matches "MySlot - 9.save", whose 9 then counts
        // too. That can skip numbers but does no other harm to the result.
        const String mask = "*" + base + "*.save";
        gpFileSys->ResetWorkingDirectory();
        const auto count = [&](FileSys_Directory &directory) {
            for (String found = directory.FindFirstFile(mask); !found.empty(); found = directory.FindNextFile(mask)) {
                // The number follows the first " - " of the file's own name, whatever the folders are called.
                const String file = String::GetFileName(found);
                const size_t separator = file.size() > 2 ? file.find(" - ") : String::npos;
                // Parsing stops at the first character that is not a digit, so "3.save" gives 3.
                // Without a separator it starts at the beginning of the name, and "Slot.save"
                // gives 0.
                const char *digits = file.c_str() + (separator == String::npos ? 0 : separator + 3);
                highest = std::max<int64_t>(highest, std::strtoll(digits, nullptr, 10));
            }
        };
        if (gpFileSys->mpWorkingDirectory)
            count(*gpFileSys->mpWorkingDirectory);
        // Saves of a read-only install go to the user directory, which the search tries first: a
        // number taken there would be found, and written over, before the home directory's.
        for (FileSys_Directory *directory = gpFileSys->mDirectories.mpHead;
             directory && directory != gpFileSys->mpHomeDirectory; directory = directory->mpNext)
            if (directory->IsWritable())
                count(*directory);
    }
    // Leaves room for the increment below: a file numbered 2147483647 is lowered to 2147483646,
    // and the new name gets 2147483647 instead of overflowing the int.
    highest = std::min<int64_t>(highest, INT_MAX - 1);
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(highest + 1));
    return base + " - " + text + ".save";
}

// ---- Saving ----

bool SaveGame::Save(String &name) {
    if (!IsSafeName(name)) {
        if (ConsoleBase *console = Console(nullptr))
            *console << "Save" << ": \"" << name << "\" is not a name in the save folder\n";
        return false;
    }
    const SaveGameHooks &hooks = SaveGameHooks::Get();
    SaveGame record;
    if (hooks.currentScriptName)
        record.mLuaDoFile = hooks.currentScriptName();
    if (hooks.collectAgentInfo)
        hooks.collectAgentInfo(record.mAgentInfo);

    // What is written are pruned copies of the sets; the running sets keep every key.
    SetCopies runtime;
    SetCopies additional;
    ForEachCachedSet([&](const String &setName, PropertySet &set) {
        // Sets with neither flag are left out before the cost of a copy. One with both flags goes
        // to the runtime group only, and one whose pruned copy has no keys is not written.
        const int32_t flags = set.mPropertyFlags.mFlags;
        if (!(flags & (kRuntimeFlag | kChangedByScriptFlag)))
            return;
        std::unique_ptr<PropertySet> copy = PrunedCopy(set);
        const size_t keys = copy->mKeyMap.size();
        if ((flags & kRuntimeFlag) && keys > 0) {
            if (keys == 1 && OnlyUnchangedVisibility(*copy))
                return;
            runtime.emplace(setName, std::move(copy));
        } else if ((flags & kChangedByScriptFlag) && keys > 0) {
            additional.emplace(setName, std::move(copy));
        }
    });
    // The record lists names and the stream lists bodies, matched by position alone. The map and
    // the name set must therefore iterate in the same order.
    for (auto &[setName, copy] : runtime) {
        record.mRuntimePropNames.insert(setName);
        // The parents served only to find redundant keys and the starting visibility, so they are
        // cleared before the bodies are written.
        copy->ClearParents();
    }
    for (auto &[setName, copy] : additional) {
        record.mAdditionalPropNames.insert(setName);
        copy->ClearParents();
    }

    // This changes the caller's string, so after the call it holds the name with the extension
    // actually used.
    String::SetExtension(name, "save");
    MetaStream stream;
    if (!stream.Open((gpFileSys ? gpFileSys->GetHomeDirectory() : String()) + name, MetaStream::eMode_Write))
        return false;
    Serialize(&record, MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription(), stream);
    for (auto &[setName, copy] : runtime)
        Serialize(copy.get(), PropertySetClass(), stream);
    for (auto &[setName, copy] : additional)
        Serialize(copy.get(), PropertySetClass(), stream);
    if (!stream.Close())
        return false;
    if (ConsoleBase *console = Console("FileSystem", ConsoleBase::kDebug))
        *console << "Created \"" << stream.mFileName << "\".\n";
    return true;
}

// ---- Loading ----

void SaveGame::RequestLoad(const String &name) {
    if (!IsSafeName(name)) {
        if (ConsoleBase *console = Console(nullptr))
            *console << "RequestLoad" << ": \"" << name << "\" is not a name in the save folder\n";
        return;
    }
    // Loading closes the scripts and resets the world, so only the name is kept until
    // ProcessPendingLoad is called. A second request before then replaces the first.
    gPendingLoad = name;
}

bool SaveGame::IsLoadPending() { return !gPendingLoad.empty(); }

SaveGame &SaveGame::GetLoadedSave() {
    // Made on first use and kept afterwards. Each successful load overwrites it, and
    // ApplyAgentInfo marks its entries in place.
    static SaveGame loaded;
    return loaded;
}

void SaveGame::ProcessPendingLoad() {
    if (gPendingLoad.empty())
        return;
    String name = gPendingLoad;
    // Cleared before anything can fail, so a bad save is not tried again on the next call. A
    // request made by a hook further down is also kept for the next call instead of being wiped.
    gPendingLoad.clear();
    String::SetExtension(name, "save");

    // Everything is read and checked first: a save that cannot be used changes nothing.
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Read)) {
        if (ConsoleBase *console = Console(nullptr, ConsoleBase::kError))
            *console << "ProcessPendingLoad" << ": \"" << name << "\" cannot be opened; the game goes on\n";
        return;
    }
    SaveGame record;
    Serialize(&record, MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription(), stream);
    ReadSets runtimeSets;
    ReadSets additionalSets;
    ReadBodies(record.mRuntimePropNames, stream, runtimeSets);
    ReadBodies(record.mAdditionalPropNames, stream, additionalSets);
    // One check covers the record and both groups of bodies. When it passes, ReadBodies has run
    // through all the names, so each name has its set and the indexing below stays in range.
    const bool damaged = stream.HasFailed();
    stream.Close();
    if (damaged) {
        if (ConsoleBase *console = Console(nullptr, ConsoleBase::kError))
            *console << "ProcessPendingLoad" << ": \"" << name << "\" is damaged; the game goes on\n";
        return;
    }
    // This is the last check. Past it the running game is torn down, and there is no state to go
    // back to.
    if (!IsGameScript(record.mLuaDoFile)) {
        if (ConsoleBase *console = Console(nullptr, ConsoleBase::kError))
            *console << "ProcessPendingLoad" << ": \"" << name << "\" names no script of the game (\""
                     << record.mLuaDoFile << "\"); the game goes on\n";
        return;
    }

    const SaveGameHooks &hooks = SaveGameHooks::Get();
    if (hooks.resetGameWorld)
        hooks.resetGameWorld();
    if (hooks.closeScripts)
        hooks.closeScripts();
    // The purge has to come before the import, so that the saved keys go into sets looked up after
    // it.
    if (ObjCacheMgr *manager = ObjCacheMgr::Instance())
        manager->PurgeCachedObjects();

    GetLoadedSave() = record;
    // Runtime sets that are still cached lose their keys, so values of the previous game do not
    // mix with the imported ones.
    ClearRuntimeProperties();
    size_t index = 0;
    for (const String &setName : record.mRuntimePropNames) {
        Handle<PropertySet> handle = GetRuntimeProperties(setName);
        if (PropertySet *set = handle.GetObject())
            set->ImportKeys(*runtimeSets[index], false, true);
        // The index advances even when no set was obtained. With names "a" and "b", a failure on
        // "a" must still leave "b" paired with the second body.
        ++index;
    }
    index = 0;
    for (const String &setName : record.mAdditionalPropNames) {
        // Unlike a runtime set, an additional one is not created when missing: if the handle
        // yields no object, its saved keys are skipped.
        Handle<PropertySet> handle(setName);
        if (PropertySet *set = handle.GetObject())
            set->ImportKeys(*additionalSets[index], false, true);
        ++index;
    }
    // Queued last, after the sets have their saved values, so the script starts from the restored
    // state.
    if (hooks.queueScript)
        hooks.queueScript(record.mLuaDoFile);
}

void SaveGame::ApplyAgentInfo() {
    const SaveGameHooks &hooks = SaveGameHooks::Get();
    if (!hooks.applyAgentInfo)
        return;
    DCArray<AgentInfo> &entries = GetLoadedSave().mAgentInfo;
    // May be called repeatedly. An entry for which the hook returns false stays open and is
    // offered again next time; one that was accepted is marked and not offered again.
    for (int32_t i = 0; i < entries.mSize; ++i)
        if (!entries.mpStorage[i].mbApplied && hooks.applyAgentInfo(entries.mpStorage[i]))
            entries.mpStorage[i].mbApplied = true;
}

// ---- Runtime sets ----

Handle<PropertySet> SaveGame::GetRuntimeProperties(const String &name) {
    Handle<PropertySet> handle;
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    if (!manager)
        return handle;
    // Looks in three places in turn: the cache, then a file of that name, and finally a new empty
    // set. The file is probed first, so a name without one goes straight to creation.
    Ptr<CachedObjInterface> record = manager->FindCachedObject(name);
    if (!record && gpFileSys && gpFileSys->FileExists(name))
        record = manager->RetrieveObjectQuiet(name);
    if (record) {
        handle.SetObject(record);
        // A record can exist without an object; in that case a new set is made under the same
        // name.
        if (handle.GetObject())
            return handle;
    }
    auto *set = new PropertySet();
    // The flag is what makes Save write this set and ClearRuntimeProperties empty it, so it is set
    // before the set enters the cache.
    set->mPropertyFlags.mFlags |= kRuntimeFlag;
    Ptr<CachedObjInterface> added = manager->AddCachedObject(name, set, PropertySetClass());
    if (!added) {
        // When the manager returns no record the new set still belongs to this function and must
        // be deleted here.
        delete set;
        return Handle<PropertySet>();
    }
    handle.SetObject(added);
    return handle;
}

void SaveGame::ClearRuntimeProperties() {
    // The sets are emptied, not removed, so handles to them keep their object. The walk loads sets
    // on demand, so it can bring in sets that were not in memory.
    ForEachCachedSet([](const String &, PropertySet &set) {
        if (set.mPropertyFlags.mFlags & kRuntimeFlag)
            set.ClearKeys();
    });
}
