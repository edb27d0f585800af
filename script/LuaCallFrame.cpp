#include "script/LuaCallFrame.h"

#include "core/ConsoleBase.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptState.h"

bool LuaCallFrame::Expect(int count) {
    const int received = lua_gettop(mL);
    if (received != count) {
        if (ConsoleBase *console = Error())
            *console << "Expected " << count << " arguments, but received " << received << " arguments\n";
        lua_settop(mL, 0);
        return false;
    }
    Trace();
    return true;
}

void LuaCallFrame::Trace() {
    if (!mFunction.mbTrace)
        return;
    if (ConsoleBase *console = ConsoleFor("ScriptOutput"))
        *console << (mFunction.mpName ? mFunction.mpName : "") << ":" << ScriptState::CallerLocation(mL) << "\n";
}

ConsoleBase *LuaCallFrame::Error() {
    ConsoleBase *console = ConsoleFor("ScriptError");
    if (console)
        *console << ScriptState::CallerLocation(mL) << ":" << "(" << (mFunction.mpName ? mFunction.mpName : "")
                 << ")";
    return console;
}

int LuaCallFrame::Return(int declared) {
    const int actual = lua_gettop(mL);
    if (actual != declared)
        if (ConsoleBase *console = Error())
            *console << "Should have returned " << declared << " values, but is returning " << actual << "\n";
    return actual;
}
