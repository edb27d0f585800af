/*
 * Turns an operation id into its quoted name by indexing a fixed table, with a range check first.
 */
#include "meta/MetaOperationDescription.h"

namespace {

// The position is the id, so the nulls at 1 and 21 must stay to keep later names in place:
// Serialize has to sit at 20.
constexpr const char *kQuotedNames[] = {
    "\"MetaOp_AddToCache\"",
    nullptr,
    "\"Meta_AddToChore\"",
    "\"MetaOp_AddToChoreAgentInst\"",
    "\"MetaOp_AddToPanel\"",
    "\"MetaOp_AllocCachedObjectInfo\"",
    "\"MetaOp_ConvertFrom\"",
    "\"MetaOp_CreateAnimMixer\"",
    "\"Meta_CreateKeyFramedValue\"",
    "\"MetaOp_EquivalenceID\"",
    "\"MetaOp_FromStringID\"",
    "\"MetaOp_GetLengthID\"",
    "\"MetaOp_InterpolateID\"",
    "\"MetaOp_LoadDependantResourcesID\"",
    "\"MetaOp_MouseWheelID\"",
    "\"MetaOp_ObjectStateID\"",
    "\"MetaOp_OpenEditorID\"",
    "\"MetaOp_PrepareToArchive\"",
    "\"MetaOp_ScriptLockID\"",
    "\"MetaOp_ScriptUnlockID\"",
    "\"MetaOp_Serialize\"",
    nullptr,
    "\"MetaOp_SetObjectNameID\"",
    "\"MetaOp_ToStringID\"",
};

} // namespace

const char *GetMetaOperationName(int32_t id) {
    // The table ends at 23, so ids 24 to 31 are refused here although they fit the 32 slots.
    if (id < 0 || id >= static_cast<int32_t>(sizeof kQuotedNames / sizeof kQuotedNames[0]))
        return nullptr;
    return kQuotedNames[id];
}
