/*
 * Ties the save game hooks to the script manager and keeps one runtime property set for game
 * logic. The designated defaults become a parent of that set, and changing them first empties it
 * of its parents and keys. InitGameLogic must run before the set is used, and ShutdownGameLogic
 * undoes it.
 */
#include "script/GameLogic.h"

#include "resource/PropertySet.h"
#include "resource/SaveGame.h"
#include "resource/SaveGameHooks.h"
#include "script/ScriptManager.h"

namespace {

constexpr const char *kRuntimeGameLogicName = "runtime_game_logic.prop";
constexpr const char *kDefaultGameLogicKey = "Default Game Logic Properties";

Handle<PropertySet> &GameLogicHandle() {
    static Handle<PropertySet> handle;
    return handle;
}

void CloseScripts() {
    ScriptManager::DestroyAllObjects();
    ScriptManager::Shutdown();
}

} // namespace

void InitGameLogic() {
    SaveGameHooks &hooks = SaveGameHooks::Get();
    hooks.currentScriptName = [] { return ScriptManager::GetCurrentScriptName(); };
    hooks.queueScript = &ScriptManager::SetPendingScript;
    hooks.closeScripts = &CloseScripts;

    // The runtime set has to be in the handle first, because SetGameLogicProps attaches the parent
    // to whatever the handle holds.
    GameLogicHandle() = SaveGame::GetRuntimeProperties(kRuntimeGameLogicName);
    SetGameLogicProps(Handle<PropertySet>(GetDefaultGameLogicPropsName()));
}

void ShutdownGameLogic() {
    GameLogicHandle().ClearHandle();
    SaveGameHooks &hooks = SaveGameHooks::Get();
    hooks.currentScriptName = nullptr;
    hooks.queueScript = nullptr;
    hooks.closeScripts = nullptr;
}

Handle<PropertySet> &GetGameLogicProps() { return GameLogicHandle(); }

void SetGameLogicProps(const Handle<PropertySet> &designated) {
    PropertySet *runtime = GameLogicHandle().GetObject();
    // Leaving early keeps the runtime keys when the parent is already in place; going on would
    // clear them.
    if (runtime && designated.GetObject() && runtime->IsMyParent(designated, true))
        return;
    // Also reached when the designated set does not resolve, which leaves the runtime set without
    // parents or keys.
    ClearGameLogicProps();
    if (runtime && designated.GetObject())
        runtime->AddParent(designated);
}

void ClearGameLogicProps() {
    if (PropertySet *runtime = GameLogicHandle().GetObject()) {
        runtime->ClearParents();
        runtime->ClearKeys();
    }
}

String GetDefaultGameLogicPropsName() {
    Handle<PropertySet> prefs(String("prefs.prop"));
    PropertySet *set = prefs.GetObject();
    if (!set)
        return String();
    // Adds the key with an empty value when it is absent, so the preferences then hold an entry
    // for it.
    if (!set->ExistKey(kDefaultGameLogicKey, true))
        set->SetKeyValue(kDefaultGameLogicKey, String());
    String name;
    set->GetKeyValue<String>(kDefaultGameLogicKey, name, true);
    return name;
}

void SetGameLogicChangedCallback() {}
