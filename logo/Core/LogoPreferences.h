#pragma once
// The game's settings as the logo player reads them: the integer value of a key of a section, from
// the user's values in the application's preferences (a dictionary of strings per section), else
// from the bundle's "defaults.plist" in the working directory (the game's resource folder), else the
// given default.
#include <cstdint>

class LogoPreferences {
public:
    static int32_t GetInt(const char *section, const char *key, int32_t defaultValue);
};
