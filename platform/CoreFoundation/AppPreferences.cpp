#include "platform/CoreFoundation/AppPreferences.h"

#include "platform/Cocoa/SystemLog.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPreferences {
namespace {

constexpr const char *kApplicationID = "com.Ostrevane.Quorvane";

struct Store {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    std::string folder;
    std::string path;
    PropertyListRef entries; // immutable values under their keys
};

std::atomic<uint32_t> gForgotten{0};

Store &TheStore() {
    static Store store;
    return store;
}

std::string ConfigFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; otherwise ~/.config.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
}

void MakeFolders(const std::string &path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        ::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

// Caller holds the store's mutex.
void Load(Store &store) {
    if (store.loaded)
        return;
    store.loaded = true;
    store.folder = ConfigFolder();
    store.path = store.folder + "/" + kApplicationID + ".plist";
    PropertyListRef read = PropertyList::ReadFile(store.path);
    if (read && !read->Is(PropertyList::Kind::Dictionary))
        read = nullptr;
    // No file yet is the first run; a file that gives no preferences is worth a warning.
    if (!read && ::access(store.path.c_str(), F_OK) == 0) {
        const std::string line = "WARNING [Prefs] The preferences file \"" + store.path +
                                 "\" is damaged or unreadable; the defaults are used.";
        SystemLog::Write(SystemLog::kWarning, line.c_str());
    }
    store.entries = read ? read : PropertyList::NewDictionary();
}

} // namespace

ConstPropertyListRef CopyValue(std::string_view key) {
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Load(store);
    return store.entries->Get(key);
}

void SetValue(std::string_view key, const PropertyList *value) {
    PropertyListRef copy = value ? value->DeepCopy() : nullptr;
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Load(store);
    if (copy)
        store.entries->Set(key, std::move(copy));
    else
        store.entries->Remove(key);
    store.dirty = true;
}

bool Synchronize() {
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Load(store);
    if (!store.dirty)
        return true;
    MakeFolders(store.folder);
    if (!store.entries->WriteFile(store.path))
        return false;
    store.dirty = false;
    return true;
}

std::string FilePath() {
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Load(store);
    return store.path;
}

void Forget() {
    Store &store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.loaded = false;
    store.dirty = false;
    store.entries = nullptr;
    gForgotten.fetch_add(1, std::memory_order_release);
}

uint32_t Generation() {
    return gForgotten.load(std::memory_order_acquire);
}

} // namespace AppPreferences
