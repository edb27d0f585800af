// The category "LuaText": script functions that drive text agents. The page functions act on the
// agent's text object at once; the others write or read the text keys of the agent's runtime
// property set, which the text object follows at the next key-callback pass.
#include <lua.hpp>

#include "core/Color.h"
#include "meta/d_bool.h"
#include "render/Font.h"
#include "render/RenderObject_Text.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"

// Connects script calls to a text agent by two routes. Page calls go through TextObject to the
// render object on the agent's node, while the rest go through TextRuntimeSet to the agent's
// property set, mostly by way of SetNumberKey, SetColorKey and GetKey. A getter built on GetKey
// therefore sees a value as soon as its setter has stored it, whatever the text object currently
// shows. Arguments are read before the stack is cleared, and results are pushed after it. When the
// agent or its target is missing, setters do nothing and getters return nil.
LUA_SCRIPT_FUNCTION(LuaText, TextSetCurPage, "nil TextSetCurPage(text_agent,page)", "Set the current text page index.");
LUA_SCRIPT_FUNCTION(LuaText, TextGetCurPage, "int TextGetCurPage(text_agent)", "Get the current text page index.");
LUA_SCRIPT_FUNCTION(LuaText, TextGetNumPages, "int TextGetNumPages(text_agent)", "Get the number of text pages.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetWidth, "nil TextSetWidth(text_agent,width)", "Set text width.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetScale, "nil TextSetScale(text_agent,scale)", "Set text scale.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetMinWidth, "nil TextSetMinWidth(text_agent,min_width)", "Set text minimum width.");
LUA_SCRIPT_FUNCTION(LuaText, TextGetMinWidth, "float TextGetMinWidth(text_agent)", "Get text minimum width.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetKerning, "nil TextSetKerning(text_agent,kern)", "Set text kerning.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetFont, "nil TextSetFont(text_agent,font)", "Set text font.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetColor, "nil TextSetColor(text_agent,color)", "Set text color.");
LUA_SCRIPT_FUNCTION(LuaText, TextSetBackgroundColor, "nil TextSetBackgroundColor(text_agent,color)",
                    "Set text background color.");
LUA_SCRIPT_FUNCTION(LuaText, TextGetBackgroundColor, "Color TextGetBackgroundColor(text_agent)",
                    "Get text background color.");
LUA_SCRIPT_FUNCTION(LuaText, TextEnableBackground, "nil TextEnableBackground(text_agent,bEnable)",
                    "Enable / disable text background.");
LUA_SCRIPT_FUNCTION(LuaText, TextSet, "nil TextSet(text_agent,string)", "Set text string.");
LUA_SCRIPT_FUNCTION(LuaText, TextGet, "string TextGet(text_agent)", "Get text string.");

namespace {

// TextSet uses this name to ask for room, to store the text and to record what it holds, and the
// three must agree. TextGet spells the same key out itself, so a rename has to cover both.
constexpr const char *kTextStringKey = "Text String";

// Null when there is no agent or its property set can't be had. The callers test for this instead
// of raising a script error.
PropertySet *TextRuntimeSet(Agent *agent) {
    return agent ? agent->GetProps().GetObject() : nullptr;
}

// Walks from agent to node to text object and gives null at the first step that is missing, so an
// agent that exists but carries no text is treated like no agent at all.
RenderObject_Text *TextObject(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<RenderObject_Text>(String(), false) : nullptr;
}

// The key functions that store a number.
int SetNumberKey(lua_State *L, const LuaFunctionRegObject &reg, const char *key) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // The number is stored as a float, and the key takes that type. GetKey<float> depends on it:
    // TextGetMinWidth would return nil if the width were stored as another type.
    const float value = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    if (PropertySet *props = TextRuntimeSet(agent))
        props->SetKeyValue(key, value);
    return frame.Return(0);
}

// The key functions that store a colour: opaque black, then the table's fields (0 when missing).
int SetColorKey(lua_State *L, const LuaFunctionRegObject &reg, const char *key) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // Starting from a full colour means the key is never given uninitialised components, even if
    // GetColor were to leave the colour untouched.
    Color color(0.0f, 0.0f, 0.0f, 1.0f);
    ScriptManager::GetColor(L, 2, color);
    lua_settop(L, 0);
    if (PropertySet *props = TextRuntimeSet(agent))
        props->SetKeyValue(key, color);
    return frame.Return(0);
}

// The getters: the key's value with its parents searched, nil when absent or of another type.
template <class T, void (*Push)(lua_State *, const T &)>
int GetKey(lua_State *L, const LuaFunctionRegObject &reg, const char *key) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    PropertySet *props = TextRuntimeSet(agent);
    // T must be the type the matching setter stores, since a value of another type counts as
    // absent. The result is a pointer, used at once and not kept beyond the call.
    const T *value = props ? props->GetKeyValue<T>(key, true) : nullptr;
    // The test is on the pointer, not on the value: a minimum width stored as 0 is pushed as 0,
    // and nil is left for a key that can't be read.
    if (value)
        Push(L, *value);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

void PushFloat(lua_State *L, const float &value) { lua_pushnumber(L, value); }
void PushColor(lua_State *L, const Color &value) { ScriptManager::PushColor(L, value); }
// Pushed as a C string, so the result ends at the first zero byte if the text holds one.
void PushString(lua_State *L, const String &value) { lua_pushstring(L, value.c_str()); }

} // namespace

static int luaTextSetCurPage(lua_State *L) {
    LuaCallFrame frame(L, sTextSetCurPageReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const int32_t page = LuaArguments::ReadIndex(L, 2);
    lua_settop(L, 0);
    // The page goes straight to the text object and is not written to any key here, so the
    // property set has no record of it.
    if (RenderObject_Text *text = TextObject(agent))
        text->SetCurPage(page);
    return frame.Return(0);
}

static int luaTextGetCurPage(lua_State *L) {
    LuaCallFrame frame(L, sTextGetCurPageReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    // Nil tells a script that there is no text object, which keeps that case apart from any page
    // number, 0 included.
    if (RenderObject_Text *text = TextObject(agent))
        lua_pushnumber(L, text->GetCurPage());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaTextGetNumPages(lua_State *L) {
    LuaCallFrame frame(L, sTextGetNumPagesReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    if (RenderObject_Text *text = TextObject(agent))
        lua_pushnumber(L, text->GetNumPages());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaTextSetWidth(lua_State *L) { return SetNumberKey(L, sTextSetWidthReg, "Text Width"); }

static int luaTextSetScale(lua_State *L) { return SetNumberKey(L, sTextSetScaleReg, "Text Scale"); }

// Shares its key with TextGetMinWidth, so the two strings must stay the same for the getter to
// return what was set here.
static int luaTextSetMinWidth(lua_State *L) { return SetNumberKey(L, sTextSetMinWidthReg, "Text Min Width"); }

static int luaTextGetMinWidth(lua_State *L) {
    return GetKey<float, &PushFloat>(L, sTextGetMinWidthReg, "Text Min Width");
}

static int luaTextSetKerning(lua_State *L) { return SetNumberKey(L, sTextSetKerningReg, "Text Kerning"); }

static int luaTextSetFont(lua_State *L) {
    LuaCallFrame frame(L, sTextSetFontReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Handle<Font> font = ScriptManager::GetResourceHandle<Font>(L, 2);
    lua_settop(L, 0);
    // The property set is tested before the font, so an agent without one never causes the font to
    // be fetched. If either is missing, the key isn't touched.
    PropertySet *props = TextRuntimeSet(agent);
    // Only a font that is there (or loads now) replaces the one in use.
    if (props && font.GetObject())
        props->SetKeyValue("Text Font", font);
    return frame.Return(0);
}

static int luaTextSetColor(lua_State *L) { return SetColorKey(L, sTextSetColorReg, "Text Color"); }

static int luaTextSetBackgroundColor(lua_State *L) {
    return SetColorKey(L, sTextSetBackgroundColorReg, "Text Background Color");
}

static int luaTextGetBackgroundColor(lua_State *L) {
    return GetKey<Color, &PushColor>(L, sTextGetBackgroundColorReg, "Text Background Color");
}

static int luaTextEnableBackground(lua_State *L) {
    LuaCallFrame frame(L, sTextEnableBackgroundReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // Lua's own rule of truth applies: only nil and false disable the background. The number 0
    // counts as true and enables it.
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    // The switch is wrapped in d_bool so that the key holds that type and not a plain bool; code
    // that reads the key by type has to ask for the same one.
    if (PropertySet *props = TextRuntimeSet(agent))
        props->SetKeyValue("Text Background", d_bool(enable));
    return frame.Return(0);
}

static int luaTextSet(lua_State *L) {
    {
        // The frame and the text live in an inner block so that their destructors have run before
        // RaiseRefused is reached. A Lua error may leave by a long jump, which would skip them if
        // they were still in scope.
        LuaCallFrame frame(L, sTextSetReg);
        if (!frame.Expect(2))
            return 0;
        Agent *agent = ScriptManager::GetAgentObject(L, 1);
        const String text = LuaArguments::ReadString(L, 2);
        lua_settop(L, 0);
        PropertySet *props = TextRuntimeSet(agent);
        // The key keeps the text, and the text object a copy of its own.
        const size_t bytes = sizeof(String) + 2 * text.size();
        // Room is asked for before the key changes, so a refused text leaves the old one in place.
        // A text of 100 bytes asks for sizeof(String) + 200. Without a property set nothing would
        // be stored, so the question is skipped and the call ends normally.
        if (!props || LuaArguments::MayHoldInKey(L, props, kTextStringKey, bytes)) {
            if (props) {
                // The text is stored first and its bytes recorded after, with the same figure that
                // was approved above. If the size formula changes, both calls must keep using the
                // one value.
                props->SetKeyValue(kTextStringKey, text);
                LuaArguments::HoldInKey(props, kTextStringKey, bytes);
            }
            return frame.Return(0);
        }
    }
    // Reached only when the room was refused. The call doesn't return, which is why no result
    // count follows it.
    ScriptMemory::RaiseRefused(L);
}

// An empty text that was stored comes back as an empty string; nil means the key or the property
// set wasn't found, or the key holds something other than a String.
static int luaTextGet(lua_State *L) { return GetKey<String, &PushString>(L, sTextGetReg, "Text String"); }
