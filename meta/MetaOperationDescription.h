#pragma once
// Meta operations: generic operations on reflected objects, identified by a small id. A class
// installs a record for each operation it does in its own way; everything else runs the default
// the caller passes to PerformMetaOperation.
#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;

// (object, its class, the member it was reached through or null, the id's argument record).
using MetaOperationFunction = void (*)(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs);

enum MetaOperationId : int32_t {
    MetaOp_AddToCache = 0,
    Meta_AddToChore = 2,
    MetaOp_AddToChoreAgentInst = 3,
    MetaOp_AddToPanel = 4,
    MetaOp_AllocCachedObjectInfo = 5,
    MetaOp_ConvertFrom = 6,
    MetaOp_CreateAnimMixer = 7,
    Meta_CreateKeyFramedValue = 8,
    MetaOp_EquivalenceID = 9,
    MetaOp_FromStringID = 10,
    MetaOp_GetLengthID = 11,
    MetaOp_InterpolateID = 12,
    MetaOp_LoadDependantResourcesID = 13,
    MetaOp_MouseWheelID = 14,
    MetaOp_ObjectStateID = 15,
    MetaOp_OpenEditorID = 16,
    MetaOp_PrepareToArchive = 17,
    MetaOp_ScriptLockID = 18,
    MetaOp_ScriptUnlockID = 19,
    MetaOp_Serialize = 20,
    MetaOp_BuildVersionInfo = 21, // no class installs one; the builder of version information runs its default
    MetaOp_SetObjectNameID = 22,
    MetaOp_ToStringID = 23,
};

constexpr int32_t kMetaOperationSlotCount = 32;

// One installed operation. A record whose function is null counts as absent.
struct MetaOperationDescription {
    int32_t mId = 0;
    const char *mpOpName = nullptr;
    MetaOperationFunction mpOpFn = nullptr;
};

// The name a class's own record carries: the id's identifier inside double quotes
// ("\"MetaOp_ToStringID\""); null for the ids that have none (1, 21 and those above 23).
const char *GetMetaOperationName(int32_t id);
