// The category "LuaSkeleton": script functions that author the skeletons held by the resource cache
// (entries, parents, rest placement, translation scales, animation-group memberships) and write
// new, empty skeleton files.
#include <lua.hpp>

#include "animation/Skeleton.h"
#include "core/Color.h"
#include "core/ConsoleBase.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"

// Edits skeletons in memory on behalf of scripts; apart from SkeletonCreate, which writes a new
// file, no function here writes a skeleton back to disk. Scripts count entries from 1 and the
// entry array from 0, and ReadEntry converts between them, so most functions work on a
// SkeletonEntry that yields null for an id out of range. Derived scales are computed once from the
// parent's present values, so parents have to be set up before their children. SkeletonAddEntry
// and SkeletonClear share the count of bytes held for scripts, which must rise and fall with the
// entries.
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonCreate, "d_bool SkeletonCreate(sklName)",
                    "Creates a new skeleton file that is empty");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonEntryAnimGlobalScale,
                    "d_bool SkeletonEntryAnimGlobalScale(skeleton,entryID,groupName,scale_x,scale_y,scale_z)",
                    "Sets the animation translation scale for this skeleton entry.\nA membership of 0.0 removes group "
                    "membership");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonEntryAnimLocalScale,
                    "d_bool SkeletonEntryAnimLocalScale(skeleton,entryID,groupName,scale_x,scale_y,scale_z)",
                    "Sets the animation translation scale for this skeleton entry.\nA membership of 0.0 removes group "
                    "membership");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonEntrySetGroupMembership,
                    "d_bool SkeletonEntrySetGroupMembership(skeleton,entryID,groupName,membership)",
                    "Sets the animation group information for this skeleton entry.\nA membership of 0.0 removes group "
                    "membership");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonResetAllGroupMembership, "nil SkeletonResetAllGroupMembership(skeleton)",
                    "Remove all group membership information");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonEntrySetRotation,
                    "d_bool SkeletonEntrySetRotation(skeleton,entryID,quat_x,quat_y,quat_z,quat_w)",
                    "Sets the rotation of the skeleton entry relative to it's parent.\nThe rotation is a quaternion, "
                    "not Euler angles.");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonEntrySetPosition,
                    "d_bool SkeletonEntrySetPosition(skeleton,entryID,pos_x,pos_y,pos_z)",
                    "Sets the position of the skeleton entry relative to it's parent.");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonEntrySetParent, "d_bool SkeletonEntrySetParent(skeleton,entryID,parentName)",
                    "Sets the parent node of the given skeleton entry.");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonAddEntry, "int SkeletonAddEntry(skeleton,entryName)",
                    "Adds a new node to the given skeleton file.\nReturns the id of the new entry.");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonFindEntry, "int SkeletonFindEntry(skeleton,name)",
                    "Get the entry nuber of named skeleton bone");
LUA_SCRIPT_FUNCTION(LuaSkeleton, SkeletonClear, "d_bool SkeletonClear(skeleton)",
                    "Clears all the data from the given skeleton file");

namespace {

// The skeleton argument and an entry id: the entry, null for ids outside 1 to the entry count.
struct SkeletonEntry {
    // Kept as a handle rather than a pointer, so each access asks the handle for the skeleton
    // again.
    Handle<Skeleton> mHandle;
    // The position in the array, one less than the script's id; -1 names no entry.
    int32_t mIndex = -1;

    Skeleton *Get() const { return mHandle.GetObject(); }
    // The range is tested against the present size on each call. With 3 entries, indices 0 to 2
    // are valid, so script ids 1 to 3 are. The pointer goes into the array's storage and should
    // not be kept across adding or removing entries.
    Skeleton::Entry *Entry() const {
        Skeleton *skeleton = Get();
        return skeleton && mIndex >= 0 && mIndex < skeleton->mEntries.mSize ? &skeleton->mEntries.mpStorage[mIndex]
                                                                             : nullptr;
    }
    // The parent of the entry; null for none.
    Skeleton::Entry *Parent() const {
        Skeleton::Entry *entry = Entry();
        // A missing entry is treated like a root. That also protects the next line, because Get()
        // is dereferenced only after Entry() has proved that the skeleton is there.
        const int32_t parent = entry ? entry->mParentIndex : -1;
        return parent >= 0 && parent < Get()->mEntries.mSize ? &Get()->mEntries.mpStorage[parent] : nullptr;
    }
};

SkeletonEntry ReadEntry(lua_State *L) {
    SkeletonEntry entry;
    entry.mHandle = ScriptManager::GetResourceHandle<Skeleton>(L, 1);
    // Id 1 becomes index 0. Id 0, which SkeletonFindEntry answers for an unknown name, becomes -1
    // and so matches no entry.
    entry.mIndex = LuaArguments::ReadIndex(L, 2) - 1;
    return entry;
}

// Takes three stack slots in a row starting at first; it has to run before the caller clears the
// stack.
Vector3 ReadVector(lua_State *L, int first) {
    return Vector3(LuaArguments::ReadFloat(L, first), LuaArguments::ReadFloat(L, first + 1),
                   LuaArguments::ReadFloat(L, first + 2));
}

Vector3 Scaled(const Vector3 &a, const Vector3 &b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }

// Whether making parent the parent of the entry at index would close a loop.
bool MakesCycle(const Skeleton &skeleton, int32_t index, int32_t parent) {
    // Walks from the proposed parent up to the root. If 1 hangs from 0 and 2 from 1, then making 2
    // the parent of 0 visits 2, 1 and 0, meets the entry itself and answers true. A parent of -1
    // never enters the loop, so becoming a root is always allowed.
    for (int32_t step = 0; parent >= 0 && parent < skeleton.mEntries.mSize; ++step) {
        // The first test also catches an entry named as its own parent. The second ends the walk
        // when the parents already form a loop that does not pass through index: a chain without a
        // loop can't have more steps than there are entries.
        if (parent == index || step > skeleton.mEntries.mSize)
            return true;
        parent = skeleton.mEntries.mpStorage[parent].mParentIndex;
    }
    return false;
}

// The first colour of a group: a white key in the group colours, saved at once.
void GiveGroupColour(const String &group) {
    Handle<PropertySet> colours(String("anim_group_colors.prop"));
    PropertySet *set = colours.GetObject();
    // A group that already has a colour keeps it, and the file is then not saved again.
    if (!set || set->ExistKey(group, true))
        return;
    set->SetKeyValue<Color>(group, Color(1.0f, 1.0f, 1.0f, 1.0f));
    // Since the save happens here and not at some later point, the first membership of each new
    // group costs a write of the colour file.
    if (CachedObjInterface *record = colours.GetHandleObjectInfo())
        record->QuickSave();
}

// The entry setters that answer false for a missing skeleton and true otherwise, changing only
// entries that exist.
template <int Count, void (*Apply)(lua_State *, Skeleton::Entry &)>
int EntrySetter(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    // Count covers the skeleton and the id as well: 6 is those two plus four quaternion parts, 5
    // is those two plus three coordinates.
    if (!frame.Expect(Count))
        return 0;
    const SkeletonEntry entry = ReadEntry(L);
    // Apply reads its values from stack slot 3 onwards, so it must run before the stack is
    // cleared.
    if (Skeleton::Entry *target = entry.Entry())
        Apply(L, *target);
    lua_settop(L, 0);
    // The answer reports on the skeleton alone; a script can't learn from it that the id was out
    // of range.
    lua_pushboolean(L, entry.Get() != nullptr);
    return frame.Return(1);
}

void SetRotation(lua_State *L, Skeleton::Entry &entry) {
    // Replaces the rotation relative to the parent with the numbers in the order x, y, z, w,
    // without normalizing them.
    entry.mLocalQuat = Quaternion(LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4),
                                  LuaArguments::ReadFloat(L, 5), LuaArguments::ReadFloat(L, 6));
}

void SetPosition(lua_State *L, Skeleton::Entry &entry) { entry.mLocalPos = ReadVector(L, 3); }

} // namespace

static int luaSkeletonCreate(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonCreateReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // The path check comes before the disk is touched, so a name that leads outside the game's
    // folders is not even looked up.
    if (!gpFileSys || !LuaArguments::StaysInside(frame, name)) {
        lua_pushboolean(L, false);
        return frame.Return(1);
    }
    // An existing skeleton is never overwritten; the script gets false and a message.
    if (gpFileSys->FileExists(name)) {
        if (ConsoleBase *console = frame.Error())
            *console << "Skeleton \"" << name << "\" already exists!\n";
        lua_pushboolean(L, false);
        return frame.Return(1);
    }
    // A name of a script is written below the home directory.
    const String path = gpFileSys->GetHomeDirectory() + (name.compare(0, 2, ".\\") == 0 ? String(name.substr(2)) : name);
    // A leading ".\" was cut off so that it does not end up in the middle of the joined path:
    // ".\a.skl" is written as "a.skl" directly after the home directory.
    Skeleton skeleton;
    MetaStream stream;
    bool written = stream.Open(path, MetaStream::eMode_Write);
    if (written) {
        PerformMetaOperation(&skeleton, MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // Success needs both a stream without errors and a close that succeeds. After a failed
        // write Close is not called here, and the stream's own end is left to deal with it.
        written = !stream.HasFailed() && stream.Close();
    }
    if (!written)
        if (ConsoleBase *console = frame.Error())
            *console << "Skeleton \"" << name << "\" could not be written!\n";
    lua_pushboolean(L, written);
    return frame.Return(1);
}

static int luaSkeletonEntryAnimGlobalScale(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonEntryAnimGlobalScaleReg);
    if (!frame.Expect(6))
        return 0;
    const SkeletonEntry entry = ReadEntry(L);
    LuaArguments::ReadString(L, 3);
    const Vector3 scale = ReadVector(L, 4);
    lua_settop(L, 0);
    Skeleton::Entry *target = entry.Entry();
    if (target) {
        const Skeleton::Entry *parent = entry.Parent();
        // Stores the product with the parent's global scale as it is now: a scale of (2, 1, 1)
        // under a parent at (0.5, 1, 3) gives (1, 1, 3). Children are not revisited, so changing a
        // parent later leaves their stored products as they were; scale from the root downwards.
        target->mGlobalTranslationScale = parent ? Scaled(scale, parent->mGlobalTranslationScale) : scale;
    }
    // Unlike the rotation and position setters, this answers false for an id out of range too.
    lua_pushboolean(L, target != nullptr);
    return frame.Return(1);
}

static int luaSkeletonEntryAnimLocalScale(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonEntryAnimLocalScaleReg);
    if (!frame.Expect(6))
        return 0;
    const SkeletonEntry entry = ReadEntry(L);
    LuaArguments::ReadString(L, 3);
    const Vector3 scale = ReadVector(L, 4);
    lua_settop(L, 0);
    Skeleton::Entry *target = entry.Entry();
    if (target) {
        const Skeleton::Entry *parent = entry.Parent();
        // The plain value is kept beside the derived one, so the script's own numbers remain
        // readable after the multiplication below.
        target->mLocalTranslationScale = scale;
        // The scale is combined with the parent's global scale, or with the entry's own when it is
        // a root. The global scales must therefore be set before this call; setting them
        // afterwards does not update this product.
        target->mAnimTranslationScale =
            Scaled(scale, parent ? parent->mGlobalTranslationScale : target->mGlobalTranslationScale);
    }
    lua_pushboolean(L, target != nullptr);
    return frame.Return(1);
}

static int luaSkeletonEntrySetGroupMembership(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonEntrySetGroupMembershipReg);
    if (!frame.Expect(4))
        return 0;
    const SkeletonEntry entry = ReadEntry(L);
    const String group = LuaArguments::ReadString(L, 3);
    const float weight = LuaArguments::ReadFloat(L, 4);
    lua_settop(L, 0);
    Skeleton::Entry *target = entry.Entry();
    if (target) {
        // Weights within a thousandth of zero count as zero, so small rounding in a script still
        // removes the membership. Erasing a group the entry does not have changes nothing.
        if (weight > -0.001f && weight < 0.001f) {
            target->mResourceGroupMembership.erase(group);
        } else {
            // Adds the membership or overwrites the weight already stored for that group. The
            // weight is not clamped, so negative values below the tolerance are stored as well.
            target->mResourceGroupMembership[group] = weight;
            GiveGroupColour(group);
        }
    }
    lua_pushboolean(L, target != nullptr);
    return frame.Return(1);
}

static int luaSkeletonResetAllGroupMembership(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonResetAllGroupMembershipReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<Skeleton> handle = ScriptManager::GetResourceHandle<Skeleton>(L, 1);
    lua_settop(L, 0);
    // Only the memberships go; the entries stay, and so do the group colours that GiveGroupColour
    // has saved.
    if (Skeleton *skeleton = handle.GetObject())
        for (int32_t i = 0; i < skeleton->mEntries.mSize; ++i)
            skeleton->mEntries.mpStorage[i].mResourceGroupMembership.clear();
    return frame.Return(0);
}

static int luaSkeletonEntrySetRotation(lua_State *L) {
    return EntrySetter<6, &SetRotation>(L, sSkeletonEntrySetRotationReg);
}

static int luaSkeletonEntrySetPosition(lua_State *L) {
    return EntrySetter<5, &SetPosition>(L, sSkeletonEntrySetPositionReg);
}

static int luaSkeletonEntrySetParent(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonEntrySetParentReg);
    if (!frame.Expect(3))
        return 0;
    const SkeletonEntry entry = ReadEntry(L);
    // Lua also counts a number as a string here, so a number is accepted as a parent name. The
    // test has to come before the stack is cleared.
    const bool isText = lua_isstring(L, 3) != 0;
    String parentName = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    Skeleton *skeleton = entry.Get();
    bool answer = skeleton && isText;
    // With a skeleton and a text, the answer stays true even when the id matches no entry; nothing
    // is changed then.
    Skeleton::Entry *target = answer ? entry.Entry() : nullptr;
    if (target) {
        String::StripNodePrefix(parentName);
        // A name that matches no entry gives a negative index, which passes the loop test. The
        // entry then keeps the name but has no parent by index.
        const int32_t parent = skeleton->FindEntry(parentName);
        if (MakesCycle(*skeleton, entry.mIndex, parent)) {
            if (ConsoleBase *console = frame.Error())
                *console << "\"" << parentName << "\" cannot be the parent of \"" << target->mJointName << "\"!\n";
            answer = false;
        } else {
            // Name and index are written together and only after the loop test, so a refused
            // parent leaves the old pair intact.
            target->mParentName = parentName;
            target->mParentIndex = parent;
        }
    }
    lua_pushboolean(L, answer);
    return frame.Return(1);
}

static int luaSkeletonAddEntry(lua_State *L) {
    {
        // This block ends the frame, the handle and the name before RaiseRefused runs. That call
        // does not return, and a Lua error raised by a long jump would skip their destructors.
        LuaCallFrame frame(L, sSkeletonAddEntryReg);
        if (!frame.Expect(2))
            return 0;
        const Handle<Skeleton> handle = ScriptManager::GetResourceHandle<Skeleton>(L, 1);
        String name = LuaArguments::ReadString(L, 2);
        lua_settop(L, 0);
        Skeleton *skeleton = handle.GetObject();
        if (!skeleton) {
            // Failures are told apart by number: 0 means no skeleton, -1 a reserved name. Real ids
            // start at 1.
            lua_pushnumber(L, 0);
            return frame.Return(1);
        }
        // Stripped before the reserved names are compared, so a prefixed spelling of them is
        // caught too.
        String::StripNodePrefix(name);
        if (name == "absoluteNode" || name == "relativeNode") {
            if (ConsoleBase *console = ConsoleFor(nullptr))
                *console << "luaSkeletonAddEntry"
                         << ": \"absoluteNode\" and \"relativeNode\" are reserved skeleton names.\nEntry not created!\n";
            lua_pushnumber(L, -1);
            return frame.Return(1);
        }
        // Each entry a script adds stays until a clear or the skeleton's end.
        const size_t bytes = sizeof(Skeleton::Entry) + name.size();
        // Asked before the entry is added, so a refusal leaves the skeleton unchanged. The same
        // number of bytes is then added to the skeleton's count, which SkeletonClear gives back.
        if (ScriptMemory::MayHold(L, bytes)) {
            skeleton->AddEntry(name, String(), Vector3(0.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
            skeleton->mHeldForScripts.Add(bytes);
            // The new size serves as the one-based id: a fifth entry answers 5, which ReadEntry
            // turns back into index 4.
            lua_pushnumber(L, skeleton->mEntries.mSize);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaSkeletonFindEntry(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonFindEntryReg);
    if (!frame.Expect(2))
        return 0;
    const Handle<Skeleton> handle = ScriptManager::GetResourceHandle<Skeleton>(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    const Skeleton *skeleton = handle.GetObject();
    const int32_t index = skeleton ? skeleton->FindEntry(name) : -1;
    if (index < 0)
        if (ConsoleBase *console = frame.Error())
            *console << "Unable to find bone \"" << name << "\"\n";
    // A missing bone or skeleton turns -1 into 0, which the other functions treat as no entry. In
    // Lua 0 counts as true, so scripts have to compare it with 0.
    lua_pushnumber(L, index + 1);
    return frame.Return(1);
}

static int luaSkeletonClear(lua_State *L) {
    LuaCallFrame frame(L, sSkeletonClearReg);
    if (!frame.Expect(1))
        return 0;
    const Handle<Skeleton> handle = ScriptManager::GetResourceHandle<Skeleton>(L, 1);
    lua_settop(L, 0);
    Skeleton *skeleton = handle.GetObject();
    if (skeleton) {
        // Removing from the end means no remaining entry has to move down.
        while (skeleton->mEntries.mSize > 0)
            skeleton->mEntries.RemoveElement(skeleton->mEntries.mSize - 1);
        // The full count is given back in one step, so the scripts' memory limit no longer charges
        // for entries that are gone.
        skeleton->mHeldForScripts.Drop(skeleton->mHeldForScripts.Bytes());
    }
    lua_pushboolean(L, skeleton != nullptr);
    return frame.Return(1);
}
