#include "script/ScriptProperties.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "core/Color.h"
#include "core/ConsoleBase.h"
#include "core/Polar.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/KeyValue.h"
#include "resource/PropertySet.h"
#include "script/LuaCallFrame.h"
#include "script/ScriptHooks.h"
#include "script/ScriptMemory.h"
#include "script/ScriptArguments.h"
#include "script/ScriptObject.h"
#include "script/ScriptState.h"
#include "script/ScriptValues.h"

namespace {

// Set flags: never saved, runtime, and changed by a script (so kept in save games).
constexpr int32_t kNeverSaved = 0x200;
constexpr int32_t kRuntime = 0x10;
constexpr int32_t kChangedByScript = 0x100;

template <class T> MetaClassDescription *PropertyClass() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Truncated toward zero, and held to the range of int.
int ToInt(lua_Number number) {
    const double value = std::trunc(static_cast<double>(number));
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

bool IsHandleOf(MetaClassDescription *valueClass) {
    const MetaMemberDescription *record = valueClass ? valueClass->mpFirstMember : nullptr;
    return record && record->mOffset == 0 &&
           record->GetMemberClassDescription() == PropertyClass<Ptr<CachedObjInterface>>();
}

// The resource record a table's script object stands for; null for none.
CachedObjInterface *RecordOfTable(lua_State *L, int index) {
    ScriptObject *object = ScriptArguments::GetScriptObject(L, index);
    if (!object || !object->mpObject || object->mpClass != PropertyClass<CachedObjInterface>())
        return nullptr;
    return static_cast<CachedObjInterface *>(object->mpObject);
}

void ReportUnsupported(lua_State *L) {
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << ScriptState::CallerLocation(L) << " Property value not a supported type!\n";
}

// A table given for a key, by the key's class.
void SetKeyFromTable(lua_State *L, PropertySet *set, const String &key, int index, MetaClassDescription *keyClass) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (keyClass == PropertyClass<Vector3>()) {
        Vector3 value(0.0f, 0.0f, 0.0f);
        ScriptValues::GetVector3(L, index, value);
        set->SetKeyValue(key, value);
    } else if (keyClass == PropertyClass<Color>()) {
        Color value(0.0f, 0.0f, 0.0f, 1.0f);
        ScriptValues::GetColor(L, index, value);
        set->SetKeyValue(key, value);
    } else if (keyClass == PropertyClass<Polar>()) {
        Polar value(1.0f, 0.0f, 0.0f);
        ScriptValues::GetPolar(L, index, value);
        set->SetKeyValue(key, value);
    } else if (keyClass == PropertyClass<Handle<PropertySet>>()) {
        Handle<PropertySet> value;
        value.SetObject(RecordOfTable(L, index));
        set->SetKeyValue(key, value);
    } else if (IsHandleOf(keyClass)) {
        // A handle of another resource type takes the record by its name, through the handle's
        // own typed lookup, which refuses a record of another type.
        KeyValue value;
        value.Set(nullptr, keyClass);
        if (CachedObjInterface *record = RecordOfTable(L, index))
            PerformMetaOperation(value.GetData(), keyClass, nullptr, MetaOp_FromStringID, nullptr,
                                 &record->mObjectName);
        set->GetKeyInfo(key, true, false)->SetValue(value.GetData(), keyClass);
    } else if (hooks.animOrChoreClass && keyClass == hooks.animOrChoreClass()) {
        CachedObjInterface *record = RecordOfTable(L, index);
        KeyValue value;
        value.Set(set->GetKeyValuePtr(key, true), keyClass);
        if (record && hooks.setAnimOrChoreRecord && hooks.setAnimOrChoreRecord(value.GetData(), record))
            set->GetKeyInfo(key, true, false)->SetValue(value.GetData(), keyClass);
    } else if (keyClass == PropertyClass<String>()) {
        String text;
        ScriptObject *object = ScriptArguments::GetScriptObject(L, index);
        if (object && object->mpObject && object->mpClass)
            PerformMetaOperation(object->mpObject, object->mpClass, nullptr, MetaOp_ToStringID, nullptr, &text);
        if (text.empty())
            ReportUnsupported(L);
        else
            set->SetKeyValue(key, text);
    } else {
        ReportUnsupported(L);
    }
}

// Beside the console's line of a key no set holds: who set it, from which script line, in which set.
[[gnu::cold, gnu::noinline]] void WarnMissingKey(lua_State *L, const PropertySet *set, const String &key) {
    std::string line;
    if (!LuaCallFrame::DescribeCurrent(L, line)) {
        // A field of a property set's table, assigned by a script.
        line += "a property set's field";
        std::string where;
        if (LuaCallFrame::AppendCaller(L, where))
            line += " (" + where + ")";
    }
    line += ": the property set ";
    if (set->mCacheRecord && !set->mCacheRecord->mObjectName.empty())
        line += std::string("\"") + set->mCacheRecord->mObjectName.c_str() + "\"";
    else
        line += "of no name";
    line += " holds no key \"";
    // Once a place (who set it, from which line, in which set), whatever the key.
    const size_t placeLength = line.size();
    line += key.c_str();
    line += "\", nor does any set it inherits from; nothing was set";
    const std::string_view text(line);
    LuaCallFrame::WarnOnce(text.substr(0, placeLength), key.c_str(), line);
}

// The property set a metatable access names: the set of the resource record the table stands
// for. A table without a script object of a property-set record (the metatable copied onto a
// foreign table) names none.
PropertySet *SetOfTable(lua_State *L, int index) {
    if (!lua_istable(L, index))
        return nullptr;
    lua_pushstring(L, "__ScriptObject");
    lua_rawget(L, index);
    ScriptObject *object = ScriptObject::FromStack(L, -1);
    lua_pop(L, 1);
    if (!object || !object->mpObject || object->mpClass != PropertyClass<CachedObjInterface>())
        return nullptr;
    auto *record = static_cast<CachedObjInterface *>(object->mpObject);
    if (record->GetClassDescription() != PropertyClass<PropertySet>())
        return nullptr;
    return static_cast<PropertySet *>(record->GetHandleObjectPointer());
}

} // namespace

void ScriptProperties::PushKeyValue(lua_State *L, PropertySet *set, const String &key) {
    MetaClassDescription *keyClass = set ? set->GetKeyMetaClassDescription(key) : nullptr;
    void *value = set ? set->GetKeyValuePtr(key, true) : nullptr;
    if (!keyClass || !value) {
        if (ConsoleBase *console = ConsoleFor(nullptr))
            *console << ScriptState::CallerLocation(L) << ":" << "Property Value Key \"" << key << "\" was not found.\n";
        lua_pushnil(L);
        return;
    }
    ScriptValues::PushValue(L, value, keyClass);
}

void ScriptProperties::PushPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key) {
    PushKeyValue(L, set.GetObject(), key);
}

bool ScriptProperties::SetKeyValue(lua_State *L, PropertySet *set, const String &key, int index) {
    if (!set)
        return true;
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    if (!set->ExistKey(key, true)) {
        if (ConsoleBase *console = ConsoleFor("ScriptError"))
            *console << "Key \"" << key << "\" not found in property set\n";
        WarnMissingKey(L, set, key);
        return true;
    }
    if (!(set->mPropertyFlags.mFlags & (kNeverSaved | kRuntime)))
        set->mPropertyFlags.mFlags |= kChangedByScript;
    MetaClassDescription *keyClass = set->GetKeyMetaClassDescription(key);
    const int type = lua_type(L, index);
    if (type == LUA_TNIL)
        return true;
    // The set then holds for the script the key's name, its value's storage and any text; the
    // scripts' memory limit counts it, as it counts Lua's bytes.
    size_t textLength = 0;
    if (type == LUA_TSTRING)
        lua_tolstring(L, index, &textLength);
    const size_t bytes = key.size() + (keyClass ? keyClass->mClassSize : 0) + textLength;
    PropertySet::KeyInfo *own = set->GetKeyInfo(key, false, false);
    const size_t held = own ? own->HeldForScriptsBytes() : 0;
    if (bytes > held && !ScriptMemory::MayHold(L, bytes - held))
        return false;
    StoreValue(L, set, key, index, keyClass, type);
    if ((own = set->GetKeyInfo(key, false, false)) != nullptr)
        own->HoldForScripts(bytes);
    return true;
}

void ScriptProperties::StoreValue(lua_State *L, PropertySet *set, const String &key, int index,
                                  MetaClassDescription *keyClass, int type) {
    if (lua_isnumber(L, index) &&
        (type == LUA_TNUMBER || keyClass == PropertyClass<float>() || keyClass == PropertyClass<int>())) {
        // Numeric text counts as its number for number keys; for any other key it is text.
        const lua_Number number = lua_tonumber(L, index);
        if (keyClass == PropertyClass<float>())
            set->SetKeyValue(key, static_cast<float>(number));
        else if (keyClass == PropertyClass<int>())
            set->SetKeyValue(key, ToInt(number));
        return;
    }
    if (type == LUA_TBOOLEAN) {
        // A boolean fits only a boolean key: any other key keeps its class and its value.
        if (keyClass == PropertyClass<d_bool>())
            set->SetKeyValue(key, d_bool(lua_toboolean(L, index) != 0));
    } else if (type == LUA_TSTRING) {
        if (!set->ExistKey(key, false))
            set->MakeKeyLocal(key);
        String text(lua_tostring(L, index));
        if (void *value = set->GetKeyValuePtr(key, false))
            PerformMetaOperation(value, set->GetKeyMetaClassDescription(key), nullptr, MetaOp_FromStringID, nullptr,
                                 &text);
        set->NotifyKeyChanged(key);
    } else if (type == LUA_TTABLE) {
        SetKeyFromTable(L, set, key, index, keyClass);
    }
}

bool ScriptProperties::SetPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key, int index) {
    return SetKeyValue(L, set.GetObject(), key, index);
}

int ScriptProperties::PropertyIndex(lua_State *L) {
    const ScriptMemory::EngineWork work;
    PropertySet *set = SetOfTable(L, 1);
    const char *key = lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER ? lua_tostring(L, 2) : nullptr;
    if (!set || !key || !*key)
        return 0;
    PushKeyValue(L, set, String(key));
    return 1;
}

int ScriptProperties::PropertyNewIndex(lua_State *L) {
    bool stored = true;
    {
        const ScriptMemory::EngineWork work;
        PropertySet *set = SetOfTable(L, 1);
        const char *key = lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER ? lua_tostring(L, 2) : nullptr;
        if (set && key)
            stored = SetKeyValue(L, set, String(key), 3);
    }
    if (!stored)
        ScriptMemory::RaiseRefused(L);
    return 0;
}
