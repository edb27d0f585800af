#pragma once
// The engine's preferences: the property set "prefs.prop" with every "prefs_*" property set of
// ".\Properties\Preferences\" as a parent, in the order the folder lists them.
#include "resource/Handle.h"

class PropertySet;

class Preferences {
public:
    // Loads the preference set into prefs, first writing an empty "prefs.prop" into the home
    // directory when no search directory holds one (the user directory when the home directory
    // cannot be written); leaves the file system's working directory in the preferences folder and
    // "prefs.prop" writable when its folder may be written. False when no preference set could be had.
    static bool Load(Handle<PropertySet> &prefs);
};
