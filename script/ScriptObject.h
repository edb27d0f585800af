#pragma once
// One engine object as Lua sees it: a record here, and in Lua a table whose field "__ScriptObject"
// is a pointer-sized userdata holding the record's address. A record is owned by the engine (the
// registry of the Lua state holds its table and its userdata) until it is handed to Lua; from then
// on Lua's collector frees it with its userdata, through a metatable no script reaches. Script threads are records bound to no object, with their coroutine in
// the table's field "__CoRoutine".
#include <cstdint>

#include "core/ListNode.h"
#include "core/String.h"

struct lua_State;
class MetaClassDescription;
class PlaybackController;

class ScriptObject : public ListNode<ScriptObject> {
public:
    enum State : int32_t {
        eObject = 1,
        eSleeping = 2,
        eRunning = 3,
        eKillRequested = 4,
        eFinished = 5,
        eFailed = 6,
    };

    // The table is made with room for that many fields (a thread's holds three), so that filling
    // them makes it grow no more.
    explicit ScriptObject(int tableFields = 1);
    // Unbinds the record, clears the address in its userdata (a table that outlives the record then
    // reads as no object), drops its registry reference and what it waits on.
    ~ScriptObject();
    ScriptObject(const ScriptObject &) = delete;
    ScriptObject &operator=(const ScriptObject &) = delete;

    void CreateLuaTable(int fields = 1);
    void ReleaseLuaRef();
    // Binds the record to an object (null: to none), script-locking the object while bound.
    void SetObject(void *object, MetaClassDescription *objectClass);
    // Pushes the table (nil when the record has none) and answers its stack index; a record of a
    // class flagged kScriptOwned passes to Lua at its first push unless skipHandOver is set.
    int PushTable(lua_State *L, bool skipHandOver = false);
    void GiveToLua(lua_State *L, bool tableOnTop);
    // The "__gc" of a Lua-owned record's userdata (of a metatable no script reaches).
    static int LuaCollect(lua_State *L);

    void WaitForDialog(int32_t dialogInstance);
    void OnDialogEnd();
    void OnControllerEnd();
    // Drops the end callbacks and the held controller reference.
    void StopWaiting();

    // The record whose userdata is at that stack position; null for any other value, also for the
    // userdata of a record that no longer exists.
    static ScriptObject *FromStack(lua_State *L, int index);

    int32_t mLuaRef = -1;
    int32_t mState = eObject;
    String mName;
    void *mpObject = nullptr;
    MetaClassDescription *mpClass = nullptr;
    PlaybackController *mpAwaitedController = nullptr;
    int32_t mAwaitedDialog = -1;
    bool mbOwnedByLua = false;
    bool mbTimed = false;
    float mSeconds = 0.0f;
    // A thread started from a script: the line of the start call (its function is in the table).
    int32_t mStartLine = -1;

private:
    // The userdata's block, its registry reference and the state generation the table was made
    // in: an engine-owned record's reference keeps the block alive (a script may take it out of the
    // table), and a Lua-owned record lives no longer than its block, whose collector is the
    // engine's own closed metatable.
    ScriptObject **mpUserData = nullptr;
    int32_t mUserDataRef = -1;
    uint32_t mGeneration = 0;

    bool TableIsCurrent() const;
    // Unbinds a record that another has replaced for the same object and hands it to Lua.
    void Retire();
};
