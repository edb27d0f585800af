#pragma once
// Which script objects exist, and which one stands for each engine object. The object map holds
// the engine-owned records bound to an object, ordered by the object's address; the live set holds
// every record, so that an address read back from Lua is trusted only while its record exists.
#include <unordered_set>

#include "core/Map.h"

class ScriptObject;

class ScriptObjectRegistry {
public:
    static ScriptObject *Find(void *object);
    // Maps the object to the record; answers the record mapped before, if another.
    static ScriptObject *Bind(void *object, ScriptObject *record);
    // Drops the object's entry when it names this record.
    static void Unbind(void *object, const ScriptObject *record);
    // The record of the lowest object address; null when the map is empty.
    static ScriptObject *First();

    static void AddLive(ScriptObject *record) { sLive.insert(record); }
    static void RemoveLive(ScriptObject *record) { sLive.erase(record); }
    static bool IsLive(const ScriptObject *record) { return sLive.count(const_cast<ScriptObject *>(record)) != 0; }
    static const std::unordered_set<ScriptObject *> &Live() { return sLive; }

private:
    static Map<void *, ScriptObject *> sObjects;
    static std::unordered_set<ScriptObject *> sLive;
};
