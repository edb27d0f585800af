/*
 * Connects chores to the script layer. Initialize fills three hooks with the functions below,
 * through which scripts find the AnimOrChore class and read or set the record in such a value, and
 * then has the chore classes described. Shutdown empties the same hooks, so code that uses them
 * has to allow for null.
 */
#include "chore/ChoreSubsystem.h"

#include "animation/AnimOrChore.h"
#include "animation/StyleGuide.h"
#include "animation/StyleGuideRef.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "script/ScriptHooks.h"

namespace {

MetaClassDescription *AnimOrChoreClass() {
    return MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
}

CachedObjInterface *AnimOrChoreRecord(void *value) {
    return value ? static_cast<AnimOrChore *>(value)->GetScriptRecord() : nullptr;
}

// Without a value nothing is set and the result is false; otherwise the result is SetFromRecord's.
bool SetAnimOrChoreRecord(void *value, CachedObjInterface *record) {
    return value && static_cast<AnimOrChore *>(value)->SetFromRecord(record);
}

} // namespace

void ChoreSubsystem::Initialize() {
    ScriptHooks &hooks = ScriptHooks::Get();
    hooks.animOrChoreClass = &AnimOrChoreClass;
    hooks.animOrChoreRecord = &AnimOrChoreRecord;
    hooks.setAnimOrChoreRecord = &SetAnimOrChoreRecord;
    // The results are dropped: the calls are made for the descriptions they build.
    MetaClassDescription_Typed<Chore>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreResource>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreResource::Block>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreAgent>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreAgent::Attachment>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreInst>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreAgentInst>::GetMetaClassDescription();
    MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription();
}

void ChoreSubsystem::Shutdown() {
    ScriptHooks &hooks = ScriptHooks::Get();
    hooks.animOrChoreClass = nullptr;
    hooks.animOrChoreRecord = nullptr;
    hooks.setAnimOrChoreRecord = nullptr;
}
