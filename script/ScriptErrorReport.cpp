#include "script/ScriptErrorReport.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "script/LuaCallFrame.h"
#include "script/ScriptArguments.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObject.h"

namespace {

// The key of a thread's starting function in its table: an address no script can name.
const char kStarterKey = 0;
constexpr const char *kThreadCoroutineField = "__CoRoutine";

// How far up a stack the first Lua function is looked for (the C functions error and pcall, the
// handler itself, lie below it).
constexpr int kRaiseLevels = 16;
// The fields of a table shown, and the length of a text shown.
constexpr int kShownFields = 4;
constexpr size_t kShownText = 40;

// Where the last value that was no text was raised, noted by the handler (empty: nowhere known).
// A fixed buffer: the handler runs inside Lua's error, where nothing may throw.
char gNotedPlace[256];

// "file.lua:line" of a function's chunk (an enciphered twin's under its script's name).
void FormatPlace(const lua_Debug &info, int line, char *out, size_t size) {
    const char *source = info.source ? info.source : "";
    if (source[0] != '@' && source[0] != '=') {
        std::snprintf(out, size, "%s:%d", info.short_src, line);
        return;
    }
    const char *name = source + 1;
    const size_t length = std::strlen(name);
    const bool enciphered = length >= 5 && std::strcmp(name + length - 5, ".lenc") == 0;
    std::snprintf(out, size, "%.*s%s:%d", static_cast<int>(enciphered ? length - 5 : length), name,
                  enciphered ? ".lua" : "", line);
}

// The place of the first Lua function on the state's stack: where the script was when it raised.
bool FormatRaisePlace(lua_State *L, char *out, size_t size) {
    lua_Debug info;
    for (int level = 0; level < kRaiseLevels && lua_getstack(L, level, &info); ++level) {
        if (lua_getinfo(L, "Sl", &info) && info.currentline >= 0) {
            FormatPlace(info, info.currentline, out, size);
            return true;
        }
    }
    return false;
}

bool IsText(lua_State *L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

void AppendShortText(const char *text, size_t length, std::string &out) {
    out += '"';
    out.append(text, length < kShownText ? length : kShownText);
    out += length > kShownText ? "...\"" : "\"";
}

// A field's key or value inside a table's listing.
void AppendShortValue(lua_State *L, int index, std::string &out) {
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
        char number[32];
        std::snprintf(number, sizeof number, "%.14g", lua_tonumber(L, index));
        out += number;
        return;
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char *text = lua_tolstring(L, index, &length);
        AppendShortText(text, length, out);
        return;
    }
    case LUA_TBOOLEAN:
        out += lua_toboolean(L, index) ? "true" : "false";
        return;
    case LUA_TTABLE:
        out += "{...}";
        return;
    default:
        out += lua_typename(L, lua_type(L, index));
        return;
    }
}

bool IsIdentifier(const char *text, size_t length) {
    if (length == 0 || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (size_t i = 1; i < length; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            return false;
    return true;
}

// "{code = 7, [1] = "x", ...}": the first fields of the table (read raw: no script code runs).
void AppendFields(lua_State *L, int table, std::string &out) {
    out += '{';
    int shown = 0;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (shown == kShownFields) {
            out += ", ...";
            lua_pop(L, 2);
            break;
        }
        if (shown++ > 0)
            out += ", ";
        size_t length = 0;
        const char *name = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
        if (name && IsIdentifier(name, length)) {
            out.append(name, length);
        } else {
            out += '[';
            AppendShortValue(L, -2, out);
            out += ']';
        }
        out += " = ";
        AppendShortValue(L, -1, out);
        lua_pop(L, 1);
    }
    out += '}';
}

// The text a table's __tostring makes of it, run protected; false when it has none or fails.
bool AppendToString(lua_State *L, int table, std::string &out) {
    if (!luaL_getmetafield(L, table, "__tostring"))
        return false;
    lua_pushvalue(L, table);
    int status;
    {
        ScriptMemory::Run run(L);
        status = lua_pcall(L, 1, 1, 0);
    }
    if (status != 0 || lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        return false;
    }
    size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    out += "a table whose tostring is ";
    AppendShortText(text, length, out);
    lua_pop(L, 1);
    return true;
}

// The globals' name of the function on top of the stack, read raw; false when none names it.
bool AppendGlobalName(lua_State *L, std::string &out) {
    const int function = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
            out += '"';
            out += lua_tostring(L, -2);
            out += '"';
            lua_pop(L, 2);
            return true;
        }
        lua_pop(L, 1);
    }
    return false;
}

// The function a coroutine was made of: the bottom of its stack, still there after its error.
// "\"room\" (game.lua:3)" for a function the globals name, else "the function at game.lua:3".
void AppendThreadFunction(lua_State *L, lua_State *coroutine, std::string &out) {
    lua_Debug info;
    int deepest = -1;
    if (coroutine) {
        // The stack's depth, found by halving: a deep recursion is not walked level by level.
        int low = 0, high = 1;
        while (lua_getstack(coroutine, high, &info))
            high *= 2;
        if (lua_getstack(coroutine, 0, &info)) {
            while (high - low > 1) {
                const int middle = low + (high - low) / 2;
                (lua_getstack(coroutine, middle, &info) ? low : high) = middle;
            }
            deepest = low;
        }
    }
    if (deepest < 0 || !lua_getstack(coroutine, deepest, &info) || !lua_checkstack(coroutine, 2) ||
        !lua_getinfo(coroutine, "Sf", &info)) {
        out += "an unknown function";
        return;
    }
    lua_xmove(coroutine, L, 1);
    char place[256];
    FormatPlace(info, info.linedefined, place, sizeof place);
    if (std::strcmp(info.what, "main") == 0) {
        out += "the chunk ";
        out += info.short_src;
    } else if (AppendGlobalName(L, out)) {
        if (info.linedefined >= 0) {
            out += " (";
            out += place;
            out += ')';
        }
    } else if (info.linedefined < 0) {
        out += "a native function";
    } else {
        out += "the function at ";
        out += place;
    }
    lua_pop(L, 1);
}

// "started from game.lua:7", from what NoteStarter kept in the thread's table at that index.
void AppendStarter(lua_State *L, const ScriptObject *thread, int table, std::string &out) {
    lua_pushlightuserdata(L, const_cast<char *>(&kStarterKey));
    lua_rawget(L, table);
    lua_Debug info;
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        out += "started by the engine";
    } else if (thread->mStartLine < 0 || !lua_getinfo(L, ">S", &info)) {
        lua_settop(L, table);
        out += "started from a native function";
    } else {
        char place[256];
        FormatPlace(info, thread->mStartLine, place, sizeof place);
        out += "started from ";
        out += place;
    }
}

} // namespace

int ScriptErrorReport::NoteRaise(lua_State *L) {
    gNotedPlace[0] = '\0';
    if (!IsText(L, 1) && !FormatRaisePlace(L, gNotedPlace, sizeof gNotedPlace))
        gNotedPlace[0] = '\0';
    lua_settop(L, 1);
    return 1;
}

void ScriptErrorReport::WarnNoted(lua_State *L, int index) {
    if (IsText(L, index)) {
        gNotedPlace[0] = '\0';
        return;
    }
    std::string line;
    if (gNotedPlace[0]) {
        line += gNotedPlace;
        line += ": ";
    }
    gNotedPlace[0] = '\0';
    line += "an error was raised with ";
    // Once a place, whatever the value: the place is the line up to the value.
    const size_t placeLength = line.size();
    DescribeValue(L, index, line);
    line += ", not a text";
    const std::string_view text(line);
    LuaCallFrame::WarnOnce(text.substr(0, placeLength), text.substr(placeLength), line);
}

void ScriptErrorReport::WarnThread(lua_State *L, ScriptObject *thread, int errorIndex) {
    if (!thread || !lua_checkstack(L, 8))
        return;
    const int base = lua_gettop(L);
    if (errorIndex < 0)
        errorIndex = base + errorIndex + 1;
    const int table = thread->PushTable(L, true);
    lua_State *coroutine = nullptr;
    if (lua_istable(L, table)) {
        lua_pushstring(L, kThreadCoroutineField);
        lua_rawget(L, table);
        coroutine = lua_tothread(L, -1);
        lua_pop(L, 1);
    }
    std::string line = "Thread of ";
    AppendThreadFunction(L, coroutine, line);
    line += ", ";
    if (lua_istable(L, table))
        AppendStarter(L, thread, table, line);
    else
        line += "started by the engine";
    line += ", retired abnormally";
    // A coroutine that raised keeps its stack as it was at the error.
    char place[256];
    const int status = coroutine ? lua_status(coroutine) : 0;
    if (status != 0 && status != LUA_YIELD && FormatRaisePlace(coroutine, place, sizeof place)) {
        line += " at ";
        line += place;
    }
    // Once a place, whatever the value: the place is the line up to the value.
    size_t placeLength = line.size();
    if (!IsText(L, errorIndex)) {
        line += ": an error was raised with ";
        placeLength = line.size();
        DescribeValue(L, errorIndex, line);
        line += ", not a text";
    }
    lua_settop(L, base);
    const std::string_view text(line);
    LuaCallFrame::WarnOnce(text.substr(0, placeLength), text.substr(placeLength), line);
}

void ScriptErrorReport::NoteStarter(lua_State *L, ScriptObject *thread, int table) {
    lua_Debug caller;
    if (!lua_getstack(L, 1, &caller) || !lua_getinfo(L, "fl", &caller))
        return;
    thread->mStartLine = caller.currentline;
    lua_pushlightuserdata(L, const_cast<char *>(&kStarterKey));
    lua_insert(L, -2);
    lua_rawset(L, table);
}

void ScriptErrorReport::DescribeValue(lua_State *L, int index, std::string &out) {
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    if (lua_type(L, index) != LUA_TTABLE || !lua_checkstack(L, 6)) {
        ScriptArguments::DescribeValue(L, index, out);
        return;
    }
    // An engine object's table is named as the argument warnings name it.
    lua_pushstring(L, "__ScriptObject");
    lua_rawget(L, index);
    const bool engineObject = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (engineObject) {
        ScriptArguments::DescribeValue(L, index, out);
        return;
    }
    if (AppendToString(L, index, out))
        return;
    out += "a table ";
    AppendFields(L, index, out);
}
