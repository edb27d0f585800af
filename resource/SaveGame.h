#pragma once
// Save games ("save" resources): the script that runs the game, where every agent stands and what
// it hangs from, and the property sets that changed during play (runtime sets, flag 0x10, and sets
// a script changed, flag 0x100). A save is written at once; a load is only requested, and carried
// out at the next frame boundary, because it tears down the Lua state that asked for it. The
// parts above this layer (the script manager, the scenes) are reached through SaveGameHooks.
//
// File body: this record, then the bodies of the runtime sets and of the other sets named in it,
// in the order of the name sets, each without its parents.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"

class MetaClassDescription;
class PropertySet;

class SaveGame {
public:
    static constexpr int32_t kRuntimeFlag = 0x10;
    static constexpr int32_t kChangedByScriptFlag = 0x100;

    // Where one agent stood at save time.
    class AgentInfo {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        String mAgentName;
        Vector3 mPosition;      // local position of the agent's node
        Quaternion mQuaternion; // its local rotation
        d_bool mbAttached;      // the node had a parent node
        String mAttachedToAgent;
        String mAttachedToNode; // empty when the node hung from that agent's own node
        bool mbApplied = false; // placed on an existing agent since the load
    };

    SaveGame() = default;

    // Writes the save under the name, its extension set to "save" in the caller's string, into the
    // home directory (the user directory when the home directory cannot be written). The running
    // game is left as it is, also when the write fails, and so is the save of that name written
    // before. False when the name leaves the save folder or the file cannot be written.
    static bool Save(String &name);
    // Replaces a request not yet carried out. A name that leaves the save folder is refused.
    static void RequestLoad(const String &name);
    // The frame's pending load. The file is read and checked completely before the world is reset;
    // a missing or damaged save leaves the running game as it was.
    static void ProcessPendingLoad();
    static bool IsLoadPending();
    // Places the agents of the loaded save that exist now and were not placed since the load.
    static void ApplyAgentInfo();
    // The runtime set of the name: the cached set, the set of a file of that name, else a new empty
    // set flagged runtime handed to the property-set cache.
    static Handle<PropertySet> GetRuntimeProperties(const String &name);
    // Every runtime set of the property-set cache loses its own keys and key callbacks.
    static void ClearRuntimeProperties();
    // The name of the next incremental save of a name: its base (the file name without extension,
    // cut at its first " - "), " - ", one more than the highest number of the base's saves in the
    // home directory and in the user directory (where a read-only install's saves go), ".save".
    static String GetIncrementalSaveName(const String &name);
    // A name stays inside the save folder: not empty, no root or drive, no ".." part.
    static bool IsSafeName(const String &name);
    // The record of the last load.
    static SaveGame &GetLoadedSave();

    static MetaClassDescription *InternalGetMetaClassDescription();
    // The record's own Serialize operation: the default member-wise serializer.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<String> mRuntimePropNames;
    Set<String> mAdditionalPropNames;
};
