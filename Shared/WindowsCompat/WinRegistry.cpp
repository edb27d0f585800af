#include "Shared/WindowsCompat/WinRegistry.h"

#include "platform/CoreFoundation/AppPreferences.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Windows {
namespace {

constexpr LONG kFailure = kGenericFailure;
constexpr uintptr_t kFirstRoot = 0x80000000;
constexpr uintptr_t kLastRoot = 0x80000006;

const char *const kRootNames[] = {"RegRoot",        "RegUser",   "RegLocalMachine", "RegAllUsers",
                                  "RegPerformance", "RegConfig", "RegDynData"};

// An opened key. A subkey's dictionary is the object that sits in its parent's dictionary, so writes
// through any record reach the root's tree. A record keeps its parent alive, so closing a key never
// pulls the ground from under keys still open beneath it.
struct KeyRecord {
    std::shared_ptr<KeyRecord> parent;
    std::string name;
    PropertyListRef values;
};

std::mutex gMutex;
std::shared_ptr<KeyRecord> gRoots[kLastRoot - kFirstRoot + 1];
// The preferences generation the roots were read under: preferences read anew are read by the roots
// anew too (keys still open keep their own records).
uint32_t gRootsUnder = 0;
// Opened subkeys by handle; a handle that is not here (closed, or never opened) is refused.
std::map<uintptr_t, std::shared_ptr<KeyRecord>> gOpenKeys;

bool IsRootHandle(uintptr_t handle) {
    return handle >= kFirstRoot && handle <= kLastRoot;
}

// Caller holds gMutex.
std::shared_ptr<KeyRecord> Resolve(HKEY key) {
    const uintptr_t handle = reinterpret_cast<uintptr_t>(key);
    if (IsRootHandle(handle)) {
        if (gRootsUnder != AppPreferences::Generation()) {
            for (std::shared_ptr<KeyRecord> &stale : gRoots)
                stale = nullptr;
            gRootsUnder = AppPreferences::Generation();
        }
        std::shared_ptr<KeyRecord> &root = gRoots[handle - kFirstRoot];
        if (!root) {
            root = std::make_shared<KeyRecord>();
            root->name = kRootNames[handle - kFirstRoot];
            ConstPropertyListRef stored = AppPreferences::CopyValue(root->name);
            root->values = stored && stored->Is(PropertyList::Kind::Dictionary)
                               ? stored->DeepCopy()
                               : PropertyList::NewDictionary();
        }
        return root;
    }
    auto it = gOpenKeys.find(handle);
    return it == gOpenKeys.end() ? nullptr : it->second;
}

// Stores the whole tree of the key's root under the root's preference entry.
void WriteRoot(const KeyRecord *record) {
    while (record->parent)
        record = record->parent.get();
    AppPreferences::SetValue(record->name, record->values.get());
}

LONG OpenSubKey(HKEY key, LPCSTR subKey, bool create, PHKEY result, DWORD *disposition) {
    if (!subKey || !result)
        return kFailure;
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<KeyRecord> parent = Resolve(key);
    if (!parent)
        return kFailure;
    PropertyListRef values = parent->values->Get(subKey);
    bool created = false;
    if (!values) {
        if (!create)
            return kFailure;
        values = PropertyList::NewDictionary();
        parent->values->Set(subKey, values);
        WriteRoot(parent.get());
        created = true;
    } else if (!values->Is(PropertyList::Kind::Dictionary)) {
        return kFailure; // a value, not a key
    }
    auto record = std::make_shared<KeyRecord>();
    record->parent = parent;
    record->name = subKey;
    record->values = values;
    const uintptr_t handle = reinterpret_cast<uintptr_t>(record.get());
    gOpenKeys[handle] = std::move(record);
    *result = reinterpret_cast<HKEY>(handle);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return 0;
}

} // namespace

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPVOID, PHKEY result,
                    DWORD *disposition) {
    return OpenSubKey(key, subKey, true, result, disposition);
}

LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return OpenSubKey(key, subKey, true, result, nullptr);
}

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    return OpenSubKey(key, subKey, false, result, nullptr);
}

LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return OpenSubKey(key, subKey, false, result, nullptr);
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD size) {
    PropertyListRef value;
    switch (type) {
    case REG_SZ:
        if (!data && size)
            return kFailure;
        // The text ends at its terminator or at the end of the given bytes, whichever comes first.
        value = PropertyList::NewString(
            data ? std::string_view(reinterpret_cast<const char *>(data),
                                    strnlen(reinterpret_cast<const char *>(data), size))
                 : std::string_view());
        break;
    case REG_BINARY:
        if (!data && size)
            return kFailure;
        value = PropertyList::NewData(data, size);
        break;
    case REG_DWORD: {
        if (!data || size < sizeof(int32_t))
            return kFailure;
        int32_t number;
        std::memcpy(&number, data, sizeof(number));
        value = PropertyList::NewInteger(number);
        break;
    }
    default:
        return kFailure;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<KeyRecord> record = Resolve(key);
    if (!record)
        return kFailure;
    record->values->Set(valueName ? valueName : "", std::move(value));
    WriteRoot(record.get());
    return 0;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD *, DWORD *type, BYTE *data, DWORD *size) {
    if (data && !size)
        return kFailure; // a buffer of unknown size
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<KeyRecord> record = Resolve(key);
    if (!record)
        return kFailure;
    PropertyListRef value = record->values->Get(valueName ? valueName : "");
    if (!value)
        return kFailure;
    const DWORD given = size ? *size : 0;
    switch (value->kind()) {
    case PropertyList::Kind::String: {
        const std::string &text = value->Text();
        if (type)
            *type = REG_SZ;
        if (size)
            *size = static_cast<DWORD>(text.size());
        if (data) {
            if (given <= text.size())
                return kFailure;
            std::memcpy(data, text.c_str(), text.size() + 1);
        }
        return 0;
    }
    case PropertyList::Kind::Integer: {
        if (type)
            *type = REG_DWORD;
        // The size is left as the caller gave it; a buffer shorter than the number is refused.
        if (data) {
            if (given < sizeof(int32_t))
                return kFailure;
            const int32_t number = static_cast<int32_t>(value->Integer());
            std::memcpy(data, &number, sizeof(number));
        }
        return 0;
    }
    case PropertyList::Kind::Data: {
        const std::string &bytes = value->Text();
        if (type)
            *type = REG_BINARY;
        if (size)
            *size = static_cast<DWORD>(bytes.size());
        if (data) {
            if (given < bytes.size())
                return kFailure;
            std::memcpy(data, bytes.data(), bytes.size());
        }
        return 0;
    }
    default:
        return kFailure; // a subkey
    }
}

LONG RegCloseKey(HKEY key) {
    AppPreferences::Synchronize();
    const uintptr_t handle = reinterpret_cast<uintptr_t>(key);
    if (IsRootHandle(handle))
        return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    return gOpenKeys.erase(handle) ? 0 : kFailure;
}

LONG RegDeleteKey(HKEY, LPCSTR) {
    return 0;
}

} // namespace Windows
