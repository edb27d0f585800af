/*
 * Moves values between Lua's stack and the engine's own types, both ways. On the way out, plain
 * values become Lua numbers, booleans or strings, small value types become fresh tables, and the
 * rest are handed over as script objects chosen by class description. On the way in, a reader
 * fixes the stack index, checks the Lua type and fills the caller's value field by field. A reader
 * that finds nothing it can use reports to the ScriptError console and returns with the value as
 * it was, so the caller's starting value doubles as the default.
 */
#include "script/ScriptValues.h"

#include <lua.hpp>

#include <cstdlib>

#include "core/Color.h"
#include "core/ConsoleBase.h"
#include "core/ContainerInterface.h"
#include "core/Polar.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/HandleBase.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHooks.h"
#include "script/ScriptObject.h"
#include "script/ScriptObjects.h"
#include "script/ScriptState.h"

namespace {

// The result is compared by address further down, so a test for a type matches that type's own
// description and not one of a class derived from it.
template <class T> MetaClassDescription *ValueClass() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// Fields are read and written raw: no script code runs inside a conversion.
void SetNumber(lua_State *L, int table, const char *key, float value) {
    // The table index has to be absolute: once the key is pushed, an index of -1 would name the
    // key instead of the table.
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    // Takes both key and value off again, so the table is back on top for the next field and for
    // the caller.
    lua_rawset(L, table);
}

// A missing field reads as 0, as does one that is no number, since lua_tonumber answers 0 for
// both; {x=1} read as a Vector2 gives (1, 0). A numeric text such as "2.5" still counts as 2.5.
float GetNumber(lua_State *L, int table, const char *key) {
    lua_pushstring(L, key);
    // The fetched value replaces the key on the stack, so the single pop below restores the
    // height.
    lua_rawget(L, table);
    const auto value = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// A Handle<T> of any resource type: its one member, the record pointer, at its start.
bool IsHandleClass(MetaClassDescription *valueClass) {
    // Recognised by layout, because each Handle<T> has its own description and a list of them
    // would need an entry for each resource type. A class without members is turned away before
    // its first member is looked at.
    const MetaMemberDescription *record = valueClass->mpFirstMember;
    return record && record->mOffset == 0 &&
           record->GetMemberClassDescription() == ValueClass<Ptr<CachedObjInterface>>();
}

// Whether the text reads as a vector's numbers where the conversion from text reads them: the number
// at its start, then after each of the next two commas (the same one again when there is none), each
// followed only by white space up to its comma or the end. "1,2,3", " 7" and "1, 2" read; "here",
// "1abc" and "1,,3" do not (they still convert: 0 where no number stands).
bool IsVectorText(const char *text) {
    // "1,2" passes like this: the first round reads 1 and moves past the comma, the second reads 2
    // and stops at the end, and the third reads the same 2 again.
    for (int component = 0; component < 3; ++component) {
        char *end = nullptr;
        std::strtod(text, &end);
        // No number stands here. In "1,,3" the second round starts at ",3" and ends on this test.
        if (end == text)
            return false;
        while (*end == ' ' || *end == '\t')
            ++end;
        if (*end != '\0' && *end != ',')
            return false;
        // After the third number a comma is accepted as well, so "1,2,3,4" passes and its fourth
        // number is never looked at.
        if (*end == ',')
            text = end + 1;
    }
    return true;
}

// Returns void so that a reader can report and leave in one return statement. Without a
// ScriptError console the report is dropped and the reader still leaves.
void ReportNotTable(lua_State *L, const char *what) {
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << ScriptState::CallerLocation(L) << what;
}

} // namespace

int ScriptValues::PushVector2(lua_State *L, const Vector2 &value) {
    lua_newtable(L);
    // The top is an absolute index, so it keeps naming the table while SetNumber pushes above it.
    const int table = lua_gettop(L);
    SetNumber(L, table, "x", value.x);
    SetNumber(L, table, "y", value.y);
    return table;
}

int ScriptValues::PushVector3(lua_State *L, const Vector3 &value) {
    lua_newtable(L);
    const int table = lua_gettop(L);
    SetNumber(L, table, "x", value.x);
    SetNumber(L, table, "y", value.y);
    SetNumber(L, table, "z", value.z);
    return table;
}

int ScriptValues::PushColor(lua_State *L, const Color &value) {
    lua_newtable(L);
    const int table = lua_gettop(L);
    SetNumber(L, table, "r", value.r);
    SetNumber(L, table, "g", value.g);
    SetNumber(L, table, "b", value.b);
    SetNumber(L, table, "a", value.a);
    return table;
}

// The script names are yaw for mTheta and pitch for mPhi. GetPolar reads the same three keys, so a
// change of name has to be made in both.
int ScriptValues::PushPolar(lua_State *L, const Polar &value) {
    lua_newtable(L);
    const int table = lua_gettop(L);
    SetNumber(L, table, "r", value.mR);
    SetNumber(L, table, "yaw", value.mTheta);
    SetNumber(L, table, "pitch", value.mPhi);
    return table;
}

void ScriptValues::GetVector2(lua_State *L, int index, Vector2 &value, bool argument) {
    // With three values on the stack, -1 becomes 3. GetNumber pushes a key before it uses the
    // index, which would shift a relative one. Pseudo-indices such as the registry's are negative
    // too, so they cannot be passed here.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index)) {
        if (argument)
            ScriptArguments::WarnExpected(L, index, "a vector (a table of x and y)");
        return ReportNotTable(L, " Vector2 parameter is not a lua table!\n");
    }
    value.x = GetNumber(L, index, "x");
    value.y = GetNumber(L, index, "y");
}

void ScriptValues::GetVector3(lua_State *L, int index, Vector3 &value, bool argument) {
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    constexpr const char *kVector3 = "a vector (a table of x, y and z, or the text \"x,y,z\")";
    // Tables are tried first, then texts. A plain number also passes lua_isstring and is converted
    // as text.
    if (lua_istable(L, index)) {
        value.x = GetNumber(L, index, "x");
        value.y = GetNumber(L, index, "y");
        value.z = GetNumber(L, index, "z");
    } else if (lua_isstring(L, index)) {
        // For a number, lua_tostring turns the stack slot itself into a string.
        const char *given = lua_tostring(L, index);
        // The warning does not stop the conversion: the text is still converted below, whatever it
        // holds.
        if (argument && !IsVectorText(given)) [[unlikely]]
            ScriptArguments::WarnExpected(L, index, kVector3);
        String text(given);
        PerformMetaOperation(&value, ValueClass<Vector3>(), nullptr, MetaOp_FromStringID, nullptr, &text);
    } else {
        if (argument)
            ScriptArguments::WarnExpected(L, index, kVector3);
        ReportNotTable(L, " Vector3 parameter is not a Vector3!\n");
    }
}

void ScriptValues::GetColor(lua_State *L, int index, Color &value, bool argument) {
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index)) {
        if (argument)
            ScriptArguments::WarnExpected(L, index, "a colour (a table of r, g, b and a)");
        return ReportNotTable(L, " Color parameter is not a lua table!\n");
    }
    value.r = GetNumber(L, index, "r");
    value.g = GetNumber(L, index, "g");
    value.b = GetNumber(L, index, "b");
    // An absent alpha reads as 0, not as opaque: {r=1, g=1, b=1} gives a = 0.
    value.a = GetNumber(L, index, "a");
}

void ScriptValues::GetPolar(lua_State *L, int index, Polar &value, bool argument) {
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index)) {
        if (argument)
            ScriptArguments::WarnExpected(L, index, "a polar position (a table of r, yaw and pitch)");
        return ReportNotTable(L, " Polar parameter is not a lua table!\n");
    }
    value.mR = GetNumber(L, index, "r");
    value.mTheta = GetNumber(L, index, "yaw");
    value.mPhi = GetNumber(L, index, "pitch");
}

// The name is used only when the command line hook is set and answers true and the record has a
// cache interface; a record without one is pushed as a script object even then.
void ScriptValues::PushRecord(lua_State *L, CachedObjInterface *record) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (!record) {
        lua_pushnil(L);
    } else if (hooks.isExecutingCommandLine && hooks.isExecutingCommandLine() && record->mpCacheInterface) {
        lua_pushlstring(L, record->mObjectName.data(), record->mObjectName.size());
    } else {
        ScriptObjects::GetOrCreate(record, ValueClass<CachedObjInterface>())->PushTable(L);
    }
}

// The order of the tests matters: exact types come first, then the class from the hook, then the
// container and enum flags, then the handle layout. What none of them claims becomes a script
// object of its own class.
void ScriptValues::PushValue(lua_State *L, void *value, MetaClassDescription *valueClass) {
    if (!value || !valueClass) {
        lua_pushnil(L);
        return;
    }
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (valueClass == ValueClass<int>()) {
        lua_pushnumber(L, static_cast<float>(*static_cast<const int *>(value)));
    } else if (valueClass == ValueClass<float>()) {
        lua_pushnumber(L, *static_cast<const float *>(value));
    } else if (valueClass == ValueClass<d_bool>()) {
        lua_pushboolean(L, *static_cast<const d_bool *>(value) ? 1 : 0);
    } else if (valueClass == ValueClass<String>()) {
        const auto &text = *static_cast<const String *>(value);
        lua_pushlstring(L, text.data(), text.size());
    } else if (valueClass == ValueClass<Vector3>()) {
        PushVector3(L, *static_cast<const Vector3 *>(value));
    } else if (valueClass == ValueClass<Color>()) {
        PushColor(L, *static_cast<const Color *>(value));
    } else if (valueClass == ValueClass<Polar>()) {
        PushPolar(L, *static_cast<const Polar *>(value));
    } else if (hooks.animOrChoreClass && valueClass == hooks.animOrChoreClass()) {
        PushRecord(L, hooks.animOrChoreRecord ? hooks.animOrChoreRecord(value) : nullptr);
    } else if (valueClass->mFlags & MetaClassDescription::kContainer) {
        MetaClassDescription *containerClass = ValueClass<ContainerInterface>();
        // The base may lie at another address than the value, so the script object is made from
        // the cast pointer together with the container class, never from one of them alone.
        void *container = valueClass->CastToBase(value, containerClass);
        if (container)
            ScriptObjects::GetOrCreate(container, containerClass)->PushTable(L);
        else
            lua_pushnil(L);
    } else if (valueClass->mFlags & MetaClassDescription::kScriptEnum) {
        // The enum's first member is taken as the String with its current name, found at that
        // member's offset inside the value; scripts see the text, not a number.
        const MetaMemberDescription *current = valueClass->mpFirstMember;
        if (current) {
            const auto &text = *reinterpret_cast<const String *>(static_cast<const char *>(value) + current->mOffset);
            lua_pushlstring(L, text.data(), text.size());
        } else {
            lua_pushnil(L);
        }
    } else if (IsHandleClass(valueClass)) {
        PushRecord(L, static_cast<HandleBase *>(value)->GetHandleObjectInfo());
    } else {
        ScriptObjects::GetOrCreate(value, valueClass)->PushTable(L);
    }
}
