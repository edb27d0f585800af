#pragma once
// The world's readers around one fuzz input: every resource cache of the engine registered with a
// cache manager over the scratch folder, made fresh for each input, a headless Direct3D device for
// the readers that build textures and buffers, and the choice of reader by the input's first byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "animation/AnimationSubsystem.h"
#include "chore/ChoreSubsystem.h"
#include "chore/PlaybackController.h"
#include "dialog/DialogSubsystem.h"
#include "scene/SceneSubsystem.h"
#include "render/RenderDevice.h"
#include "resource/Handle.h"
#include "resource/ResourceCaches.h"
#include "tests/fuzz/FuzzResources.h"
#include "tests/support/WindowlessDevice.h"

namespace fuzz {

// Once per process: a device without a window as the render device's.
inline void StartDevice() {
    static const bool started = [] {
        auto *device = new Tovik::IDirect3DDeviceImp;
        if (ResetWindowless(*device) != 0)
            std::abort();
        RenderDevice::mpDevice = device;
        return true;
    }();
    (void)started;
}

// Once per process, as the engine starts: the world's subsystems, which describe the classes their
// files name (files find classes only among the descriptions that exist).
inline void StartWorld() {
    static const bool started = [] {
        DescribeKeyClasses();
        PlaybackController::Init();
        SceneSubsystem::Initialize();
        AnimationSubsystem::Initialize();
        ChoreSubsystem::Initialize();
        DialogSubsystem::Initialize();
        return true;
    }();
    (void)started;
}

// The caches of every resource type with their extensions; what an input loaded is purged with it.
struct World {
    World() : mFolder(FolderPath(), true) {
        StartWorld();
        mFileSys.AddDirectory(&mFolder);
        mFileSys.SetHomeDirectory(&mFolder);
        mCaches.RegisterCaches(mManager);
    }
    ~World() { mManager.PurgeCachedObjects(); }

    FileSysBase mFileSys;
    DirectoryWin32 mFolder;
    ResourceCaches mCaches;
    ObjCacheMgr mManager;
};

// An input whose first byte picks one of the readers; the rest is the file that reader reads.
struct Choice {
    int32_t mReader = -1;
    const uint8_t *mpData = nullptr;
    size_t mSize = 0;
};

inline Choice Choose(const uint8_t *data, size_t size, int32_t readers) {
    Choice choice;
    if (size < 1 || readers < 1)
        return choice;
    choice.mReader = data[0] % readers;
    choice.mpData = data + 1;
    choice.mSize = size - 1;
    return choice;
}

// Writes the input as "input.<extension>" and loads it through its handle and the type's cache;
// the object, or null when the load failed. It stays cached until the world goes.
template <class T> T *Load(World &, const Choice &choice, const char *extension) {
    const std::string name = std::string("input.") + extension;
    WriteInput(name, choice.mpData, choice.mSize);
    Handle<T> handle{String(name.c_str())};
    return handle.GetObject();
}

} // namespace fuzz
