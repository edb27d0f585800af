#include "Shared/WindowsCompat/WinProfile.h"

#include "Shared/Elements/PlistPrefs.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace Windows {
namespace {

// "<file name>#<section>", the file name being the text after the last '/' (or, without one, '\').
std::string SectionKey(LPCSTR fileName, LPCSTR section) {
    const char *name = fileName ? fileName : "";
    if (const char *slash = std::strrchr(name, '/'))
        name = slash + 1;
    else if (const char *backslash = std::strrchr(name, '\\'))
        name = backslash + 1;
    return std::string(name) + "#" + (section ? section : "");
}

// The first INI call loads the defaults again from the working directory (the resource folder), and
// so does the first one after the settings changed (the resource folder moved, the preferences read
// anew).
PlistPrefs &PreparedPrefs() {
    static std::mutex mutex;
    static uint32_t preparedUnder = 0; // PlistPrefs::Generation() + 1 after the load; 0: not yet
    PlistPrefs &prefs = PlistPrefs::Get();
    std::lock_guard<std::mutex> lock(mutex);
    if (preparedUnder != PlistPrefs::Generation() + 1) {
        prefs.LoadDefaults("defaults.plist");
        preparedUnder = PlistPrefs::Generation() + 1;
    }
    return prefs;
}

} // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName) {
    if (buffer && size)
        buffer[0] = '\0';
    const std::string sectionKey = SectionKey(fileName, section);
    int32_t length = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    PreparedPrefs().GetString(sectionKey.c_str(), key, buffer, &length, defaultValue ? defaultValue : "",
                              true);
    return static_cast<DWORD>(length);
}

INT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    char defaultText[20];
    std::snprintf(defaultText, sizeof(defaultText), "%d", defaultValue);
    char buffer[250];
    GetPrivateProfileString(section, key, defaultText, buffer, sizeof(buffer), fileName);
    long value = std::strtol(buffer, nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<INT>(value);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !key || !value)
        return FALSE;
    const std::string sectionKey = SectionKey(fileName, section);
    return PreparedPrefs().SetString(sectionKey.c_str(), key, value) ? TRUE : FALSE;
}

} // namespace Windows
