#pragma once
// The categories of native script functions: one list of registration records per category, filled
// by static construction before the program starts (the lists are constant-initialised, so they are
// empty before the first record of any file is made), and one walker per category that registers
// every record of its list, head to tail, into the current Lua state.
#include <array>

#include "core/LinkedList.h"

class LuaFunctionRegObject;

struct LuaFunctionCategory {
    using Walker = LinkedList<LuaFunctionRegObject> *(*)();

    const char *mpName;
    LinkedList<LuaFunctionRegObject> mFunctions;

    // Calls Register on each record, reading the next link after the call; answers the list.
    LinkedList<LuaFunctionRegObject> *RegisterAll();

    // The walkers in registration order.
    static const std::array<Walker, 31> &Walkers();
};

// In registration order.
#define LUA_FUNCTION_CATEGORIES(X)                                                                                \
    X(LuaAgent) X(LuaAnimation) X(LuaAudio) X(LuaCamera) X(LuaChore) X(LuaCursor) X(LuaDialog) X(LuaFile)          \
    X(LuaInput) X(LuaMisc) X(LuaPlaybackController) X(LuaPropertySet) X(LuaResource) X(LuaRollover) X(LuaScene)    \
    X(LuaShader) X(LuaSkeleton) X(LuaLanguage) X(LuaText) X(LuaThread) X(LuaWalkBoxes) X(LuaRender)                \
    X(LuaKyvHacks) X(LuaSubtitle) X(LuaContainer) X(LuaMesh) X(LuaMovie) X(LuaGameLogic) X(LuaRules) X(LuaPath)    \
    X(LuaTexture)

#define LUA_DECLARE_FUNCTION_CATEGORY(Name)                                                                       \
    extern constinit LuaFunctionCategory g##Name##Category;                                                      \
    LinkedList<LuaFunctionRegObject> *Register##Name();
LUA_FUNCTION_CATEGORIES(LUA_DECLARE_FUNCTION_CATEGORY)
#undef LUA_DECLARE_FUNCTION_CATEGORY
