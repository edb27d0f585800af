/*
 * Turns values on the Lua stack into script objects, resource records, agents and scenes, and
 * words the warnings for values that do not fit. A table is resolved through its "__ScriptObject"
 * field to a ScriptObject, whose mpClass tells what mpObject points to; a resource is represented
 * by its CachedObjInterface record, which needs a further step to reach the object. Strings and
 * numbers are taken as names and go to the resource cache manager or to the functions in
 * ScriptHooks. Failed lookups give null, and the field reads leave the stack top as they found it.
 */
#include "script/ScriptArguments.h"

#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceRequester.h"
#include "script/LuaCallFrame.h"
#include "script/ScriptHooks.h"
#include "script/ScriptObject.h"
#include "script/ScriptState.h"

namespace {

// The class of a script object that stands for a resource. mpObject is untyped, so mpClass must be
// compared with this before mpObject is cast to a record.
MetaClassDescription *RecordClass() { return MetaClassDescription_Typed<CachedObjInterface>::GetMetaClassDescription(); }

void ReportBadObject(lua_State *L, const char *reason) {
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << ScriptState::CallerLocation(L) << ": Parameter is not a valid Quorvane object! ("
                 << reason << ")\n";
}

// The name a script gave for a resource whose extension the function replaced: who asks, with it.
class GivenResourceName final : public ResourceRequester {
public:
    // Both pointers are kept as they are, so the outer requester and the text must outlive this
    // object. GetResourceRecord makes it as a local while the Lua string is still on the stack.
    GivenResourceName(const ResourceRequester *outer, const char *given) : mpOuter(outer), mpGiven(given) {}

    // Appends to out, outermost requester first: if the outer one writes X and the script gave
    // "hero.txt", the result is X, given "hero.txt".
    void Describe(std::string &out) const override {
        if (mpOuter) {
            mpOuter->Describe(out);
            out += ", ";
        }
        out += "given \"";
        out += mpGiven;
        out += '"';
    }

private:
    const ResourceRequester *mpOuter;
    const char *mpGiven;
};

// The engine type name without its "class " or "struct ".
const char *PlainTypeName(const MetaClassDescription *objectClass) {
    // The result points into mpTypeName or a literal, so there is nothing to free. For "class
    // Rule" the first six characters are skipped, which leaves "Rule".
    const char *name = objectClass && objectClass->mpTypeName ? objectClass->mpTypeName : "object";
    for (const char *prefix : {"class ", "struct "})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return name + std::strlen(prefix);
    return name;
}

// The test of word[0] is needed because strchr also finds the terminating zero of the vowel list,
// so an empty word would get "an ".
const char *Article(const char *word) { return word[0] && std::strchr("AEIOUaeiou", word[0]) ? "an " : "a "; }

// The warning of a value that is no resource of the class, apart from the reader's good path.
[[gnu::cold, gnu::noinline]] void WarnNotResource(lua_State *L, int index, const MetaClassDescription *resourceClass) {
    std::string expected;
    ScriptArguments::DescribeClass(resourceClass, expected);
    expected += " or its name";
    ScriptArguments::WarnExpected(L, index, expected.c_str());
}

} // namespace

void ScriptArguments::DescribeClass(const MetaClassDescription *objectClass, std::string &out) {
    // An empty extension counts as none, so such a class is named by its type instead.
    if (objectClass && objectClass->mpExt && objectClass->mpExt[0]) {
        out += "a .";
        out += objectClass->mpExt;
        out += " resource";
        return;
    }
    // Objects that are no resources: an agent, a rule, a playback controller.
    const char *name = PlainTypeName(objectClass);
    out += Article(name);
    out += name;
}

void ScriptArguments::DescribeValue(lua_State *L, int index, std::string &out) {
    switch (lua_type(L, index)) {
    case LUA_TNONE:
        out += "nothing";
        return;
    case LUA_TNIL:
        out += "nil";
        return;
    case LUA_TBOOLEAN:
        out += lua_toboolean(L, index) ? "the boolean true" : "the boolean false";
        return;
    // Formatted from lua_tonumber because lua_tolstring would turn the number in the caller's
    // stack slot into a string. With 14 digits the longest results, such as those with an exponent
    // of e-308, take 21 characters and fit the buffer.
    case LUA_TNUMBER: {
        char number[32];
        std::snprintf(number, sizeof number, "%.14g", lua_tonumber(L, index));
        out += "the number ";
        out += number;
        return;
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char *text = lua_tolstring(L, index, &length);
        // Counted in bytes: a text of 60 is shown whole, one of 61 as its first 60 followed by
        // three dots.
        constexpr size_t kShown = 60;
        out += "the text \"";
        out.append(text, length < kShown ? length : kShown);
        out += length > kShown ? "...\"" : "\"";
        return;
    }
    case LUA_TTABLE:
        break;
    default:
        out += Article(lua_typename(L, lua_type(L, index)));
        out += lua_typename(L, lua_type(L, index));
        return;
    }
    // The push below would shift a relative index. With three values on the stack, -1 becomes 3
    // and still means the table once the key is on top.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_pushstring(L, "__ScriptObject");
    // The raw read keeps an __index metamethod from running or from supplying the field out of
    // another table.
    lua_rawget(L, index);
    ScriptObject *object = ScriptObject::FromStack(L, -1);
    // Read before the pop removes the field. It tells a table whose script object is gone from a
    // plain table that never had one.
    const bool holdsRecord = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!object) {
        out += holdsRecord ? "an object that no longer exists" : "a table";
    } else if (!object->mpObject) {
        out += "an object that no longer exists";
    } else if (object->mpClass == RecordClass()) {
        auto *record = static_cast<CachedObjInterface *>(object->mpObject);
        DescribeClass(record->GetClassDescription(), out);
        out += " (\"";
        out += record->mObjectName.c_str();
        out += "\")";
    } else {
        const char *name = PlainTypeName(object->mpClass);
        out += Article(name);
        out += name;
        out += " object";
    }
}

void ScriptArguments::WarnExpected(lua_State *L, int index, const char *expected) {
    std::string value;
    DescribeValue(L, index, value);
    LuaCallFrame::WarnArgument(L, index, "should be %s, not %s", expected, value.c_str());
}

ScriptObject *ScriptArguments::GetScriptObject(lua_State *L, int index) {
    // A missing argument has the type LUA_TNONE, not LUA_TNIL, so it is reported as "no table"
    // while nil passes quietly.
    const int type = lua_type(L, index);
    if (type == LUA_TNIL)
        return nullptr;
    if (type != LUA_TTABLE) {
        ReportBadObject(L, "no table");
        return nullptr;
    }
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_pushstring(L, "__ScriptObject");
    lua_rawget(L, index);
    // The type decides between two error lines and the lookup. A userdata field for which
    // FromStack finds no object gives null without a line here; HoldsEndedObject recognizes that
    // case for the callers that warn.
    const int field = lua_type(L, -1);
    ScriptObject *record = nullptr;
    if (field == LUA_TNIL)
        ReportBadObject(L, "no script object");
    else if (field != LUA_TUSERDATA && field != LUA_TLIGHTUSERDATA)
        ReportBadObject(L, "script object not userdata");
    else
        record = ScriptObject::FromStack(L, -1);
    lua_pop(L, 1);
    return record;
}

void *ScriptArguments::GetScriptObjectOfClass(lua_State *L, int index, MetaClassDescription *objectClass) {
    ScriptObject *object = GetScriptObject(L, index);
    // An unset hook reaches this as a null class. It has to be refused here, or it would equal the
    // mpClass of a script object that has none.
    if (!object || !object->mpObject || !objectClass)
        return nullptr;
    if (object->mpClass == RecordClass()) {
        // A resource stands for its object only when it is a resource of that class.
        auto *record = static_cast<CachedObjInterface *>(object->mpObject);
        return record->GetClassDescription() == objectClass ? record->GetHandleObjectPointer() : nullptr;
    }
    // Descriptions are compared by address, so an object of a derived class does not pass for its
    // base.
    return object->mpClass == objectClass ? object->mpObject : nullptr;
}

void ScriptArguments::WarnNoScriptObject(lua_State *L, int index) {
    if (!lua_isnoneornil(L, index) && !HoldsEndedObject(L, index))
        WarnExpected(L, index, "an engine object");
}

void ScriptArguments::WarnNotObjectOf(lua_State *L, int index, MetaClassDescription *objectClass) {
    if (lua_isnoneornil(L, index) || HoldsEndedObject(L, index))
        return;
    std::string expected;
    DescribeClass(objectClass, expected);
    WarnExpected(L, index, expected.c_str());
}

// Reads the field itself instead of calling GetScriptObject, which would write an error line for a
// plain table.
bool ScriptArguments::HoldsEndedObject(lua_State *L, int index) {
    if (!lua_istable(L, index))
        return false;
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_pushstring(L, "__ScriptObject");
    lua_rawget(L, index);
    ScriptObject *object = ScriptObject::FromStack(L, -1);
    // Without the userdata test a plain table would count as ended too, since its absent field
    // also yields no object.
    const bool ended = lua_isuserdata(L, -1) && (!object || !object->mpObject);
    lua_pop(L, 1);
    return ended;
}

CachedObjInterface *ScriptArguments::GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass) {
    if (!resourceClass)
        return nullptr;
    // A string or a number (as its text); null for anything else. One call where a test and a read would be two.
    if (const char *given = lua_tostring(L, index)) {
        // The text belongs to Lua and stays valid while the value is on the stack; a number has
        // been converted to a string in its slot by now.
        String name(given);
        String::SetExtension(name, resourceClass->mpExt ? resourceClass->mpExt : "");
        ObjCacheMgr *manager = ObjCacheMgr::Instance();
        if (!manager)
            return nullptr;
        if (name == given)
            return manager->RetrieveObject(name).get();
        // Asked for under another name than the script's: a missing file is reported with both.
        const GivenResourceName requester(ResourceRequester::Current(), given);
        // Declared after requester and so destroyed before it: the scope never outlasts the object
        // it refers to. Both live until RetrieveObject has returned.
        const ResourceRequester::Scope asking(requester);
        return manager->RetrieveObject(name).get();
    }
    ScriptObject *object = GetScriptObject(L, index);
    auto *record = object && object->mpObject && object->mpClass == RecordClass()
                       ? static_cast<CachedObjInterface *>(object->mpObject)
                       : nullptr;
    if (record && record->GetClassDescription() == resourceClass)
        return record;
    // Ended objects are not skipped here as they are in WarnNotObjectOf; the warning calls them
    // "an object that no longer exists".
    if (!lua_isnoneornil(L, index))
        WarnNotResource(L, index, resourceClass);
    return nullptr;
}

Agent *ScriptArguments::GetAgentObject(lua_State *L, int index) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (const char *name = lua_tostring(L, index)) {
        Agent *agent = hooks.findAgent ? hooks.findAgent(name) : nullptr;
        // Without a findAgent hook no name can be resolved, so each one ends in this warning.
        if (!agent)
            LuaCallFrame::WarnArgument(L, index, "names no agent: \"%s\"", name);
        return agent;
    }
    auto *agent =
        static_cast<Agent *>(GetScriptObjectOfClass(L, index, hooks.agentClass ? hooks.agentClass() : nullptr));
    if (!agent && !lua_isnoneornil(L, index))
        WarnExpected(L, index, "an agent");
    return agent;
}

Scene *ScriptArguments::GetSceneObject(lua_State *L, int index) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    MetaClassDescription *sceneClass = hooks.sceneClass ? hooks.sceneClass() : nullptr;
    // lua_isstring also holds for numbers. A name is looked up as a scene resource only; an agent
    // has to come as its table.
    if (lua_isstring(L, index)) {
        CachedObjInterface *record = GetResourceRecord(L, index, sceneClass);
        return record ? static_cast<Scene *>(record->GetHandleObjectPointer()) : nullptr;
    }
    if (void *scene = GetScriptObjectOfClass(L, index, sceneClass))
        return static_cast<Scene *>(scene);
    auto *agent =
        static_cast<Agent *>(GetScriptObjectOfClass(L, index, hooks.agentClass ? hooks.agentClass() : nullptr));
    Scene *scene = agent && hooks.agentScene ? hooks.agentScene(agent) : nullptr;
    // An agent that yields no scene gives null without a warning, because the argument itself was
    // of an accepted kind.
    if (!scene && !agent && !lua_isnoneornil(L, index))
        WarnExpected(L, index, "a scene or an agent");
    return scene;
}
