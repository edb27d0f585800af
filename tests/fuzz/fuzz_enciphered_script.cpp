// Fuzz target: an enciphered script, found as the twin of its plain name, deciphered and compiled
// (not run) in the script manager's Lua state.
#include <lua.hpp>

#include "script/ScriptManager.h"
#include "tests/fuzz/FuzzResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::WriteInput("input.lenc", data, size);
    fuzz::Resources resources;
    ScriptManager::Initialize();
    if (lua_State *L = ScriptManager::GetLuaState())
        ScriptManager::LoadScriptFile(L, "input.lua");
    ScriptManager::Shutdown();
    return 0;
}
