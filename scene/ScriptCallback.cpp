#include "scene/ScriptCallback.h"

#include "core/ConsoleBase.h"
#include "scene/Agent.h"
#include "script/ScriptManager.h"

namespace {

constexpr const char *kReservedWords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                          "for", "function", "if",     "in",   "local",  "nil",   "not",
                                          "or",  "repeat",   "return", "then", "true",   "until", "while"};

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

ScriptObject *ScriptObjectOf(Agent *agent) {
    return agent ? ScriptManager::GetOrCreateScriptObject(
                       agent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription())
                 : nullptr;
}

} // namespace

bool ScriptCallback::IsFunctionName(const String &name) {
    if (name.empty() || !IsNameStart(name[0]))
        return false;
    for (char c : name)
        if (!IsNameStart(c) && !(c >= '0' && c <= '9'))
            return false;
    for (const char *word : kReservedWords)
        if (name == word)
            return false;
    return true;
}

bool ScriptCallback::CheckFunctionName(const char *operation, const String &name) {
    if (IsFunctionName(name))
        return true;
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << operation << ": \"" << name << "\" is not the name of a script function\n";
    return false;
}

bool ScriptCallback::Exists(const String &name) {
    return IsFunctionName(name) && ScriptManager::FunctionExists(name);
}

void ScriptCallback::Call(const String &name, Agent *first, Agent *second) {
    ScriptObject *firstObject = ScriptObjectOf(first);
    ScriptObject *secondObject = ScriptObjectOf(second);
    ScriptManager::CallFunction(name, firstObject ? firstObject : secondObject,
                                firstObject ? secondObject : nullptr);
}
