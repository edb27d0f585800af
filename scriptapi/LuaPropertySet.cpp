// The category "LuaPropertySet": script functions that read, write, create, remove and list the
// keys of any property set, ask where a key and its value come from, give a set further parents,
// put Lua callbacks on keys, and keep a set's script changes out of save games.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "core/Set.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/PropertySet.h"
#include "script/LUAPropertyKeyCallback.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"

// Lets scripts work on any PropertySet through a handle read from the Lua stack. The usual path is
// to open a LuaCallFrame, check the argument count, copy the arguments into C++ locals, clear the
// stack, test that the set is at hand, act and return the results. Creating keys, storing values
// and adding callbacks can be refused by the scripts' memory limit; those functions do their work
// in an inner block and raise the refusal only after it, once the block's locals are gone.
// Callbacks are matched by their Lua function name, so adding and removing must build them from
// the same string.
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyGet, "value PropertyGet(propertySet,keyName)",
                    "Get a value from a property set");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertySet, "nil PropertySet(propertySet,keyName,value)",
                    "Set a value in a property set");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyCreate, "nil PropertyCreate(propertySet,keyName,typeName)",
                    "Add a value to a property set.\nValid type names are: \"d_bool,\" \"int,\" \"float,\" "
                    "\"class String,\" \"class Vector3,\" \"class Color,\" etc.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyRemove, "nil PropertyRemove(propertySet,keyName)",
                    "Remove a value from a property set.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyExists, "d_bool PropertyExists(propertySet,keyName)",
                    "Returns true if the given property exists, false otherwise.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyKeys, "table PropertyKeys(propertySet)",
                    "Get all the keys in a property set.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyGetKeyType, "type PropertyGetKeyType(propertySet,keyName)", "");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyPrintKeys, "nil PropertyPrintKeys(propertySet)",
                    "Print out the keys for the propery set");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyGetValuePropertySet,
                    "propertySet PropertyGetValuePropertySet(propertySet,keyName)",
                    "Get the property set a value is retrieved from");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyGetKeyPropertySet,
                    "propertySet PropertyGetKeyPropertySet(propertySet,keyName)",
                    "Get the property set a key is introduced from");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyMakeLocal, "d_bool PropertyMakeLocal(propertySet,key)",
                    "Make the key 'local' to the property set?");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyIsLocal, "d_bool PropertyIsLocal(propertySet,key)",
                    "Is the key 'local' to the property set?");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyAddGlobal, "nil PropertyAddGlobal(propertySet,parentPropertySet)",
                    "Add a global parent to a property set.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyRemoveGlobal,
                    "nil PropertyRemoveGlobal(propertySet,parentPropertySet)",
                    "Remove a global parent from a property set.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyHasGlobal,
                    "d_bool PropertyHasGlobal(propertySet,parentPropertySet)",
                    "Does this property set use this parent?");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyImportKeyValues,
                    "nil PropertyImportKeyValues(destPropertySet,sourcePropertySet,keysFromPropertySet)",
                    "Import all the keys in property set \"keysFromPropertySet\" from property "
                    "set\"sourcePropertySet\" to property set \"destPropertySet\"\n");
LUA_SCRIPT_FUNCTION(
    LuaPropertySet, PropertyAddKeyCallback, "nil PropertyAddKeyCallback(propertySet,key,luaFuncName)",
    "Add a luaFunction to be called whenever the key in the given property set is modified.\nThe "
    "function gets called with the key and the new data for the key.");
LUA_SCRIPT_FUNCTION(
    LuaPropertySet, PropertyRemoveKeyCallback, "nil PropertyRemoveKeyCallback(propertySet,key,luaFuncName)",
    "Remove the luaFunction registered to be called whenever the key in the given property set is "
    "modified.\n");
LUA_SCRIPT_FUNCTION(
    LuaPropertySet, PropertyAddMultiKeyCallback,
    "nil PropertyAddMultiKeyCallback(propertySet,keysFromPropertySet,luaFuncName)",
    "Add a luaFunction to be called whenever a key in keysFromPropertySet is modified.\nIf "
    "keysFromPropertySet is nil, then a callback will occur for a key modified in propertySet.\nThe "
    "function gets called with the key and the new data for the key.");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyRemoveMultiKeyCallback,
                    "nil PropertyRemoveMultiKeyCallback(propertySet,keysFromPropertySet,luaFuncName)",
                    "Remove a luaFunction that was registered for changes to a key in keysFromPropertySet is "
                    "modified.\nIf keysFromPropertySet is nil, then the callback is removed for each key in "
                    "propertySet.\n");
LUA_SCRIPT_FUNCTION(LuaPropertySet, PropertyDontSaveInSaveGames,
                    "nil PropertyDontSaveInSaveGames(propertySet)",
                    "Flags this property set to ignore runtime changes (so they aren't saved in save games.");

namespace {

// Property flags: changed by a script (the save game stores the set), and never so marked.
constexpr int32_t kChangedByScript = 0x100;
// Distinct from the bit above, so that luaPropertyDontSaveInSaveGames can clear one and set the
// other without touching further flags.
constexpr int32_t kNeverSaved = 0x200;

// The handle may have no object at hand, for example after a wrong argument, so callers go through
// GetObject() and test it before use.
Handle<PropertySet> ReadSet(lua_State *L, int index) {
    return ScriptManager::GetResourceHandle<PropertySet>(L, index);
}

// A set's handle as scripts see it: the script object of its record, nil when it is not at hand.
void PushPropertySet(lua_State *L, Handle<PropertySet> set) {
    // Covers an empty handle too, which is how the functions below turn a missing set into nil.
    if (!set.GetObject()) {
        lua_pushnil(L);
        return;
    }
    // PushValue gets an untyped address with a type description, so the description must be that
    // of the handle, not of the property set it points to.
    ScriptManager::PushValue(L, &set,
                             MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription());
}

// Whether the key's value is read from the set itself.
bool ValueIsLocal(PropertySet *set, const String &key) {
    return set->GetValuePropertySet(key).GetObject() == set;
}

// The keys a set holds or inherits, or those of the key source when it is at hand.
Set<String> KeyList(PropertySet *set, PropertySet *keySource) {
    // The names are gathered into a separate set and returned, so a caller can change the property
    // set or its callbacks while walking through them.
    Set<String> names;
    (keySource ? keySource : set)->GetKeys(names, true);
    return names;
}

// Puts a script's callback on the key, charged to the scripts' memory limit while the set keeps
// it; false (nothing put) when the limit refuses it.
bool AddKeyCallback(lua_State *L, PropertySet *set, const String &key, const String &function) {
    // Charges the object and the characters of both names. For the key "Speed" and the function
    // "OnSpeed" that is the object's size plus 5 + 7 = 12 bytes.
    const size_t bytes = sizeof(LUAPropertyKeyCallback) + key.size() + function.size();
    // Asked before anything is allocated, so a refusal leaves nothing to free and the property set
    // unchanged.
    if (!ScriptMemory::MayHold(L, bytes))
        return false;
    auto *callback = new LUAPropertyKeyCallback();
    // The charge is recorded on the callback itself, so it belongs to that object and not to the
    // property set.
    callback->mHeldForScripts.Add(bytes);
    // The function name has to be in place before the callback is added, because RemoveKeyCallback
    // finds it later by an ID derived from that name.
    callback->SetLuaFunction(function);
    callback->mKeyName = key;
    callback->mpOwner = set;
    callback->mpKeyType = set->GetKeyMetaClassDescription(key);
    // A callback of the same name on the key is kept and the new one dropped.
    set->AddCallback(key, callback);
    // True means only that the memory limit allowed it. It is also the result when the key already
    // had a callback of this name and the new one was dropped.
    return true;
}

// Builds a temporary callback with nothing but the function name set, just to obtain its ID. This
// works only as long as the ID depends on that name and not on the key or the owner, which the
// probe lacks.
void RemoveKeyCallback(PropertySet *set, const String &key, const String &function) {
    LUAPropertyKeyCallback probe;
    probe.SetLuaFunction(function);
    set->RemoveCallback(key, probe.GetID());
}

} // namespace

// ---- Values and keys ----

static int luaPropertyGet(lua_State *L) {
    LuaCallFrame frame(L, sPropertyGetReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    // The key is copied into a String before the stack is cleared, because Lua may free a string
    // that the stack no longer refers to.
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // PushPropertyValue has to leave one value on the stack, also for a key the set lacks, since
    // Return(1) counts on it.
    if (set.GetObject())
        ScriptManager::PushPropertyValue(L, set, key);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaPropertySet(lua_State *L) {
    // Starts as true so that a missing set ends the call normally; only a refusal by
    // SetPropertyValue leads to the raise at the end.
    bool stored = true;
    {
        // The inner block limits the lifetime of the frame, the handle and the string. A Lua error
        // may leave a C function without running destructors, so they must be gone before the
        // refusal is raised.
        LuaCallFrame frame(L, sPropertySetReg);
        if (!frame.Expect(3))
            return 0;
        Handle<PropertySet> set = ReadSet(L, 1);
        const String key = LuaArguments::ReadString(L, 2);
        // The value is converted from its place on the stack, which is cleared afterwards.
        if (set.GetObject())
            stored = ScriptManager::SetPropertyValue(L, set, key, 3);
        // Runs on success and on refusal alike, so the stack is empty in both cases before the
        // frame is left.
        lua_settop(L, 0);
        if (stored)
            return frame.Return(0);
    }
    // Reached only after a refusal. No return follows, so the call must not come back.
    ScriptMemory::RaiseRefused(L);
}

static int luaPropertyCreate(lua_State *L) {
    // Stays true for a bad type name or a missing set: the first is warned about, the second
    // passes without a word, and neither raises an error.
    bool made = true;
    {
        // Same shape as in luaPropertySet: everything with a destructor lives in this block, so
        // that the raise after it skips none of them.
        LuaCallFrame frame(L, sPropertyCreateReg);
        if (!frame.Expect(3))
            return 0;
        Handle<PropertySet> set = ReadSet(L, 1);
        const String key = LuaArguments::ReadString(L, 2);
        const String typeName = LuaArguments::ReadString(L, 3);
        lua_settop(L, 0);
        // Only the types a property-set file may hold: another (an interface, an instance that
        // needs its owner) would make a value nothing can use or free.
        MetaClassDescription *valueClass = PropertySet::ValueClassNamed(typeName.c_str());
        // The type is judged before the set, so a wrong type name is reported even if the set is
        // missing.
        if (!valueClass) {
            if (ConsoleBase *console = ScriptManager::Console("ScriptError"))
                *console << "Type name \"" << typeName << "\" is invalid.\n";
            // Tells two mistakes apart for the script writer: a type that exists but cannot be a
            // property value, and a name that no type has.
            if (FindMetaClassDescription(typeName.c_str()))
                LuaCallFrame::WarnArgument(L, 3, "names a type no property value can have: \"%s\"", typeName.c_str());
            else
                LuaCallFrame::WarnArgument(L, 3, "names no type: \"%s\"", typeName.c_str());
        } else if (PropertySet *object = set.GetObject()) {
            // The new key's name and value storage count against the scripts' memory limit.
            const size_t bytes = key.size() + valueClass->mClassSize;
            // An existing key of this name may already carry a charge, which has to be set off
            // against the new one.
            PropertySet::KeyInfo *old = object->GetKeyInfo(key, false, false);
            const size_t held = old ? old->HeldForScriptsBytes() : 0;
            // Only the growth is asked for. With "Speed" (5) and a 4-byte class, bytes is 9: a new
            // key asks for 9, and one already holding 9 asks for nothing. Going to a 12-byte class
            // asks for 17 - 9 = 8. The first comparison also keeps the unsigned subtraction from
            // wrapping below zero.
            made = bytes <= held || ScriptMemory::MayHold(L, bytes - held);
            if (made) {
                object->CreateKey(key, valueClass);
                // Looked up afresh because the entry may not have existed before CreateKey. It is
                // given the full amount, not the growth, since the next call compares against the
                // total held.
                if (PropertySet::KeyInfo *created = object->GetKeyInfo(key, false, false))
                    created->HoldForScripts(bytes);
            }
        }
        if (made)
            return frame.Return(0);
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaPropertyRemove(lua_State *L) {
    LuaCallFrame frame(L, sPropertyRemoveReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // A missing set is passed over without an error, and no result tells the script whether the
    // key was there.
    if (PropertySet *object = set.GetObject())
        object->RemoveKey(key);
    return frame.Return(0);
}

static int luaPropertyExists(lua_State *L) {
    LuaCallFrame frame(L, sPropertyExistsReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // A missing set gives false, so a script cannot tell it from a missing key.
    lua_pushboolean(L, object && object->ExistKey(key, true));
    return frame.Return(1);
}

static int luaPropertyKeys(lua_State *L) {
    LuaCallFrame frame(L, sPropertyKeysReg);
    if (!frame.Expect(1))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // Reports the missing set and returns nil rather than an empty table, so that a script can
    // tell it from a set without keys.
    if (!object) {
        if (ConsoleBase *console = ScriptManager::Console("ScriptError"))
            *console << "Property object is nil.\n";
        lua_pushnil(L);
        return frame.Return(1);
    }
    lua_newtable(L);
    // Lua arrays start at 1, so two names end up at indexes 1 and 2 and the script can use the
    // length operator or ipairs on the table.
    int number = 1;
    for (const String &name : KeyList(object, nullptr)) {
        // Pushed with its length, so the name is copied whole whatever characters it has.
        // lua_rawseti then pops it, which leaves the table on top for the next round and as the
        // result.
        lua_pushlstring(L, name.data(), name.size());
        lua_rawseti(L, -2, number++);
    }
    return frame.Return(1);
}

static int luaPropertyGetKeyType(lua_State *L) {
    LuaCallFrame frame(L, sPropertyGetKeyTypeReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    MetaClassDescription *keyClass = object ? object->GetKeyMetaClassDescription(key) : nullptr;
    // Both the key's class and its type name can be null, for example for a missing set; either
    // gives nil. Otherwise the script gets the type's name as a string, not a type object.
    if (keyClass && keyClass->mpTypeName)
        lua_pushstring(L, keyClass->mpTypeName);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaPropertyPrintKeys(lua_State *L) {
    LuaCallFrame frame(L, sPropertyPrintKeysReg);
    if (!frame.Expect(1))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    lua_settop(L, 0);
    // The key list is built only if there is both a set and a console to print to. The console is
    // asked for with a null name here, not with the "ScriptError" used for mistakes.
    if (PropertySet *object = set.GetObject())
        if (ConsoleBase *console = ScriptManager::Console(nullptr))
            for (const String &name : KeyList(object, nullptr))
                *console << name << "\n";
    return frame.Return(0);
}

static int luaPropertyGetValuePropertySet(lua_State *L) {
    LuaCallFrame frame(L, sPropertyGetValuePropertySetReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // Asks where the value is read from; luaPropertyGetKeyPropertySet asks about the key instead,
    // and the two can differ for an inherited key. A missing set becomes an empty handle, which
    // PushPropertySet turns into nil.
    PushPropertySet(L, object ? object->GetValuePropertySet(key) : Handle<PropertySet>());
    return frame.Return(1);
}

static int luaPropertyGetKeyPropertySet(lua_State *L) {
    LuaCallFrame frame(L, sPropertyGetKeyPropertySetReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // Differs from luaPropertyGetValuePropertySet only in this lookup, so a change to the handling
    // of missing sets belongs in both.
    PushPropertySet(L, object ? object->GetKeyPropertySet(key) : Handle<PropertySet>());
    return frame.Return(1);
}

static int luaPropertyMakeLocal(lua_State *L) {
    LuaCallFrame frame(L, sPropertyMakeLocalReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // Decided before MakeKeyLocal runs, as the test would give another answer afterwards. A value
    // that is already local is left alone and the script gets false, so false does not mean
    // failure; a missing set gives false too.
    const bool made = object && !ValueIsLocal(object, key);
    if (made)
        object->MakeKeyLocal(key);
    lua_pushboolean(L, made);
    return frame.Return(1);
}

static int luaPropertyIsLocal(lua_State *L) {
    LuaCallFrame frame(L, sPropertyIsLocalReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // The same test that luaPropertyMakeLocal uses, so true here means that function would have
    // nothing to do.
    lua_pushboolean(L, object && ValueIsLocal(object, key));
    return frame.Return(1);
}

// ---- Parents, callbacks and saving ----

static int luaPropertyAddGlobal(lua_State *L) {
    LuaCallFrame frame(L, sPropertyAddGlobalReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    // The second argument is a handle like the first, and both are read before the stack is
    // cleared.
    Handle<PropertySet> parent = ReadSet(L, 2);
    lua_settop(L, 0);
    // The set refuses itself, its ancestors and its descendants, with a console line.
    if (PropertySet *object = set.GetObject(); object && parent.GetObject())
        object->AddParent(parent);
    return frame.Return(0);
}

static int luaPropertyRemoveGlobal(lua_State *L) {
    LuaCallFrame frame(L, sPropertyRemoveGlobalReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    Handle<PropertySet> parent = ReadSet(L, 2);
    lua_settop(L, 0);
    // Needs the parent at hand as well as the set, so a parent that cannot be resolved is left in
    // place without a message.
    if (PropertySet *object = set.GetObject(); object && parent.GetObject())
        object->RemoveParent(parent, false);
    return frame.Return(0);
}

static int luaPropertyHasGlobal(lua_State *L) {
    LuaCallFrame frame(L, sPropertyHasGlobalReg);
    if (!frame.Expect(2))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    Handle<PropertySet> parent = ReadSet(L, 2);
    lua_settop(L, 0);
    PropertySet *object = set.GetObject();
    // The short-circuit keeps IsMyParent from being called without both sets; if either is missing
    // the answer is false.
    lua_pushboolean(L, object && parent.GetObject() && object->IsMyParent(parent, true));
    return frame.Return(1);
}

static int luaPropertyImportKeyValues(lua_State *L) {
    LuaCallFrame frame(L, sPropertyImportKeyValuesReg);
    if (!frame.Expect(3))
        return 0;
    // Holds the place of an import that this engine does not carry out.
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaPropertyAddKeyCallback(lua_State *L) {
    {
        // The block ends before the raise for the same reason as in luaPropertySet: the frame, the
        // handle and both strings need their destructors run.
        LuaCallFrame frame(L, sPropertyAddKeyCallbackReg);
        if (!frame.Expect(3))
            return 0;
        Handle<PropertySet> set = ReadSet(L, 1);
        const String key = LuaArguments::ReadString(L, 2);
        const String function = LuaArguments::ReadString(L, 3);
        lua_settop(L, 0);
        PropertySet *object = set.GetObject();
        // A missing set and a callback that was added both end the call normally. Only a refusal
        // by the memory limit falls through to the raise.
        if (!object || AddKeyCallback(L, object, key, function))
            return frame.Return(0);
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaPropertyRemoveKeyCallback(lua_State *L) {
    LuaCallFrame frame(L, sPropertyRemoveKeyCallbackReg);
    if (!frame.Expect(3))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    const String function = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    // Removing a callback needs no memory check, so this function has no inner block and no raise.
    if (PropertySet *object = set.GetObject())
        RemoveKeyCallback(object, key, function);
    return frame.Return(0);
}

static int luaPropertyAddMultiKeyCallback(lua_State *L) {
    {
        LuaCallFrame frame(L, sPropertyAddMultiKeyCallbackReg);
        if (!frame.Expect(3))
            return 0;
        Handle<PropertySet> set = ReadSet(L, 1);
        // May be nil in the script. GetObject() then gives null and KeyList falls back to the keys
        // of the first set.
        Handle<PropertySet> keySource = ReadSet(L, 2);
        const String function = LuaArguments::ReadString(L, 3);
        lua_settop(L, 0);
        // Starts as true so that a missing set or an empty key list counts as success.
        bool held = true;
        // The names come from the key source, but the callbacks go on the first set. The
        // assignment inside the condition is intended: the loop stops at the first refusal, and
        // keys handled before it keep their callbacks.
        if (PropertySet *object = set.GetObject())
            for (const String &key : KeyList(object, keySource.GetObject()))
                if (!(held = AddKeyCallback(L, object, key, function)))
                    break;
        if (held)
            return frame.Return(0);
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaPropertyRemoveMultiKeyCallback(lua_State *L) {
    LuaCallFrame frame(L, sPropertyRemoveMultiKeyCallbackReg);
    if (!frame.Expect(3))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    Handle<PropertySet> keySource = ReadSet(L, 2);
    const String function = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    // The names are gathered anew at this call, so a key that has left the key source since the
    // callbacks were added is not visited and keeps its callback.
    if (PropertySet *object = set.GetObject())
        for (const String &key : KeyList(object, keySource.GetObject()))
            RemoveKeyCallback(object, key, function);
    return frame.Return(0);
}

static int luaPropertyDontSaveInSaveGames(lua_State *L) {
    LuaCallFrame frame(L, sPropertyDontSaveInSaveGamesReg);
    if (!frame.Expect(1))
        return 0;
    Handle<PropertySet> set = ReadSet(L, 1);
    lua_settop(L, 0);
    if (PropertySet *object = set.GetObject()) {
        // Clearing the first bit drops a mark left by earlier script changes, and setting the
        // second rules out later ones. Flags of 0x101 become 0x001 and then 0x201, with the other
        // bits kept.
        object->mPropertyFlags.mFlags &= ~kChangedByScript;
        object->mPropertyFlags.mFlags |= kNeverSaved;
    }
    return frame.Return(0);
}
