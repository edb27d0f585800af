#include "platform/CoreFoundation/AppPreferences.h"

#include "platform/Cocoa/OwnerFolder.h"
#include "platform/Cocoa/SystemLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPreferences {
namespace {

constexpr const char *kApplicationID = "com.Ostrevane.Quorvane";
constexpr const char *kEngineConfigFolder = "Quorvane";

struct Store {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    bool keepOff = false; // a damaged file that could not be moved aside: never written over
    std::string folder;
    std::string path;
    PropertyListRef entries; // immutable values under their keys
};

std::atomic<uint32_t> gForgotten{0};

Store &TheStore() {
    static Store store;
    return store;
}

// The time in a name: "20261228-103000".
std::string TimeStamp() {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm parts;
    if (localtime_r(&now, &parts))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return stamp;
}

// Caller holds the store's mutex.
void Load(Store &store) {
    if (store.loaded)
        return;
    store.loaded = true;
    const std::string config = ConfigHome();
    store.folder = config + "/" + kEngineConfigFolder;
    store.path = store.folder + "/" + kApplicationID + ".plist";
    std::string readFrom = store.path;
    struct stat info;
    // Earlier versions kept the file directly in the config folder: read while there is no new one.
    if (::lstat(store.path.c_str(), &info) != 0 && errno == ENOENT)
        readFrom = config + "/" + kApplicationID + ".plist";
    PropertyListRef read = PropertyList::ReadFile(readFrom);
    if (read && !read->Is(PropertyList::Kind::Dictionary))
        read = nullptr;
    // No file yet is the first run; a file that gives no preferences is worth a warning, and is
    // never replaced from empty: the engine's own is moved aside (the earlier one stays as it is).
    if (!read && ::access(readFrom.c_str(), F_OK) == 0) {
        std::string line = "WARNING [Prefs] The preferences file \"" + readFrom +
                           "\" is damaged or unreadable; the defaults are used.";
        if (readFrom == store.path) {
            const std::string aside = store.path + "." + TimeStamp() + ".bad";
            if (::renameat2(AT_FDCWD, store.path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ||
                ((errno == EINVAL || errno == ENOSYS) && ::lstat(aside.c_str(), &info) != 0 &&
                 std::rename(store.path.c_str(), aside.c_str()) == 0))
                line += " It is kept as \"" + aside + "\" and a new one is made.";
            else
                line += " It could not be kept aside and is not written over this run.";
            store.keepOff = ::access(store.path.c_str(), F_OK) == 0;
        }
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
    if (store.keepOff)
        return false;
    OwnerFolder::MakeWithParents(store.folder);
    if (!store.entries->WriteFile(store.path))
        return false;
    store.dirty = false;
    return true;
}

std::string ConfigHome() {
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

std::string EngineFolder() {
    return ConfigHome() + "/" + kEngineConfigFolder;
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
    store.keepOff = false;
    store.entries = nullptr;
    gForgotten.fetch_add(1, std::memory_order_release);
}

uint32_t Generation() {
    return gForgotten.load(std::memory_order_acquire);
}

} // namespace AppPreferences
