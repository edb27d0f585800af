#pragma once
// The engine's side of script objects: the one record that stands for each engine object, records
// made and deleted for the engine, records handed to Lua, and the teardown of them all.
class MetaClassDescription;
class ScriptObject;

class ScriptObjects {
public:
    // The object's record, made when there is none.
    static ScriptObject *GetOrCreate(void *object, MetaClassDescription *objectClass);
    static ScriptObject *Find(void *object);
    static ScriptObject *Create(void *object, MetaClassDescription *objectClass);
    // Deletes a record the engine owns; one Lua owns is left to Lua's collector.
    static void Delete(ScriptObject *record);
    static void TransferToLua(ScriptObject *record);
    // Deletes every record the engine owns that is no script thread: those bound to an object, then
    // the unbound ones.
    static void DeleteAll();
};
