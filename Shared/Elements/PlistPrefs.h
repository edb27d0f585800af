#pragma once
// The porting layer's settings: string values in named sections. Defaults come from the bundle's
// "defaults.plist"; the user's values live in the application's preferences (one entry per section,
// a dictionary of key to string) and win over the defaults. Writing always goes to the user's values.
#include "platform/CoreFoundation/PropertyList.h"

#include <cstdint>
#include <mutex>
#include <string>

class PlistPrefs {
public:
    // Loads the defaults from the bundle's resource folder.
    PlistPrefs();
    PlistPrefs(const PlistPrefs &) = delete;
    PlistPrefs &operator=(const PlistPrefs &) = delete;

    // The process-wide store, created on first use.
    static PlistPrefs &Get();
    // Changes whenever the settings may have changed (defaults loaded, the resource folder moved, the
    // user's preferences read anew): whoever keeps a value derived from them reads it again then.
    static uint32_t Generation();

    // Replaces the defaults by the dictionary read from the file (none when it cannot be read). When the
    // resource folder or the user's preferences change later, the bundle's defaults are read again.
    void LoadDefaults(const std::string &path);

    // Looks the key up in the user's values, then (when allowed) in the defaults. The length is the
    // buffer's size on entry and the value's full length on return; the buffer receives the value cut
    // to fit with its terminator. A missing value gives the default text (buffer and length unchanged
    // without one). Answers false only when the value came from the user's values.
    bool GetString(const char *section, const char *key, char *buffer, int32_t *length,
                   const char *defaultText, bool allowDefaults);
    // The same through a 500-byte buffer: values are cut at 499 characters.
    bool GetString(const char *section, const char *key, std::string &value, const std::string &defaultValue,
                   bool allowDefaults);
    bool GetInt(const char *section, const char *key, int32_t *value, int32_t defaultValue,
                bool allowDefaults);
    bool GetFloat(const char *section, const char *key, float *value, float defaultValue, bool allowDefaults);

    // Stores the value in the user's values and writes them to disk.
    bool SetString(const char *section, const char *key, const char *value);

    // A top-level entry of the defaults (for example the "dataDirs" list), or null.
    ConstPropertyListRef CopyDefaultsValue(const char *key);

private:
    ConstPropertyListRef Defaults();

    std::mutex mMutex;
    ConstPropertyListRef mDefaults;
    // The resource folder changes and preference generations the defaults were loaded under.
    uint32_t mLoadedUnder = 0;
};
