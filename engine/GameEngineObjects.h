#pragma once
// The engine-wide object block, one per process from initialisation to shutdown: the current run's
// state (its command line is handed to the run), the console, the search directories, the file
// system, the object caches and their registry, the preferences and the game window. Members are built in declaration order
// and destroyed in reverse; the directories and the file system are deleted by the shutdown.
#include <cstdint>

#include "core/ConsoleBase.h"
#include "core/DCArray.h"
#include "core/List.h"
#include "core/String.h"
#include "engine/GameWindow.h"
#include "platform/ATL/CAppModule.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"

class FileSysBase;
class FileSys_Directory;
class PropertySet;

class GameEngineObjects {
public:
    GameEngineObjects() = default;
    GameEngineObjects(const GameEngineObjects &) = delete;
    GameEngineObjects &operator=(const GameEngineObjects &) = delete;

    bool mbRunning = false;
    int32_t mExitCode = 0;
    // The result strings of the last executed command line.
    DCArray<String> mResults;
    CAppModule mModule;
    ConsoleBase mConsole;
    // Every search directory made at start-up, in creation order.
    List<FileSys_Directory *> mDirectories;
    FileSysBase *mpFileSys = nullptr;
    // The object caches of the resource types, and the registry that finds them by extension.
    ResourceCaches mCaches;
    ObjCacheMgr mCacheMgr;
    // "prefs.prop".
    Handle<PropertySet> mhPrefs;
    GameWindow mGameWindow;
};

// Null before initialisation and after shutdown.
extern GameEngineObjects *gpEngineObjects;
