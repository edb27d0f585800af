/*
 * Expands one list of names into the category objects, their walkers and the walker table, so a
 * name added there reaches all three.
 */
#include "script/LuaFunctionCategory.h"

#include "script/LuaFunctionRegObject.h"

// LuaAgent, for example, gives gLuaAgentCategory and RegisterLuaAgent.
#define LUA_DEFINE_FUNCTION_CATEGORY(Name)                                                                        \
    constinit LuaFunctionCategory g##Name##Category{#Name, {}};                                                  \
    LinkedList<LuaFunctionRegObject> *Register##Name() { return g##Name##Category.RegisterAll(); }
LUA_FUNCTION_CATEGORIES(LUA_DEFINE_FUNCTION_CATEGORY)
#undef LUA_DEFINE_FUNCTION_CATEGORY

LinkedList<LuaFunctionRegObject> *LuaFunctionCategory::RegisterAll() {
    for (LuaFunctionRegObject *function = mFunctions.mpHead; function;) {
        function->Register();
        function = function->mpNext;
    }
    return &mFunctions;
}

const std::array<LuaFunctionCategory::Walker, 31> &LuaFunctionCategory::Walkers() {
#define LUA_CATEGORY_WALKER(Name) &Register##Name,
    // The size must follow the list: a 32nd name fails to compile, and a missing one leaves a null
    // walker at the end.
    static const std::array<Walker, 31> walkers{LUA_FUNCTION_CATEGORIES(LUA_CATEGORY_WALKER)};
#undef LUA_CATEGORY_WALKER
    return walkers;
}
