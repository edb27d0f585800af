// The category "LuaInput": script functions that switch input mappers on and off. The engine runs
// "InputMapperDeactivateAll()" itself when it resets the game world.
#include <lua.hpp>

#include "script/InputMapper.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"

LUA_SCRIPT_FUNCTION(LuaInput, InputMapperDeactivateAll, "nil InputMapperDeactivateAll()",
                    "Deactivates every input mapper.");

static int luaInputMapperDeactivateAll(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperDeactivateAllReg);
    if (!frame.Expect(0))
        return 0;
    InputMapper::DeactivateAll();
    return frame.Return(0);
}
