/*
 * Keeps a table of resource types and makes, owns and looks up one cache for each type that
 * registered a factory. AddType stores factories while static objects are being initialised, so a
 * ResourceCaches object must be constructed after that to see them. The table index ties
 * everything together: the same number selects the type's row, its factory and its cache. Types
 * without a factory keep a null cache, which registration skips and GetCache returns.
 */
#include "resource/ResourceCaches.h"

#include "resource/ObjCacheMgr.h"

const ResourceCaches::ResourceType ResourceCaches::kTypes[kTypeCount] = {
    {"Skeleton", "skl", "Skeleton File", 3},
    {"Animation", "anm", "Animation File", 4},
    {"Chore", "chore", "Chore File", 5},
    {"DialogResource", "dlg", "Dialog File", 15},
    {"D3DTexture", "d3dtx", "D3D Texture File", 6},
    {"D3DMesh", "d3dmesh", "D3D Mesh File", 7},
    {"AudioData", "aud", "Audio File", 8},
    {"InputMapper", "imap", "Input Mapper File", 9},
    {"Font", "font", "Font File", 10},
    {"VoiceData", "vox", "Voice File", 11},
    {"LanguageResource", "langres", "Language Resource", 13},
    {"LanguageDatabase", "langdb", "Language Database", 12},
    {"PropertySet", "prop", "Property File", 1},
    {"WalkBoxes", "wbox", "Walk Boxes", 14},
    {"Rules", "rules", "Rules File", 16},
    {"StyleGuide", "style", "Style Guide File", 17},
    {"ActorAgentMapper", "aam", "Actor to Agent mapper", 18},
    {"SaveGame", "save", "Save Game", 19},
    {"Scene", "scene", "Scene File", 2},
};

int32_t ResourceCaches::IndexOf(std::string_view extension) {
    for (int32_t i = 0; i < kTypeCount; ++i)
        if (extension == kTypes[i].mpExt)
            return i;
    return -1;
}

// Filled while static objects are made, so it lives in zero-initialised storage.
ResourceCaches::Factory &ResourceCaches::FactoryAt(int32_t index) {
    static Factory factories[kTypeCount];
    return factories[index];
}

bool ResourceCaches::AddType(std::string_view extension, Factory factory) {
    const int32_t index = IndexOf(extension);
    if (index < 0)
        return false;
    // A second registration for the same extension replaces the first, and has no effect on caches
    // already made.
    FactoryAt(index) = factory;
    return true;
}

ResourceCaches::ResourceCaches() {
    for (int32_t i = 0; i < kTypeCount; ++i)
        if (Factory factory = FactoryAt(i))
            mCaches[i] = factory();
}

ResourceCaches::~ResourceCaches() {
    for (int32_t i = kTypeCount - 1; i >= 0; --i) {
        delete mCaches[i];
        mCaches[i] = nullptr;
    }
}

void ResourceCaches::RegisterCaches(ObjCacheMgr &manager) const {
    // Creation order and registration order differ: "prop" is thirteenth in the table but has
    // position 1, so it is registered first. The positions must stay unique and within 1 to
    // kTypeCount, or a cache would be left out or its order become ambiguous.
    for (int32_t position = 1; position <= kTypeCount; ++position)
        for (int32_t i = 0; i < kTypeCount; ++i)
            if (kTypes[i].mRegistration == position && mCaches[i])
                manager.AddCache(mCaches[i], kTypes[i].mpExt);
}

ObjCacheInterface *ResourceCaches::GetCache(std::string_view extension) const {
    const int32_t index = IndexOf(extension);
    return index < 0 ? nullptr : mCaches[index];
}
