#pragma once
// The game-logic property set: the runtime set "runtime_game_logic.prop", the one blackboard of
// game state that rules test and change and that every save game stores. The game's designated
// logic set (the preference "Default Game Logic Properties") is its parent, so the runtime set
// reads the designated values until a rule or a script shadows them with its own keys.
#include "core/String.h"
#include "resource/Handle.h"

class PropertySet;

// Start-up, after the preferences and the script manager: takes the runtime set, designates the
// preference's set, and connects the save games to the script manager (the script a load queues,
// the Lua state a load closes).
void InitGameLogic();
// Releases the runtime set and disconnects the save games from the script manager.
void ShutdownGameLogic();

// The handle on the runtime set; empty before InitGameLogic and after ShutdownGameLogic.
Handle<PropertySet> &GetGameLogicProps();
// Makes the set the runtime set's one parent. Nothing happens when the set is the runtime set or
// already among its ancestors; otherwise the runtime set loses its parents and its own keys first.
void SetGameLogicProps(const Handle<PropertySet> &designated);
// The runtime set loses every parent, key and key callback.
void ClearGameLogicProps();
// The preference "Default Game Logic Properties" of "prefs.prop"; the key is added there with the
// empty value when neither the set nor its parents have it.
String GetDefaultGameLogicPropsName();
// The body of the script function that sets a game-logic change callback: nothing to do.
void SetGameLogicChangedCallback();
