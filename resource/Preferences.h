#pragma once
// The engine's preferences: the property set "prefs.prop" with every "prefs_*" property set of
// ".\Properties\Preferences\" as a parent, in the order the folder lists them.
#include "resource/Handle.h"

#include <string>

class PropertySet;

class Preferences {
public:
    // Loads the preference set into prefs, first writing an empty "prefs.prop" into the home
    // directory when no search directory holds one (the user directory when the home directory
    // cannot be written); leaves the file system's working directory in the preferences folder and
    // "prefs.prop" writable when its folder may be written. False when no preference set could be had.
    static bool Load(Handle<PropertySet> &prefs);

    // Game thread: keeps a copy of the set's file in memory, made now and again after every change
    // of the set (delivered at a frame's update), for WriteKeptCopy. Only the game thread touches
    // the set and the file system, so a thread that must end the program while the game thread is
    // stuck writes this copy instead of the set. ForgetKeptCopy drops it (once the set is saved).
    static void KeepCopy(PropertySet &prefs);
    static void ForgetKeptCopy();
    // Any thread: writes the kept copy over the file it was made for, as a new file put in its
    // place, touching nothing of the engine. The game thread holds the copy's lock only to swap a new
    // copy in, so this waits no longer than a swap. False when there is no copy or when the write
    // failed; `path` receives the file's path (empty without a copy).
    static bool WriteKeptCopy(std::string &path);
};
