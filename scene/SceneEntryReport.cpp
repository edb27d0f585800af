#include "scene/SceneEntryReport.h"

#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include <lua.hpp>

#include "Shared/Elements/LogChannel.h"
#include "platform/Cocoa/WarningTally.h"
#include "script/ScriptManager.h"

namespace {

constinit LogChannel gSceneEntryLog("code", "Scene", LogChannel::kWarning);

// The warning tally's places of these warnings: this, then the scene's name in lower case.
constexpr const char *kSceneEntryPlaces = "scene entry\n";

// What the globals hold under names like the function's: the value of its own name when that is no
// function (its type), and the first (in sorted order) global function whose name differs from it
// only in case.
void DescribeAlikeGlobals(lua_State *L, const String &function, std::string &out) {
    lua_pushstring(L, function.c_str());
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int ownType = lua_type(L, -1);
    lua_pop(L, 1);
    std::string alike;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        // Only string keys are read as texts: lua_tostring would turn a number key into a string in
        // place and break the walk.
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            const char *name = lua_tostring(L, -2);
            if (strcasecmp(name, function.c_str()) == 0 && std::strcmp(name, function.c_str()) != 0 &&
                (alike.empty() || alike > name))
                alike = name;
        }
        lua_pop(L, 1);
    }
    if (ownType != LUA_TNIL && ownType != LUA_TFUNCTION) {
        out += " (\"";
        out += function.c_str();
        out += "\" is a ";
        out += lua_typename(L, ownType);
        out += ')';
    }
    if (!alike.empty()) {
        out += "; a function \"";
        out += alike;
        out += "\" exists: is the name misspelled?";
    }
}

} // namespace

void SceneEntryReport::Write(const String &sceneName, const String &function) {
    // Without scripts there is no entry to miss.
    lua_State *L = ScriptManager::GetLuaState();
    if (!L)
        return;
    std::string place = kSceneEntryPlaces;
    for (const char c : std::string_view(sceneName.c_str()))
        place += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (!gSceneEntryLog.CountWarning(place, {}))
        return;
    std::string alike;
    DescribeAlikeGlobals(L, function, alike);
    gSceneEntryLog.FirstWarning(place,
                                "The scene \"%s\" runs no entry: no script defines its entry function \"%s\"%s",
                                sceneName.c_str(), function.c_str(), alike.c_str());
}

void SceneEntryReport::ForgetForTests() { WarningTally::Forget(kSceneEntryPlaces); }
