#pragma once
// The current application's preferences: one dictionary of named entries, kept in the XML property
// list "<$XDG_CONFIG_HOME or ~/.config>/Quorvane/com.Ostrevane.Quorvane.plist", the engine's own
// config folder. While that file is missing, the one of earlier versions directly under the config
// folder is read (and never written or removed). A file there that cannot be read is renamed aside
// with the time in its name, named in one WARNING, and a new one is made. The file is read on first
// use; changes stay in memory until Synchronize writes them (atomically). Safe to use from any thread.
#include "platform/CoreFoundation/PropertyList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace AppPreferences {

// The entry under the key, or null. The value is shared and must not be changed: DeepCopy it first.
ConstPropertyListRef CopyValue(std::string_view key);

// Stores a copy of the value under the key; null removes the entry.
void SetValue(std::string_view key, const PropertyList *value);

// Writes pending changes to disk; true when nothing is pending afterwards.
bool Synchronize();

// The file the preferences live in.
std::string FilePath();
// The user's config home: an absolute $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigHome();
// The engine's own config folder, "<$XDG_CONFIG_HOME or ~/.config>/Quorvane" (without a final '/'),
// as the environment names it now.
std::string EngineFolder();

// Drops the preferences held in memory, pending changes too: the next use reads the file again, from
// the folder XDG_CONFIG_HOME names then (a process that moves its config folder, as the tests do).
void Forget();
// Counts the calls of Forget: what was read from the preferences is stale once it changed.
uint32_t Generation();

} // namespace AppPreferences
