/*
 * Holds rules by name, runs them as a group and reads or writes the whole group through a meta
 * stream. SetActive pushes the state of the set into the rules, so both are switched together. A
 * new rule gets the logic properties the set has at that moment, and a later SetLogicProps hands
 * the new handle to the rules already there. The map owns its rules through raw pointers: the
 * destructor deletes them, and a read deletes each rule it replaces.
 */
#include "script/Rules.h"

#include "core/ConsoleBase.h"
#include "core/Set.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "script/Rule.h"

RESOURCE_CACHE(Rules, "rules");

// The map is still empty here, so this only sets eInactive on the set itself.
Rules::Rules() { SetActive(false); }

Rules::~Rules() {
    for (auto &[name, rule] : mRuleMap)
        delete rule;
}

void Rules::SetActive(bool active) {
    if (active)
        mFlags.mFlags &= ~eInactive;
    else
        mFlags.mFlags |= eInactive;
    // This overwrites the rules' own states: a rule switched on or off by itself loses that
    // setting here.
    for (auto &[name, rule] : mRuleMap)
        rule->SetActive(active);
}

void Rules::Execute() {
    // SetActive(true) clears eInactive, so the old state has to be saved first; otherwise one run
    // would leave an inactive set active.
    const bool wasActive = IsActive();
    SetActive(true);
    // No rule is tested twice in a run: with rules "a" and "b", what "b" writes can reach the
    // conditions of "a" only in the next Execute.
    for (auto &[name, rule] : mRuleMap)
        if (rule->TestConditions())
            rule->PerformActions();
    SetActive(wasActive);
}

Rule *Rules::AddRule(const String &name) {
    const auto found = mRuleMap.find(name);
    if (found != mRuleMap.end()) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "AddRule" << ": A rule name \"" << name << "\" already exist\n";
        return found->second;
    }
    auto *rule = new Rule();
    rule->SetLogicProps(mhLogicProps);
    mRuleMap.emplace(name, rule);
    return rule;
}

Rule *Rules::GetRule(const String &name) {
    // Uses find because operator[] would add a null rule under an unknown name, which the loops
    // over the map would then dereference.
    const auto found = mRuleMap.find(name);
    return found == mRuleMap.end() ? nullptr : found->second;
}

void Rules::SetLogicProps(const Handle<PropertySet> &logicProps) {
    mhLogicProps = logicProps;
    for (auto &[name, rule] : mRuleMap)
        rule->SetLogicProps(logicProps);
}

MetaClassDescription *Rules::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Rules>([](MetaClassDescription &description) {
        description.mpExt = "rules";
        description.mpDescription = "Rules File";
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<Handle<PropertySet>> logicProps;
        static MetaHelpers::MemberStorage<Map<String, Rule *>> rules;
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<Rules>(&Rules::mFlags));
        MetaHelpers::AddMember(description, logicProps, "mhLogicProps",
                               MetaHelpers::MemberOffset<Rules>(&Rules::mhLogicProps));
        // The member pass must skip the map of raw pointers; MetaOperation_Serialize handles the
        // rules itself.
        MetaHelpers::AddMember(description, rules, "mRuleMap", MetaHelpers::MemberOffset<Rules>(&Rules::mRuleMap),
                               MetaMemberDescription::kNotSerialized);
    });
}

// The members, then one block: the set of rule names and each rule in name order. A set read is
// inactive with all its rules; writing leaves the set as it was.
void Rules::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                    const MetaMemberDescription *pMember, void *pArgs) {
    Rules &rules = *static_cast<Rules *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    const bool writing = stream.mMode == MetaStream::eMode_Write;
    MetaClassDescription *ruleClass = MetaClassDescription_Typed<Rule>::GetMetaClassDescription();

    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    stream.BeginBlock();
    Set<String> names;
    if (writing)
        for (auto &[name, rule] : rules.mRuleMap)
            names.insert(name);
    // When reading, names is empty until this call fills it from the stream, so the loop below
    // serves both directions.
    PerformMetaOperation(&names, MetaClassDescription_Typed<Set<String>>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    for (const String &name : names) {
        // Leaves the loop rather than the function, so that the block is still ended and a set
        // being read still ends up inactive.
        if (stream.HasFailed())
            break;
        Rule *rule = nullptr;
        if (writing) {
            rule = rules.mRuleMap[name];
        } else {
            rule = new Rule();
            // The slot is a reference into the map, so the map owns the new rule before its data
            // is read, and a failed read leaks nothing. For a new name the slot starts as null and
            // the delete does nothing. Rules whose names are not in the stream stay in the map.
            Rule *&slot = rules.mRuleMap[name];
            delete slot;
            slot = rule;
        }
        PerformMetaOperation(rule, ruleClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    }
    stream.EndBlock();
    // Comes after the member pass and the rules, so it overrides the flags that were just read.
    if (!writing)
        rules.SetActive(false);
}
