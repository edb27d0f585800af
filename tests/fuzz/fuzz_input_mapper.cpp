// Fuzz target: an input mapper (".imap") loaded through its handle and cache, made active and run
// by the frame's input step: a press and a release of every input its mappings name, and a rollover
// onto the agent and off it, each event carrying the agent, with a Lua function defined under every
// name the mappings call (also with "<AGENT>" standing for the agent's name). Then its mappings are
// edited as the script functions edit them, and the step runs again.
#include <set>
#include <vector>

#include <lua.hpp>

#include "tests/fuzz/FuzzScript.h"

namespace {

// The agent is under the cursor at the first step only: a rollover onto it, then off it.
bool gAgentUnderCursor = false;

bool PickAgent(Agent *&agent, float &x, float &y) {
    agent = gAgentUnderCursor && fuzz::Script::sAgent ? fuzz::Script::sAgent->AsAgent() : nullptr;
    x = 0.25f;
    y = 0.75f;
    gAgentUnderCursor = false;
    return true;
}

// Defines the global of that name as the handler.
void DefineHandler(lua_State *L, const String &name) {
    lua_pushlstring(L, name.c_str(), name.size());
    lua_getfield(L, LUA_GLOBALSINDEX, "FuzzHandler");
    lua_settable(L, LUA_GLOBALSINDEX);
}

void Step(const std::set<InputCode> &codes) {
    for (InputCode code : codes)
        for (InputMapper::EventType type : {InputMapper::eEvent_Down, InputMapper::eEvent_Up})
            InputMapper::QueueRawEvent(code, type, 0.5f, 0.5f, fuzz::Script::sAgent->AsAgent());
    InputMapper::ProcessEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::WriteInput("input.imap", data, size);
    fuzz::Script script;
    ScriptHooks::Get().pickAgentUnderCursor = &PickAgent;
    gAgentUnderCursor = true;
    lua_State *L = ScriptManager::GetLuaState();
    Handle<InputMapper> handle{String("input.imap")};
    InputMapper *mapper = handle.GetObject();
    if (!mapper || !L)
        return 0;
    luaL_loadstring(L, "function FuzzHandler(event)\n"
                       "  handled = (handled or 0) + event.code + event.type\n"
                       "  return event.agentName .. handled\n"
                       "end\n");
    lua_pcall(L, 0, 0, 0);
    std::set<InputCode> codes = {eInputCode_MouseMove};
    for (int32_t i = 0; i < mapper->mMappedEvents.mSize; ++i) {
        const InputMapper::EventMapping &mapping = mapper->mMappedEvents.mpStorage[i];
        codes.insert(mapping.mInputCode);
        DefineHandler(L, mapping.mScriptFunction);
        String named = mapping.mScriptFunction;
        if (const size_t marker = named.find("<AGENT>"); marker != String::npos) {
            named.replace(marker, 7, fuzz::Script::sAgent->mName);
            String::SpacesToUnderscores(named);
            DefineHandler(L, named);
        }
    }
    InputMapper::EnableInput(true);
    mapper->SetActive(true);
    Step(codes);
    if (mapper->mMappedEvents.mSize > 0) {
        const int32_t last = mapper->mMappedEvents.mSize - 1;
        mapper->SetCallback(0, mapper->mMappedEvents.mpStorage[last].mScriptFunction + "(event)");
        mapper->SetInput(last, mapper->mMappedEvents.mpStorage[0].mInputCode);
        mapper->SetEvent(last, InputMapper::eEvent_Up);
        mapper->DeleteEvent(last / 2);
    }
    mapper->AddEvent(eInputCode_MouseMove, InputMapper::eEvent_Down, String("FuzzHandler"));
    Step(codes);
    mapper->SetActive(false);
    InputMapper::DeactivateAll();
    InputMapper::EnableInput(false);
    return 0;
}
