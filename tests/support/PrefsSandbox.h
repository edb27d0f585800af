#pragma once
// Keeps a test's application preferences away from the user's own: XDG_CONFIG_HOME points into a
// scratch folder, which is also the working directory (where "defaults.plist" is looked for). The
// preference store reads the variable on first use, so make the sandbox before anything logs or reads
// a setting. Every test program that includes this points the variable at a temporary folder from the
// start, so even a store used earlier never reaches the real user's folder.
#include "platform/CoreFoundation/AppPreferences.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const bool kPreferencesKeptAway = [] {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("prefs_sandbox_" + std::to_string(getpid()))).string();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return true;
}();

class PrefsSandbox : public ScratchFolder {
public:
    // The preferences read before are forgotten on the way in and out, so the sandbox's values stay
    // inside it and the next test reads the config folder it had again.
    PrefsSandbox() {
        if (const char *previous = std::getenv("XDG_CONFIG_HOME"))
            mPreviousConfig = previous;
        setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
        AppPreferences::Forget();
    }
    ~PrefsSandbox() {
        setenv("XDG_CONFIG_HOME", mPreviousConfig.c_str(), 1);
        AppPreferences::Forget();
    }
    PrefsSandbox(const PrefsSandbox &) = delete;
    PrefsSandbox &operator=(const PrefsSandbox &) = delete;
    std::string ConfigFolder() const { return (Path() / "config").string(); }

    // Writes "defaults.plist" into the folder from the XML of the dictionary's contents.
    static void WriteDefaults(const std::string &dictionaryBody) {
        Write("defaults.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                  dictionaryBody + "</dict>\n</plist>\n");
    }
    // The XML of a section of key/string pairs, for WriteDefaults.
    static std::string Section(const std::string &name,
                               std::initializer_list<std::pair<std::string, std::string>> values) {
        std::string xml = "<key>" + name + "</key>\n<dict>\n";
        for (const auto &[key, value] : values)
            xml += "<key>" + key + "</key><string>" + value + "</string>\n";
        return xml + "</dict>\n";
    }

private:
    std::string mPreviousConfig;
};
