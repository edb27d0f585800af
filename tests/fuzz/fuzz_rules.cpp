// Fuzz target: a rule set (".rules") loaded through its handle and cache and executed as a script
// executes it, against the game-logic set and the agent's set (keys of the classes the seeds' rules
// test and write); then each rule executed alone, its script handles made, copied and the copy
// tested, and the set made active and inactive.
#include "script/Rule.h"
#include "tests/fuzz/FuzzScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::WriteInput("input.rules", data, size);
    fuzz::Script script;
    Handle<Rules> handle{String("input.rules")};
    Rules *rules = handle.GetObject();
    if (!rules)
        return 0;
    rules->Execute();
    for (auto &[name, rule] : rules->mRuleMap) {
        rule->Execute();
        rule->GetPropsHandle(true);
        rule->GetPropsHandle(false);
        rule->GetAgentInfo(script.mAgent.mName, false);
        Rule copy(*rule);
        copy.TestConditions();
        rules->GetRule(name);
    }
    rules->SetActive(true);
    rules->SetActive(false);
    return 0;
}
