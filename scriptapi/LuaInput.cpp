// The category "LuaInput": script functions that switch input mappers on and off and edit their
// mapped events. The engine runs "InputMapperDeactivateAll()" itself when it resets the game world.
#include <lua.hpp>

#include "script/InputMapper.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"

// Lets scripts switch input mappers and add, change or delete their events by position. The
// wrappers that take a mapper resolve argument 1 through ReadMapper, read the other arguments,
// clear the Lua stack and only then touch the mapper; a mapper that cannot be had makes the call
// do nothing. Edits of an existing event first pass HasEvent. Adding an event or changing a
// callback also asks ScriptMemory for room, and the mapper's mHeldForScripts count is kept in step
// with what scripts have stored in it.
LUA_SCRIPT_FUNCTION(
    LuaInput, InputMapperActivate, "nil InputMapperActivate(inputMapper)",
    "Activate an input mapper.\nOptional 2nd parameter is a boolean: true activates, false deactivates.");
LUA_SCRIPT_FUNCTION(LuaInput, InputMapperDeactivate, "nil InputMapperDeactivate(inputMapper)",
                    "Deactivate an input mapper");
LUA_SCRIPT_FUNCTION(LuaInput, InputMapperDeactivateAll, "nil InputMapperDeactivateAll()",
                    "Deactivate all input mappers");
LUA_SCRIPT_FUNCTION(
    LuaInput, InputMapperAddEvent, "nil InputMapperAddEvent(inputMapper)",
    "Add an event to an input mapper\nOptional parameters are inputCode, eventType, and script callback");
LUA_SCRIPT_FUNCTION(LuaInput, InputMapperDeleteEvent, "nil InputMapperDeleteEvent(inputMapper,eventIndex)",
                    "Delete an event to an input mapper");
LUA_SCRIPT_FUNCTION(LuaInput, InputMapperSetInput,
                    "nil InputMapperSetInput(inputMapper,eventIndex,inputCode)",
                    "Set the input code for a mapped event");
LUA_SCRIPT_FUNCTION(LuaInput, InputMapperSetEvent,
                    "nil InputMapperSetEvent(inputMapper,eventIndex,eventType)",
                    "Set the event type for a mapped event");
LUA_SCRIPT_FUNCTION(LuaInput, InputMapperSetCallback,
                    "nil InputMapperSetCallback(inputMapper,eventIndex,callback)",
                    "Set the callback for a mapped event");

namespace {

// The mapper of argument 1, loaded on demand; null when there is none.
InputMapper *ReadMapper(lua_State *L, Handle<InputMapper> &handle) {
    // The handle is the caller's variable, so it outlives this call and stays in scope for as long
    // as the caller uses the returned pointer.
    handle = ScriptManager::GetResourceHandle<InputMapper>(L, 1);
    return handle.GetObject();
}

// Mapped-event positions outside the mapper's events are no event: nothing is changed.
bool HasEvent(InputMapper *mapper, int32_t index) {
    // The null test comes first because the size is read through the mapper. With three events,
    // positions 0 to 2 pass, while -1 and 3 do not.
    return mapper && index >= 0 && index < mapper->mMappedEvents.mSize;
}

} // namespace

static int luaInputMapperActivate(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperActivateReg);
    // Trace() stands in for Expect() because the number of arguments may vary: the second one is
    // optional.
    frame.Trace();
    Handle<InputMapper> handle;
    InputMapper *mapper = ReadMapper(L, handle);
    // Only an absent second argument means true. An explicit nil makes the stack two high and
    // reads as false, so it deactivates, whereas the number 0 is true in Lua and activates. This
    // has to be worked out before the stack is cleared.
    const bool active = lua_gettop(L) < 2 || lua_toboolean(L, 2);
    lua_settop(L, 0);
    if (mapper)
        mapper->SetActive(active);
    return frame.Return(0);
}

static int luaInputMapperDeactivate(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperDeactivateReg);
    if (!frame.Expect(1))
        return 0;
    Handle<InputMapper> handle;
    InputMapper *mapper = ReadMapper(L, handle);
    lua_settop(L, 0);
    if (mapper)
        mapper->SetActive(false);
    return frame.Return(0);
}

static int luaInputMapperDeactivateAll(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperDeactivateAllReg);
    if (!frame.Expect(0))
        return 0;
    // Mappers activated since the last event pass go too: a world reset must leave none to come on.
    InputMapper::DeactivateAll();
    return frame.Return(0);
}

// The inner block ends the life of the frame, the handle and the callback string before
// RaiseRefused() is reached. Raising the error inside it could jump over their destructors.
static int luaInputMapperAddEvent(lua_State *L) {
    {
        LuaCallFrame frame(L, sInputMapperAddEventReg);
        frame.Trace();
        const int count = lua_gettop(L);
        Handle<InputMapper> handle;
        InputMapper *mapper = ReadMapper(L, handle);
        int32_t code = 0;
        int32_t type = 0;
        String callback;
        // The optional arguments count only up to a total of four. Three arguments give a code and
        // a type with an empty callback; five leave the code and type at 0 and the callback empty,
        // as if only the mapper had been passed.
        if (count >= 2 && count <= 4)
            code = LuaArguments::ReadIndex(L, 2);
        if (count == 3 || count == 4)
            type = LuaArguments::ReadIndex(L, 3);
        if (count == 4)
            callback = LuaArguments::ReadString(L, 4);
        lua_settop(L, 0);
        // Each event a script adds stays until it is deleted or the mapper goes.
        const size_t bytes = mapper ? sizeof(InputMapper::EventMapping) + callback.size() : 0;
        // The room is asked for before anything is added, so a refusal leaves the mapper as it
        // was. Without a mapper the request is for 0 bytes.
        if (ScriptMemory::MayHold(L, bytes)) {
            if (mapper) {
                mapper->AddEvent(static_cast<InputCode>(code), static_cast<InputMapper::EventType>(type), callback);
                // Adds the same figure that MayHold was asked about: one EventMapping plus the
                // length of the callback name.
                mapper->mHeldForScripts.Add(bytes);
            }
            return frame.Return(0);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaInputMapperDeleteEvent(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperDeleteEventReg);
    if (!frame.Expect(2))
        return 0;
    Handle<InputMapper> handle;
    InputMapper *mapper = ReadMapper(L, handle);
    const int32_t index = LuaArguments::ReadIndex(L, 2);
    lua_settop(L, 0);
    if (HasEvent(mapper, index)) {
        // The count is lowered before the event is deleted, because the length of its callback
        // name is read from the event itself. Afterwards this position may hold another event or
        // none.
        mapper->mHeldForScripts.Drop(sizeof(InputMapper::EventMapping) +
                                     mapper->mMappedEvents.mpStorage[index].mScriptFunction.size());
        mapper->DeleteEvent(index);
    }
    return frame.Return(0);
}

static int luaInputMapperSetInput(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperSetInputReg);
    if (!frame.Expect(3))
        return 0;
    Handle<InputMapper> handle;
    InputMapper *mapper = ReadMapper(L, handle);
    const int32_t index = LuaArguments::ReadIndex(L, 2);
    const int32_t code = LuaArguments::ReadIndex(L, 3);
    lua_settop(L, 0);
    // The code is cast to InputCode without a range check; only the event's position is tested
    // here.
    if (HasEvent(mapper, index))
        mapper->SetInput(index, static_cast<InputCode>(code));
    return frame.Return(0);
}

static int luaInputMapperSetEvent(lua_State *L) {
    LuaCallFrame frame(L, sInputMapperSetEventReg);
    if (!frame.Expect(3))
        return 0;
    Handle<InputMapper> handle;
    InputMapper *mapper = ReadMapper(L, handle);
    const int32_t index = LuaArguments::ReadIndex(L, 2);
    const int32_t type = LuaArguments::ReadIndex(L, 3);
    lua_settop(L, 0);
    if (HasEvent(mapper, index))
        mapper->SetEvent(index, static_cast<InputMapper::EventType>(type));
    return frame.Return(0);
}

// Uses the same inner block as luaInputMapperAddEvent, so that the frame, handle and string are
// gone before an error is raised.
static int luaInputMapperSetCallback(lua_State *L) {
    {
        LuaCallFrame frame(L, sInputMapperSetCallbackReg);
        if (!frame.Expect(3))
            return 0;
        Handle<InputMapper> handle;
        InputMapper *mapper = ReadMapper(L, handle);
        const int32_t index = LuaArguments::ReadIndex(L, 2);
        const String callback = LuaArguments::ReadString(L, 3);
        lua_settop(L, 0);
        const bool has = HasEvent(mapper, index);
        // A missing event skips the memory question, so such a call ends quietly and never raises.
        // Otherwise room is asked for the whole new name, not the difference: replacing 10
        // characters with 12 asks for 12.
        if (!has || ScriptMemory::MayHold(L, callback.size())) {
            if (has) {
                // The mapper holds the new name (what it keeps of it) in place of the old one.
                const String &stored = mapper->mMappedEvents.mpStorage[index].mScriptFunction;
                // The order matters because stored refers to the event's own string. Its size is
                // the old name's length here and the new name's length once SetCallback has run.
                mapper->mHeldForScripts.Drop(stored.size());
                mapper->SetCallback(index, callback);
                mapper->mHeldForScripts.Add(stored.size());
            }
            return frame.Return(0);
        }
    }
    // Reached only when the event exists and the room was refused; the old callback is then still
    // in place and still counted.
    ScriptMemory::RaiseRefused(L);
}
