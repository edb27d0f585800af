/*
 * Finds, replaces and drops the record that stands for an engine object, without deleting any
 * record itself.
 */
#include "script/ScriptObjectRegistry.h"

Map<void *, ScriptObject *> ScriptObjectRegistry::sObjects;
std::unordered_set<ScriptObject *> ScriptObjectRegistry::sLive;

ScriptObject *ScriptObjectRegistry::Find(void *object) {
    const auto it = sObjects.find(object);
    return it == sObjects.end() ? nullptr : it->second;
}

ScriptObject *ScriptObjectRegistry::Bind(void *object, ScriptObject *record) {
    auto [it, inserted] = sObjects.try_emplace(object, record);
    if (inserted || it->second == record)
        return nullptr;
    ScriptObject *previous = it->second;
    it->second = record;
    return previous;
}

void ScriptObjectRegistry::Unbind(void *object, const ScriptObject *record) {
    const auto it = sObjects.find(object);
    // A record that Bind has replaced unbinds late: the entry then names its successor and has to
    // stay.
    if (it != sObjects.end() && it->second == record)
        sObjects.erase(it);
}

ScriptObject *ScriptObjectRegistry::First() { return sObjects.empty() ? nullptr : sObjects.begin()->second; }
