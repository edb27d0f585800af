#pragma once
// The object caches of the engine's resource types, one per type, and the table that fixes the
// types, their extensions and the orders in which the caches are made (and, reversed, destroyed)
// and registered with the cache manager. A resource type brings its cache in with one line beside
// its own code:
//
//     RESOURCE_CACHE(PropertySet, "prop");
//
// so the caches of types defined by later subsystems arrive with those types.
#include <cstdint>
#include <string_view>

#include "resource/ObjCache_Typed.h"

class ObjCacheMgr;
class ObjCacheInterface;

class ResourceCaches {
public:
    using Factory = ObjCacheInterface *(*)();

    struct ResourceType {
        const char *mpTypeName;
        const char *mpExt;
        const char *mpDescription;
        int32_t mRegistration; // position in the registration sequence, from 1
    };
    static constexpr int32_t kTypeCount = 19;
    // In the order the caches are made.
    static const ResourceType kTypes[kTypeCount];

    // Records how the cache of the extension's type is made; false for an extension the table
    // does not list.
    static bool AddType(std::string_view extension, Factory factory);

    // Makes the cache of every type that brought one, in table order.
    ResourceCaches();
    // Destroys them in the reverse order.
    ~ResourceCaches();
    ResourceCaches(const ResourceCaches &) = delete;
    ResourceCaches &operator=(const ResourceCaches &) = delete;

    // Registers each cache under its extension, in registration order.
    void RegisterCaches(ObjCacheMgr &manager) const;
    // The cache of the extension; null when its type brought none.
    ObjCacheInterface *GetCache(std::string_view extension) const;

private:
    static int32_t IndexOf(std::string_view extension);
    static Factory &FactoryAt(int32_t index);

    ObjCacheInterface *mCaches[kTypeCount] = {};
};

#define RESOURCE_CACHE(T, extension)                                                                         \
    [[maybe_unused]] static const bool sResourceCache_##T =                                                  \
        ResourceCaches::AddType(extension, []() -> ObjCacheInterface * { return new ObjCache_Typed<T>(); })
