/*
 * Passes calls for world events on to the script manager, with agents wrapped as script objects.
 */
#include "scene/ScriptCallback.h"

#include "scene/Agent.h"
#include "script/ScriptManager.h"

namespace {

ScriptObject *ScriptObjectOf(Agent *agent) {
    return agent ? ScriptManager::GetOrCreateScriptObject(
                       agent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription())
                 : nullptr;
}

} // namespace

bool ScriptCallback::Exists(const String &name) {
    return !name.empty() && ScriptManager::FunctionExists(name);
}

void ScriptCallback::Call(const String &name, Agent *first, Agent *second) {
    ScriptObject *firstObject = ScriptObjectOf(first);
    ScriptObject *secondObject = ScriptObjectOf(second);
    // Arguments close up to the front: with a null first agent, the second becomes the function's
    // first argument and nothing follows it.
    ScriptManager::CallFunction(name, firstObject ? firstObject : secondObject,
                                firstObject ? secondObject : nullptr);
}
