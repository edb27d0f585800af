/*
 * Calls a Lua function from the words of a command line and collects its results as texts. The
 * first word is resolved to a function, the others are pushed as typed values, and the call runs
 * as a script thread. The results are then passed one by one through Lua's tostring. The stack
 * height is noted at the start and restored on every path that pushed something.
 */
#include "engine/LuaCommandCall.h"

#include <cctype>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "script/LuaCompat.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"

namespace {

// Pushes the value named by a global name or a '.'-separated field path; true when it is a function.
bool PushFunction(lua_State *L, const String &path) {
    size_t start = 0;
    size_t dot = path.find('.');
    lua_pushlstring(L, path.data(), dot == String::npos ? path.size() : dot);
    lua_rawget(L, LUA_GLOBALSINDEX);
    while (dot != String::npos) {
        start = dot + 1;
        dot = path.find('.', start);
        // A raw read needs a table, so a path through any other value ends here.
        if (!lua_istable(L, -1))
            return false;
        lua_pushlstring(L, path.data() + start, (dot == String::npos ? path.size() : dot) - start);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    return lua_isfunction(L, -1);
}

// A word the command line would have written without quotes.
bool IsBareWord(const String &word) {
    if (word.empty())
        return false;
    if (word == "true" || word == "false" || word == "nil")
        return true;
    // The cast matters because isalpha is undefined for negative char values. A letter makes "1e5"
    // or "0x10" a string, while "-1.5" stays bare.
    for (char c : word)
        if (std::isalpha(static_cast<unsigned char>(c)) || c == ',')
            return false;
    return true;
}

void PushWord(lua_State *L, const String &word) {
    if (!IsBareWord(word)) {
        lua_pushlstring(L, word.data(), word.size());
    } else if (word == "true" || word == "false") {
        lua_pushboolean(L, word == "true");
    } else if (word == "nil") {
        lua_pushnil(L);
    } else {
        // Lua's own conversion decides what is a number: "10" becomes 10, while "1-2" stays a
        // string.
        lua_pushlstring(L, word.data(), word.size());
        if (lua_isnumber(L, -1)) {
            const lua_Number number = lua_tonumber(L, -1);
            lua_pop(L, 1);
            lua_pushnumber(L, number);
        }
    }
}

void ReportMissingFunction(const String &name) {
    if (ConsoleBase *console = ScriptManager::Console("ScriptError"))
        *console << "Function \"" << name << "\" does not exist.\n";
}

} // namespace

DCArray<String> CallLuaCommand(const DCArray<String> &words) {
    DCArray<String> results;
    lua_State *L = ScriptManager::GetLuaState();
    // The room covers the function, its arguments and the few temporaries of the path lookup and
    // the tostring calls.
    if (!L || words.mSize < 1 || !lua_checkstack(L, words.mSize + 4))
        return results;
    const int base = lua_gettop(L);
    if (!PushFunction(L, words.mpStorage[0])) {
        ReportMissingFunction(words.mpStorage[0]);
        lua_settop(L, base);
        return results;
    }
    const int function = lua_gettop(L);
    for (int32_t i = 1; i < words.mSize; ++i)
        PushWord(L, words.mpStorage[i]);
    ScriptManager::StartThread(L, function);
    // Each value the call returned or yielded first, as tostring makes it.
    const int top = lua_gettop(L);
    for (int index = base + 1; index <= top; ++index) {
        LuaCompat::GetGlobal(L, "tostring");
        lua_pushvalue(L, index);
        ScriptMemory::Run run(L);
        // Protected, because a __tostring metamethod may fail; that value is reported and skipped,
        // and the loop goes on. The text is copied before the stack is cut, since Lua owns it only
        // while it is there.
        if (lua_pcall(L, 1, 1, 0) != 0)
            LuaCompat::Alert(L, lua_tostring(L, -1));
        else if (const char *value = lua_tostring(L, -1))
            results.Push_Back(String(value));
        lua_settop(L, top);
    }
    // The results leave the stack before the collection so that it can reclaim them.
    lua_settop(L, base);
    ScriptManager::CollectGarbage();
    return results;
}
