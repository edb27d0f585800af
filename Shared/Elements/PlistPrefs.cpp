#include "Shared/Elements/PlistPrefs.h"

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/TovikExceptions.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/CoreFoundation/AppPreferences.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

constinit LogChannel gPlistPrefsLog("code", "Prefs", 4);

// How often defaults were loaded.
std::atomic<uint32_t> gDefaultsLoads{0};

// Moves whenever the resource folder is set or the user's preferences are forgotten.
uint32_t OutsideChanges() {
    return Bundle::ResourceFolderChanges() + AppPreferences::Generation();
}

// The string under section/key of a dictionary of sections, or null.
const PropertyList *FindString(const PropertyList *sections, const char *section, const char *key) {
    if (!sections || !sections->Is(PropertyList::Kind::Dictionary))
        return nullptr;
    PropertyListRef entries = sections->Get(section);
    if (!entries || !entries->Is(PropertyList::Kind::Dictionary))
        return nullptr;
    PropertyListRef value = entries->Get(key);
    return value && value->Is(PropertyList::Kind::String) ? value.get() : nullptr;
}

// Copies text into a buffer of the given size, cut to fit with its terminator.
void CopyCut(char *buffer, int32_t size, const char *text, size_t length) {
    if (!buffer || size <= 0)
        return;
    const size_t n = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

int32_t ToLength(size_t length) {
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

// The value of the text's leading decimal digits, 0 when there are none.
int32_t LeadingInt(const char *text) {
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

PlistPrefs::PlistPrefs() {
    LoadDefaults(Bundle::ResourceFolder() + "/defaults.plist");
}

PlistPrefs &PlistPrefs::Get() {
    static PlistPrefs prefs;
    return prefs;
}

uint32_t PlistPrefs::Generation() {
    return OutsideChanges() + gDefaultsLoads.load(std::memory_order_acquire);
}

void PlistPrefs::LoadDefaults(const std::string &path) {
    const std::string file = LocalizedPath(path.c_str());
    PropertyListRef read = PropertyList::ReadFile(file);
    if (read && !read->Is(PropertyList::Kind::Dictionary))
        read = nullptr;
    // A missing file means no defaults; one that is there but gives none is worth a warning. The log
    // channels read their levels from this object, so the line goes to the system log directly.
    if (!read && access(file.c_str(), F_OK) == 0) {
        const std::string line = "WARNING [Prefs] The defaults file \"" + path +
                                 "\" is damaged or unreadable; its settings are not used.";
        SystemLog::Write(SystemLog::kWarning, line.c_str());
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mDefaults = std::move(read);
    mLoadedUnder = OutsideChanges();
    gDefaultsLoads.fetch_add(1, std::memory_order_release);
}

ConstPropertyListRef PlistPrefs::Defaults() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLoadedUnder == OutsideChanges())
            return mDefaults;
    }
    // The resource folder was pointed elsewhere (the data folder given on the command line) or the
    // preferences were read anew since: the bundle's defaults are read again.
    LoadDefaults(Bundle::ResourceFolder() + "/defaults.plist");
    std::lock_guard<std::mutex> lock(mMutex);
    return mDefaults;
}

ConstPropertyListRef PlistPrefs::CopyDefaultsValue(const char *key) {
    ConstPropertyListRef defaults = Defaults();
    return defaults && key ? defaults->Get(key) : nullptr;
}

bool PlistPrefs::GetString(const char *section, const char *key, char *buffer, int32_t *length,
                           const char *defaultText, bool allowDefaults) {
    const int32_t size = length ? *length : 0;
    bool fromDefaults = true;
    const PropertyList *found = nullptr;
    ConstPropertyListRef user, defaults;
    try {
        if (!section || !key)
            throw RegException();
        user = AppPreferences::CopyValue(section);
        if (user && user->Is(PropertyList::Kind::Dictionary)) {
            PropertyListRef value = user->Get(key);
            if (value && value->Is(PropertyList::Kind::String)) {
                found = value.get();
                fromDefaults = false;
            }
        }
        if (!found && allowDefaults) {
            defaults = Defaults();
            found = FindString(defaults.get(), section, key);
        }
        if (!found)
            throw RegException();
    } catch (const RegException &) {
        // Every caller has a default for an absent setting (the cipher key and the log levels are
        // absent on most runs): nothing is wrong, so the line is for the verbose log only.
        if (gPlistPrefsLog.IsOn(LogChannel::kDebug))
            gPlistPrefsLog.Debug("The setting \"%s\"/\"%s\" is not set; its default holds.",
                                 section ? section : "", key ? key : "");
        if (defaultText) {
            const size_t textLength = std::strlen(defaultText);
            CopyCut(buffer, size, defaultText, textLength);
            if (length)
                *length = ToLength(textLength);
        }
        return true;
    }
    const std::string &text = found->Text();
    CopyCut(buffer, size, text.c_str(), text.size());
    if (length)
        *length = ToLength(text.size());
    return fromDefaults;
}

bool PlistPrefs::GetString(const char *section, const char *key, std::string &value,
                           const std::string &defaultValue, bool allowDefaults) {
    char buffer[500];
    int32_t length = sizeof(buffer);
    buffer[0] = '\0';
    const bool result = GetString(section, key, buffer, &length, defaultValue.c_str(), allowDefaults);
    // The buffer holds the value cut to fit; the returned length may be longer than that.
    value.assign(buffer);
    return result;
}

bool PlistPrefs::GetInt(const char *section, const char *key, int32_t *value, int32_t defaultValue,
                        bool allowDefaults) {
    char text[20];
    std::snprintf(text, sizeof(text), "%d", defaultValue);
    int32_t length = sizeof(text);
    const bool result = GetString(section, key, text, &length, nullptr, allowDefaults);
    if (value)
        *value = LeadingInt(text);
    return result;
}

bool PlistPrefs::GetFloat(const char *section, const char *key, float *value, float defaultValue,
                          bool allowDefaults) {
    // Wide enough for "%f" of any float, so a large default is not cut.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(defaultValue));
    int32_t length = sizeof(text);
    const bool result = GetString(section, key, text, &length, nullptr, allowDefaults);
    if (value)
        *value = std::strtof(text, nullptr);
    return result;
}

bool PlistPrefs::SetString(const char *section, const char *key, const char *value) {
    if (!section || !key || !value)
        return false;
    PropertyListRef entries;
    try {
        ConstPropertyListRef current = AppPreferences::CopyValue(section);
        entries = current && current->Is(PropertyList::Kind::Dictionary) ? current->DeepCopy()
                                                                         : PropertyList::NewDictionary();
        entries->Set(key, PropertyList::NewString(value));
    } catch (const std::bad_alloc &) {
        TOVIK_THROW("create target dictionary", 0);
    }
    AppPreferences::SetValue(section, entries.get());
    // The value is visible at once; the result tells whether it also reached the disk.
    return AppPreferences::Synchronize();
}
