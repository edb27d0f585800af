/*
 * Compares wanted property values with those of live property sets and, when they hold, writes
 * other values into the same sets. Execute runs the test and then the actions; both walk the
 * game-logic set first and the agent infos after it, finding each agent by name through the script
 * hooks on every call, so no agent pointer is kept between calls. The two embedded sets belong to
 * the rule and have the logic set as their parent, which SetLogicProps keeps in step with the
 * handle. Agent infos are owned through a plain linked list. Serialization writes the registered
 * members and then a block of infos, with the parents left out.
 */
#include "script/Rule.h"

#include "core/ConsoleBase.h"
#include "core/MetaEquivalence.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "script/GameLogic.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

namespace {

// Level 0 without a channel; null when there is no console.
ConsoleBase *Console() {
    return ConsoleFor();
}

// Values of different classes are never equal; otherwise the class's equivalence decides.
bool ValuesEqual(const KeyValue &value, const KeyValue &other) {
    // Missing data on either side counts as different, even when both sides lack it, so a
    // condition without a value never matches.
    if (!value.GetData() || !other.GetData() || value.GetClassDescription() != other.GetClassDescription())
        return false;
    Meta::Equivalence equivalence;
    // Preset, so that an equivalence operation that leaves the result alone counts as unequal.
    equivalence.mbEqual = false;
    equivalence.mpOther = other.GetData();
    PerformMetaOperation(value.GetData(), value.GetClassDescription(), nullptr, MetaOp_EquivalenceID,
                         &Meta::MetaOperation_Equivalence, &equivalence);
    return equivalence.mbEqual;
}

// The property set of the live agent of exactly that name, and the set's record; null when the
// agent does not exist.
PropertySet *AgentProperties(const String &agentName, CachedObjInterface *&record) {
    // The hooks may be unset, in which case no agent is found. The record is cleared first, so the
    // caller never sees a stale one after an early return; a non-null result always comes with a
    // non-null record.
    const ScriptHooks &hooks = ScriptHooks::Get();
    record = nullptr;
    if (!hooks.findAgent || !hooks.agentProperties)
        return nullptr;
    Agent *agent = hooks.findAgent(agentName.c_str());
    record = agent ? hooks.agentProperties(agent) : nullptr;
    return record ? static_cast<PropertySet *>(record->GetHandleObjectPointer()) : nullptr;
}

// Sets written without their parents: the parents are moved aside and put back unchanged.
class ParentsSetAside {
public:
    // Swapping with an empty list moves the parents without copying them, and the destructor swaps
    // them back on every way out of the scope. The set must outlive this object, and a parent
    // added in between would be dropped by the swap back.
    explicit ParentsSetAside(PropertySet &set) : mSet(set) { mParents.swap(mSet.mParentList); }
    ~ParentsSetAside() { mParents.swap(mSet.mParentList); }
    ParentsSetAside(const ParentsSetAside &) = delete;
    ParentsSetAside &operator=(const ParentsSetAside &) = delete;

private:
    PropertySet &mSet;
    List<Handle<PropertySet>> mParents;
};

} // namespace

// ---- Agent infos ----

Rule::AgentInfo::AgentInfo(const AgentInfo &other) : ListNode<AgentInfo>(), mAgentName(other.mAgentName) {
    // The copy starts with a fresh list node, so it is on no list until someone adds it.
    mConditionalProperties.ImportKeys(const_cast<PropertySet &>(other.mConditionalProperties), false, true);
    mActionProperties.ImportKeys(const_cast<PropertySet &>(other.mActionProperties), false, true);
}

// These three members are what the agent block holds for each info. The smallest size per info
// that Rule::MetaOperation_Serialize checks against depends on their number, so change the two
// together.
MetaClassDescription *Rule::AgentInfo::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<AgentInfo>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<PropertySet> conditions, actions;
        MetaHelpers::AddMember(description, name, "mAgentName",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAgentName));
        MetaHelpers::AddMember(description, conditions, "mConditionalProperties",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mConditionalProperties));
        MetaHelpers::AddMember(description, actions, "mActionProperties",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mActionProperties));
    });
}

// ---- The rule ----

Rule::Rule() {
    mFlags.mFlags = eInitialFlags;
    mConditionalProperties.mPropertyFlags.mFlags = kEmbeddedSetFlag;
    mActionProperties.mPropertyFlags.mFlags = kEmbeddedSetFlag;
    SetLogicProps(GetGameLogicProps());
}

// Only the embedded sets' flags are set here; CopyFrom brings the rule's own flags, name and logic
// handle.
Rule::Rule(const Rule &other) {
    mConditionalProperties.mPropertyFlags.mFlags = kEmbeddedSetFlag;
    mActionProperties.mPropertyFlags.mFlags = kEmbeddedSetFlag;
    CopyFrom(other);
}

Rule &Rule::operator=(const Rule &other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// This body runs before the members are destroyed, so the embedded sets and their records still
// exist while the script objects are deleted. A handle that GetPropsHandle never filled has no
// record and is passed over.
Rule::~Rule() {
    // A script may still hold a table for an embedded set: its record must not outlive the set.
    for (Handle<PropertySet> *handle : {&mhScriptConditions, &mhScriptActions})
        if (CachedObjInterface *record = handle->GetHandleObjectInfo())
            if (ScriptObject *object = ScriptManager::FindScriptObject(record))
                ScriptManager::DeleteScriptObject(object);
    DeleteAgentInfos();
}

// The handle is made at the first request and reused, so later calls share the one record that the
// destructor looks up. It points at a member of this rule and is of use only while the rule lives.
Handle<PropertySet> Rule::GetPropsHandle(bool actions) {
    Handle<PropertySet> &handle = actions ? mhScriptActions : mhScriptConditions;
    if (!handle.GetHandleObjectInfo())
        handle = Handle<PropertySet>(actions ? &mActionProperties : &mConditionalProperties, String(), 0);
    return handle;
}

// Agent infos, script handles and the lock count are not copied: the target keeps its own.
void Rule::CopyFrom(const Rule &other) {
    mhLogicProps = other.mhLogicProps;
    mFlags = other.mFlags;
    mName = other.mName;
    mConditionalProperties.Clear();
    mConditionalProperties.ImportKeys(const_cast<PropertySet &>(other.mConditionalProperties), false, true);
    mActionProperties.Clear();
    mActionProperties.ImportKeys(const_cast<PropertySet &>(other.mActionProperties), false, true);
}

// Each info is unlinked before it is deleted. Pointers obtained from GetAgentInfo are dead
// afterwards.
void Rule::DeleteAgentInfos() {
    while (AgentInfo *info = mAgentInfo.RemoveHead())
        delete info;
}

// The old parents go first, so each embedded set ends with the new logic set as its one parent.
void Rule::SetLogicProps(const Handle<PropertySet> &logicProps) {
    mhLogicProps = logicProps;
    mConditionalProperties.ClearParents();
    mConditionalProperties.AddParent(logicProps);
    mActionProperties.ClearParents();
    mActionProperties.AddParent(logicProps);
}

void Rule::SetActive(bool active) {
    if (active)
        mFlags.mFlags &= ~eDisabled;
    else
        mFlags.mFlags |= eDisabled;
}

// Agent infos do not count: a rule with keys only in its infos is reported as empty.
bool Rule::IsEmpty() const { return mConditionalProperties.mKeyMap.empty() && mActionProperties.mKeyMap.empty(); }

void Rule::ClearProperties() {
    mConditionalProperties.Clear();
    mActionProperties.Clear();
}

// New infos go to the tail, so they are tested and performed in the order they were made. The rule
// keeps ownership of the result, which is null only when nothing matches and create is false.
Rule::AgentInfo *Rule::GetAgentInfo(const String &agentName, bool create) {
    for (AgentInfo *info = mAgentInfo.mpHead; info; info = info->mpNext)
        if (info->mAgentName == agentName)
            return info;
    if (!create)
        return nullptr;
    auto *info = new AgentInfo();
    info->mAgentName = agentName;
    mAgentInfo.AddTail(info);
    return info;
}

// A key the target lacks counts as a mismatch. With conditions a=1, b=2 and a target of a=1, b=3,
// any mode returns true on a, while all mode returns false on b. An empty condition set holds in
// both modes, which is why TestConditions filters empty sets out in any mode.
bool Rule::TestConditionSet(PropertySet *conditions, PropertySet *target) const {
    if (!conditions || !target)
        return false;
    if (conditions->mKeyMap.empty())
        return true;
    const bool anyMode = IsAnyMode();
    bool matched = false;
    for (auto &[name, condition] : conditions->mKeyMap) {
        PropertySet::KeyInfo *found = target->GetKeyInfo(name, false, true);
        if (found && ValuesEqual(found->mValue, condition->mValue)) {
            if (anyMode)
                return true;
            matched = true;
        } else if (!anyMode) {
            return false;
        }
    }
    // Reached in all mode only when every key matched, and in any mode only when none did.
    return matched;
}

bool Rule::TestConditions() {
    if (!IsActive())
        return false;
    const bool anyMode = IsAnyMode();
    bool tested = false; // some tested set had a key
    bool passed = false;
    if (PropertySet *logic = mhLogicProps.GetObject()) {
        // In any mode an empty set must be skipped: TestConditionSet would report it as holding
        // and the whole rule would pass on it.
        const bool hasKeys = !mConditionalProperties.mKeyMap.empty();
        if (!anyMode || hasKeys) {
            tested |= hasKeys;
            const bool holds = TestConditionSet(&mConditionalProperties, logic);
            if (!holds && !anyMode)
                return false;
            passed |= holds;
        }
    }
    for (AgentInfo *info = mAgentInfo.mpHead; info; info = info->mpNext) {
        CachedObjInterface *record = nullptr;
        PropertySet *agentSet = AgentProperties(info->mAgentName, record);
        // An agent that is not live is left out of the test and fails nothing, even in all mode.
        if (!agentSet)
            continue;
        const bool hasKeys = !info->mConditionalProperties.mKeyMap.empty();
        if (anyMode && !hasKeys)
            continue;
        tested |= hasKeys;
        const bool holds = TestConditionSet(&info->mConditionalProperties, agentSet);
        if (!holds && !anyMode)
            return false;
        passed |= holds;
    }
    // With no key in any tested set the rule holds. For example, in any mode with an empty logic
    // condition set and one agent whose single key mismatches, tested is true and passed false, so
    // the rule fails; without that agent, tested stays false and it holds.
    return !tested || passed;
}

// The target must not be null; PerformActions checks that before calling. The result tells whether
// at least one value was written.
bool Rule::PerformActionSet(PropertySet &actions, PropertySet *target, const String &targetName) {
    bool written = false;
    for (auto &[name, action] : actions.mKeyMap) {
        // ValuesEqual treats missing data as different, so without this check such an action would
        // go on to SetValue with a null pointer.
        if (!action->mValue.GetData())
            continue;
        PropertySet::KeyInfo *found = target->GetKeyInfo(name, false, true);
        if (!found) {
            if (ConsoleBase *console = Console())
                *console << "PerformActions"
                         << ": Key \"" << name << "\" not found in \"" << targetName << "\"\n";
            // An unknown key is reported but not added, and the remaining actions still run.
            continue;
        }
        // An equal value is not written again, so a rule whose targets already hold its values
        // does not report itself as executed.
        if (ValuesEqual(action->mValue, found->mValue))
            continue;
        // The entry to write is looked up anew with other arguments than the search above; found
        // serves only for the comparison.
        target->GetKeyInfo(name, true, false)->SetValue(action->mValue.GetData(), action->mValue.GetClassDescription());
        written = true;
    }
    return written;
}

// Checks that the rule is active but not its conditions; a direct call performs the actions
// whatever TestConditions would say.
void Rule::PerformActions() {
    if (!IsActive())
        return;
    bool executed = false;
    if (PropertySet *logic = mhLogicProps.GetObject())
        executed |= PerformActionSet(mActionProperties, logic, mhLogicProps.GetObjectName());
    for (AgentInfo *info = mAgentInfo.mpHead; info; info = info->mpNext) {
        CachedObjInterface *record = nullptr;
        if (PropertySet *agentSet = AgentProperties(info->mAgentName, record))
            executed |= PerformActionSet(info->mActionProperties, agentSet, record->mObjectName);
    }
    if (executed)
        if (ConsoleBase *console = Console())
            *console << "Executed Rule: \"" << mName << "\"\n";
}

// All conditions are tested before the first write, so the rule's own actions cannot change the
// outcome of this run's test.
void Rule::Execute() {
    if (TestConditions())
        PerformActions();
}

// ---- Reflection and files ----

MetaClassDescription *Rule::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Rule>([](MetaClassDescription &description) {
        description.mFlags |= MetaClassDescription::kScriptOwned | MetaClassDescription::kValueMark;
        static MetaOperationDescription serialize, scriptLock, scriptUnlock;
        // Takes the place of plain member-by-member serialization, which would leave out the agent
        // infos because they are not a registered member.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, scriptLock, MetaOp_ScriptLockID, &MetaOperation_ScriptLock);
        MetaHelpers::InstallOperation(description, scriptUnlock, MetaOp_ScriptUnlockID, &MetaOperation_ScriptUnlock);
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<PropertySet> conditions, actions;
        static MetaHelpers::MemberStorage<d_bool> hasAgents;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<Rule>(&Rule::mName));
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<Rule>(&Rule::mFlags));
        MetaHelpers::AddMember(description, conditions, "mConditionalProperties",
                               MetaHelpers::MemberOffset<Rule>(&Rule::mConditionalProperties));
        MetaHelpers::AddMember(description, actions, "mActionProperties",
                               MetaHelpers::MemberOffset<Rule>(&Rule::mActionProperties));
        // Registered so that it travels with the members and tells the reader whether an agent
        // block follows.
        MetaHelpers::AddMember(description, hasAgents, "mbVersionHasAgents",
                               MetaHelpers::MemberOffset<Rule>(&Rule::mbVersionHasAgents));
    });
}

// Locks are counted, so two locks need two unlocks.
void Rule::MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *) {
    ++static_cast<Rule *>(pObj)->mScriptLockCount;
}

void Rule::MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                      void *) {
    --static_cast<Rule *>(pObj)->mScriptLockCount;
}

// The members, then the block of agent infos. Every rule written carries the agent block; writing
// leaves the rule as it was. A rule read is enabled and targets the game-logic set.
void Rule::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                                   void *pArgs) {
    Rule &rule = *static_cast<Rule *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    MetaClassDescription *infoClass = MetaClassDescription_Typed<AgentInfo>::GetMetaClassDescription();

    if (stream.mMode == MetaStream::eMode_Write) {
        const ParentsSetAside conditionParents(rule.mConditionalProperties);
        const ParentsSetAside actionParents(rule.mActionProperties);
        // The flag is forced on for the write, because the block below always follows, and then
        // restored.
        const d_bool hadAgents = rule.mbVersionHasAgents;
        rule.mbVersionHasAgents = true;
        Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
        rule.mbVersionHasAgents = hadAgents;
        stream.BeginBlock();
        int32_t count = rule.mAgentInfo.mCount;
        stream.serialize_number(count);
        for (AgentInfo *info = rule.mAgentInfo.mpHead; info; info = info->mpNext) {
            // These live for one pass of the loop, so each info has its parents back before the
            // next is written.
            const ParentsSetAside infoConditionParents(info->mConditionalProperties);
            const ParentsSetAside infoActionParents(info->mActionProperties);
            PerformMetaOperation(info, infoClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        }
        stream.EndBlock();
        return;
    }

    // The stream carries no parents; SetLogicProps supplies the embedded sets' parent once reading
    // is done.
    rule.mConditionalProperties.ClearParents();
    rule.mActionProperties.ClearParents();
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (rule.mbVersionHasAgents) {
        stream.BeginBlock();
        // The count starts at zero, so a read that leaves it alone yields no infos. The minimum of
        // 12 below is three size fields of 4 bytes, so 5 infos need at least 60 bytes.
        int32_t count = 0;
        stream.serialize_number(count);
        // An info takes at least its three members' size blocks.
        if (stream.CheckCount(count, 12, "rule agent infos"))
            for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
                auto *info = new AgentInfo();
                PerformMetaOperation(info, infoClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
                // Added even if reading it failed, so the list owns it and the destructor frees
                // it; the loop condition then ends the reading.
                rule.mAgentInfo.AddTail(info);
            }
        stream.EndBlock();
    }
    rule.mbVersionHasAgents = true;
    rule.SetLogicProps(GetGameLogicProps());
    // Clears only the disabled bit of the flags just read; the others, such as the mode, stay as
    // they came.
    rule.SetActive(true);
}
