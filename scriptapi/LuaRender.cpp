// The category "LuaRender": the script switches over the frame drawing. Drawing on and off and the
// present delay are the render device's own state; the lighting mode is two keys of the preferences,
// which the render device follows through its key callbacks.
#include <lua.hpp>

#include <cmath>
#include <cstdint>

#include "meta/d_bool.h"
#include "render/RenderDevice.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaRender, RenderDelay, "nil RenderDelay(numFrames)", "Delay the rendering for a number of frames");
LUA_SCRIPT_FUNCTION(LuaRender, RenderEnable, "nil RenderEnable(onOff)", "Enable/Disable the rendering");
LUA_SCRIPT_FUNCTION(LuaRender, RenderLightmaps, "nil RenderLightmaps(onOff)", "Enable/Disable the lightmaps");

namespace {

// A frame count truncated toward zero; counts beyond what the counter holds stop at its bounds, and
// no number at all counts as none.
int32_t FrameCount(float frames) {
    if (std::isnan(frames))
        return 0;
    if (frames >= 2147483647.0f)
        return INT32_MAX;
    if (frames <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(frames);
}

} // namespace

static int luaRenderDelay(lua_State *L) {
    LuaCallFrame frame(L, sRenderDelayReg);
    if (!frame.Expect(1))
        return 0;
    const int32_t frames = FrameCount(LuaArguments::ReadFloat(L, 1));
    lua_settop(L, 0);
    RenderDevice::AddRenderDelay(frames);
    return frame.Return(0);
}

static int luaRenderEnable(lua_State *L) {
    LuaCallFrame frame(L, sRenderEnableReg);
    if (!frame.Expect(1))
        return 0;
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    RenderDevice::mbRenderEnabled = on;
    return frame.Return(0);
}

static int luaRenderLightmaps(lua_State *L) {
    LuaCallFrame frame(L, sRenderLightmapsReg);
    if (!frame.Expect(1))
        return 0;
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    Handle<PropertySet> hPrefs{String("prefs.prop")};
    if (PropertySet *prefs = hPrefs.GetObject()) {
        // Lightmaps on: the base texture modulated by the lightmap; off: the base texture alone.
        prefs->SetKeyValue("Base Texture only", d_bool(!on));
        prefs->SetKeyValue("Lightmaps only", d_bool(false));
    }
    return frame.Return(0);
}
