// Fuzz target: the application's "defaults.plist" (an XML or binary property list) loaded as the
// preferences load it at start, then every value of every section asked for as a string, a whole
// number and a real, as the settings are read, and the list of data folders looked up.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Elements/PlistPrefs.h"
#include "platform/CoreFoundation/PropertyList.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool homes = [] {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, (fuzz::ScratchFolder() + "/" + name).c_str(), 1);
        return true;
    }();
    (void)homes;
    const std::string path = fuzz::WriteScratchFile("defaults.plist", data, size);

    PlistPrefs &prefs = PlistPrefs::Get();
    prefs.LoadDefaults(path);
    prefs.CopyDefaultsValue("dataDirs");
    // The sections and keys the file names, each read back through the preferences' own lookups.
    std::vector<std::pair<std::string, std::string>> keys = {{"streams", "scrambleStart"}, {"debug", "CubeMapTextures"}};
    if (PropertyListRef read = PropertyList::ReadFile(path); read && read->Is(PropertyList::Kind::Dictionary))
        for (const auto &[section, value] : read->Dictionary()) {
            keys.emplace_back(section, "");
            if (value && value->Is(PropertyList::Kind::Dictionary))
                for (const auto &[key, ignored] : value->Dictionary())
                    keys.emplace_back(section, key);
        }
    for (const auto &[section, key] : keys) {
        std::string text;
        prefs.GetString(section.c_str(), key.c_str(), text, "", true);
        char buffer[16];
        int32_t length = sizeof buffer;
        prefs.GetString(section.c_str(), key.c_str(), buffer, &length, nullptr, true);
        int32_t number = 0;
        prefs.GetInt(section.c_str(), key.c_str(), &number, 0, true);
        float real = 0.0f;
        prefs.GetFloat(section.c_str(), key.c_str(), &real, 0.0f, true);
    }
    return 0;
}
