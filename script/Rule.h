#pragma once
// A condition-action rule over property sets. Its conditional properties hold key values that must
// be found in a target set; its action properties hold key values that are written into the target
// when the rule is performed. The rule's own target is its logic property set (the game-logic set
// unless set otherwise); each agent info adds conditions and actions on the property set of the
// agent of its name.
#include <cstdint>

#include "core/Flags.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/String.h"
#include "meta/d_bool.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class MetaClassDescription;
class MetaMemberDescription;

class Rule {
public:
    enum : int32_t {
        eInitialFlags = 3,
        eDisabled = 8,
        eAnyMode = 0x10, // the conditions hold when one key matches
    };
    // The flag the embedded property sets carry.
    static constexpr int32_t kEmbeddedSetFlag = 0x20;

    class AgentInfo : public ListNode<AgentInfo> {
    public:
        AgentInfo() = default;
        // Copies the name and both sets' own keys; the copy is in no list.
        AgentInfo(const AgentInfo &other);
        AgentInfo &operator=(const AgentInfo &) = delete;

        static MetaClassDescription *InternalGetMetaClassDescription();

        String mAgentName;
        PropertySet mConditionalProperties;
        PropertySet mActionProperties;
    };

    // Targets the game-logic property set.
    Rule();
    // Copy the logic set, flags, name and both sets' own keys with their parents; not the agents.
    Rule(const Rule &other);
    Rule &operator=(const Rule &other);
    ~Rule();

    // Both property sets get the set as their only parent.
    void SetLogicProps(const Handle<PropertySet> &logicProps);
    void SetActive(bool active);
    bool IsActive() const { return !(mFlags.mFlags & eDisabled); }
    // Neither set has a key of its own.
    bool IsEmpty() const;
    void ClearProperties();

    bool TestConditions();
    void PerformActions();
    // Performs the actions when the conditions hold.
    void Execute();

    // The info of exactly that agent name; with create, a new one at the end when there is none.
    AgentInfo *GetAgentInfo(const String &agentName, bool create);

    // A handle on the action (else the condition) set for scripts: one record per set, made on first
    // use and kept while the rule lives; the rule takes the script object of each with it.
    Handle<PropertySet> GetPropsHandle(bool actions);

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs);

    Handle<PropertySet> mhLogicProps;
    String mName;
    Flags mFlags;
    int32_t mScriptLockCount = 0;
    PropertySet mConditionalProperties;
    PropertySet mActionProperties;
    d_bool mbVersionHasAgents;
    LinkedList<AgentInfo> mAgentInfo;

private:
    bool IsAnyMode() const { return (mFlags.mFlags & eAnyMode) != 0; }
    // Whether the target yields the condition set's keys: all of them, or in any-mode one.
    bool TestConditionSet(PropertySet *conditions, PropertySet *target) const;
    // Writes the action values that differ from the target's; whether any was written.
    bool PerformActionSet(PropertySet &actions, PropertySet *target, const String &targetName);
    void CopyFrom(const Rule &other);
    void DeleteAgentInfos();

    // The records handed to scripts by GetPropsHandle; not copied with the rule.
    Handle<PropertySet> mhScriptConditions;
    Handle<PropertySet> mhScriptActions;
};
