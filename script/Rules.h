#pragma once
// A named collection of rules ("rules" resource) that scripts execute as one. The set owns its
// rules, ordered by the names' bytes; an inactive set keeps its rules disabled.
#include <cstdint>
#include <functional>

#include "core/Flags.h"
#include "core/Map.h"
#include "core/String.h"
#include "resource/Handle.h"

class MetaClassDescription;
class MetaMemberDescription;
class PropertySet;
class Rule;

class Rules {
public:
    enum : int32_t {
        eInactive = 1,
    };

    // Inactive, without rules.
    Rules();
    ~Rules();
    Rules(const Rules &) = delete;
    Rules &operator=(const Rules &) = delete;

    // The set's state and every rule's.
    void SetActive(bool active);
    bool IsActive() const { return !(mFlags.mFlags & eInactive); }
    // Every rule in name order, enabled for the call, each performed at once when its conditions
    // hold, so later rules see what earlier ones wrote; the set's state is kept.
    void Execute();
    // A new rule under the name, targeting the set's logic properties; the existing one, after a
    // console line, when the name is taken.
    Rule *AddRule(const String &name);
    Rule *GetRule(const String &name);
    void SetLogicProps(const Handle<PropertySet> &logicProps);

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    Flags mFlags;
    Handle<PropertySet> mhLogicProps;
    Map<String, Rule *> mRuleMap;
};
