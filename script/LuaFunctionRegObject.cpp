/*
 * Fills a record's texts, publishes its function as a Lua global and remembers the record, on
 * every walk of its category.
 */
#include "script/LuaFunctionRegObject.h"

#include "script/LuaCompat.h"
#include "script/LuaFunctionCategory.h"
#include "script/ScriptState.h"

namespace {

Set<LuaFunctionRegObject *> &Registered() {
    static Set<LuaFunctionRegObject *> registered;
    return registered;
}

} // namespace

LuaFunctionRegObject::LuaFunctionRegObject(LuaFunctionCategory &category) { category.mFunctions.AddTail(this); }

const Set<LuaFunctionRegObject *> &LuaFunctionRegObject::RegisteredObjects() { return Registered(); }

void LuaFunctionRegObject::RegisterFunction(const char *name, const char *signature, const char *category,
                                            const char *description, lua_CFunction function) {
    // Only the pointers are kept, so the texts must outlive the record.
    mpName = name;
    mpSignature = signature;
    mpCategory = category;
    mpDescription = description ? description : "";
    // Without a state only the global is skipped; the record still counts as registered.
    if (lua_State *L = ScriptState::Get())
        LuaCompat::RegisterGlobal(L, name, function);
    Registered().insert(this);
}
