#pragma once
// The static registration record of one native script function. Each category's source file holds
// one record per function, a static object whose construction appends it to the category's list;
// every new Lua state has each record register its function as the global of its name. The record
// stays the function's own for the whole run: the function reads its name and trace flag from it.
#include <lua.hpp>

#include "core/ListNode.h"
#include "core/Set.h"

struct LuaFunctionCategory;

class LuaFunctionRegObject : public ListNode<LuaFunctionRegObject> {
public:
    virtual void Register() = 0;

    // Every record that has registered at least once.
    static const Set<LuaFunctionRegObject *> &RegisteredObjects();

    bool mbTrace = false;
    const char *mpName = nullptr;
    const char *mpSignature = nullptr;
    const char *mpCategory = nullptr;
    const char *mpDescription = nullptr;

protected:
    // Appends the record at the tail of its category's list.
    explicit LuaFunctionRegObject(LuaFunctionCategory &category);
    ~LuaFunctionRegObject() = default;
    LuaFunctionRegObject(const LuaFunctionRegObject &) = delete;
    LuaFunctionRegObject &operator=(const LuaFunctionRegObject &) = delete;

    // Stores the texts and makes the function the global of that name in the script manager's state.
    void RegisterFunction(const char *name, const char *signature, const char *category, const char *description,
                          lua_CFunction function);
};

// Declares the native function lua<Name>, its registration class lua<Name>Reg and the one record
// s<Name>Reg in the category's list. The source file then defines lua<Name>.
#define LUA_SCRIPT_FUNCTION(CategoryName, Name, Signature, Description)                                              \
    static int lua##Name(lua_State *L);                                                                          \
    class lua##Name##Reg final : public LuaFunctionRegObject {                                                   \
    public:                                                                                                      \
        lua##Name##Reg() : LuaFunctionRegObject(g##CategoryName##Category) {}                                        \
        void Register() override {                                                                               \
            RegisterFunction(#Name, Signature, g##CategoryName##Category.mpName, Description, &lua##Name);           \
        }                                                                                                        \
    };                                                                                                           \
    static lua##Name##Reg s##Name##Reg
