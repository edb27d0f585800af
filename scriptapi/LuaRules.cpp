// The category "LuaRules": script functions that test and run one rule, run or switch a whole set
// of rules, and hand a rule's condition or action property set to the script.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "resource/CachedObjInterface.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/Rule.h"
#include "script/Rules.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

// Exposes single rules and whole rule sets to Lua. The single-rule functions resolve their
// argument through ReadRule, while the set functions go through a resource handle to a Rules
// object. The two property getters share PushProps, which wraps the chosen property set as a
// script object. Arguments are resolved before the stack is cleared, and an argument that resolves
// to nothing leads to no action, false or nil.
LUA_SCRIPT_FUNCTION(LuaRules, RulePerformActions, "nil RulePerformActions(rule)",
                    "Perform the rule actions.\n");
LUA_SCRIPT_FUNCTION(LuaRules, RuleTestCondition, "d_bool RuleTestCondition(rule)",
                    "Test the conditions of the rule.\n");
LUA_SCRIPT_FUNCTION(LuaRules, RuleExecute, "nil RuleExecute(rule)", "Perform the rule actions.\n");
LUA_SCRIPT_FUNCTION(LuaRules, RulesExecute, "nil RulesExecute(rules)", "Execute the rules.\n");
LUA_SCRIPT_FUNCTION(LuaRules, RulesSetActive, "nil RulesSetActive(rules,onOff)",
                    "Activate or deactivate a set of Rules.\n");
LUA_SCRIPT_FUNCTION(LuaRules, RuleGetActionProps, "props RuleGetActionProps(rule)",
                    "Returns the action properties for the rule.\n");
LUA_SCRIPT_FUNCTION(LuaRules, RuleGetConditionProps, "props RuleGetConditionProps(rule)",
                    "Returns the condition properties for the rule.\n");

namespace {

// The rule a script object stands for; null for anything else.
Rule *ReadRule(lua_State *L, int index) {
    return ScriptManager::GetScriptObject<Rule>(L, index);
}

// Runs inside the caller's frame, after its Expect has passed, so it must be the last step: both
// paths leave through frame.Return with one value. The flag selects the action set when true and
// the condition set when false; name serves only the error message.
int PushProps(lua_State *L, LuaCallFrame &frame, const char *name, bool actions) {
    Rule *rule = ReadRule(L, 1);
    lua_settop(L, 0);
    if (!rule) {
        // frame.Error may give no console, yet nil is pushed regardless, so the script still gets
        // its one result.
        if (ConsoleBase *console = frame.Error())
            *console << "No valid rule supplied to '" << name << "'.\n";
        lua_pushnil(L);
        return frame.Return(1);
    }
    Handle<PropertySet> set = rule->GetPropsHandle(actions);
    // What is wrapped is the handle's cache record, not the property set itself. It carries the
    // same class description as the results of Load, so the script can use it as a resource.
    ScriptManager::GetOrCreateScriptObject(set.GetHandleObjectInfo(),
                                           CachedObjInterface::InternalGetMetaClassDescription())
        ->PushTable(L);
    return frame.Return(1);
}

} // namespace

// Runs the actions without testing the condition; luaRuleExecute is the variant that tests first.
static int luaRulePerformActions(lua_State *L) {
    LuaCallFrame frame(L, sRulePerformActionsReg);
    if (!frame.Expect(1))
        return 0;
    Rule *rule = ReadRule(L, 1);
    lua_settop(L, 0);
    if (rule)
        rule->PerformActions();
    return frame.Return(0);
}

static int luaRuleTestCondition(lua_State *L) {
    LuaCallFrame frame(L, sRuleTestConditionReg);
    if (!frame.Expect(1))
        return 0;
    Rule *rule = ReadRule(L, 1);
    lua_settop(L, 0);
    // Nothing that is no rule holds: false, not the true that would let a script act on it.
    lua_pushboolean(L, rule && rule->TestConditions());
    return frame.Return(1);
}

static int luaRuleExecute(lua_State *L) {
    LuaCallFrame frame(L, sRuleExecuteReg);
    if (!frame.Expect(1))
        return 0;
    Rule *rule = ReadRule(L, 1);
    lua_settop(L, 0);
    // The condition gates the actions. For a rule whose condition is false this does nothing,
    // whereas RulePerformActions would still run them.
    if (rule && rule->TestConditions())
        rule->PerformActions();
    return frame.Return(0);
}

static int luaRulesExecute(lua_State *L) {
    LuaCallFrame frame(L, sRulesExecuteReg);
    if (!frame.Expect(1))
        return 0;
    Handle<Rules> rules = ScriptManager::GetResourceHandle<Rules>(L, 1);
    lua_settop(L, 0);
    // The handle may lead to no object, in which case the call ends without effect or message.
    if (Rules *object = rules.GetObject())
        object->Execute();
    return frame.Return(0);
}

static int luaRulesSetActive(lua_State *L) {
    LuaCallFrame frame(L, sRulesSetActiveReg);
    if (!frame.Expect(2))
        return 0;
    Handle<Rules> rules = ScriptManager::GetResourceHandle<Rules>(L, 1);
    // Lua truth applies: only false and nil deactivate. RulesSetActive(rules, 0) therefore
    // activates, since 0 counts as true in Lua.
    const bool active = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (Rules *object = rules.GetObject())
        object->SetActive(active);
    return frame.Return(0);
}

static int luaRuleGetActionProps(lua_State *L) {
    LuaCallFrame frame(L, sRuleGetActionPropsReg);
    if (!frame.Expect(1))
        return 0;
    // True asks for the action set; the condition getter below passes false.
    return PushProps(L, frame, "RuleGetActionProps", true);
}

static int luaRuleGetConditionProps(lua_State *L) {
    LuaCallFrame frame(L, sRuleGetConditionPropsReg);
    if (!frame.Expect(1))
        return 0;
    return PushProps(L, frame, "RuleGetConditionProps", false);
}
