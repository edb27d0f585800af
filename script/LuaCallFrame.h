#pragma once
// The frame every native script function shares: the argument-count check, the trace line, the
// error prefix (caller location, ":", the function's name in parentheses) and the result-count
// check. Native functions raise no Lua errors; they report on "ScriptError" and go on.
#include <lua.hpp>

class ConsoleBase;
class LuaFunctionRegObject;

class LuaCallFrame {
public:
    LuaCallFrame(lua_State *L, const LuaFunctionRegObject &function) : mL(L), mFunction(function) {}

    int ArgumentCount() const { return lua_gettop(mL); }
    // False, after the error line and with the stack cleared, when the count is not the expected
    // one; else the trace line when the function is traced, and true.
    bool Expect(int count);
    // The trace line, for functions that check no count.
    void Trace();
    // The error prefix on "ScriptError"; the caller writes the rest of the line. Null without a console.
    ConsoleBase *Error();
    // Reports a result count other than the declared one; answers the actual count.
    int Return(int declared);

private:
    lua_State *mL;
    const LuaFunctionRegObject &mFunction;
};
