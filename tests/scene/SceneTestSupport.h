#pragma once
// What the scene tests share: the program's name table and built-in operations, a scratch folder
// as the game's data folder (also its home directory), a console, the engine's resource caches, a
// Lua state, and the scene subsystem's seams filled. Scenes and property sets are written into the
// folder by the tests themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Vector3.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "chore/PlaybackController.h"
#include "resource/SaveGameHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "scene/SceneEntryReport.h"
#include "scene/SceneSubsystem.h"
#include "script/ScriptManager.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/PrefsSandbox.h"

class SceneTest : public ::testing::Test {
protected:
    struct NamesOn {
        NamesOn() {
            NameTable::SetFileName(OwnNameTable());
            NameTable::Enable();
        }
    };

    SceneTest() {
        RegisterIntrinsicSerializers();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        RegisterIntrinsicObjectState();
        RegisterIntrinsicEquivalence();
        // Property sets find the classes of their values by name among the descriptions built.
        Describe<Color>();
        Describe<int>();
        Describe<d_bool>();
        Describe<String>();
        Describe<Vector3>();
        Describe<Quaternion>();
        mCaches.RegisterCaches(mManager);
        mData = std::make_unique<DirectoryWin32>(fsfix::EnginePath(mFolder.Path(), true), true);
        mFileSys.AddDirectory(mData.get());
        mFileSys.SetHomeDirectory(mData.get());
        ScriptManager::Initialize();
        SceneSubsystem::Initialize();
        SaveGameHooks::Get().resetGameWorld = &Scene::ResetGameWorld;
        // The reset's command, so that it runs without the native function of the script API.
        Run("function InputMapperDeactivateAll() end");
    }

    ~SceneTest() override {
        Scene::ResetGameWorld();
        Scene::UpdateAll(); // drops what a test left queued
        Scene::ResetGameWorld();
        SceneSubsystem::Shutdown();
        // Controllers the world killed on its way out leave the list now, as at the engine's
        // shutdown, not at the first update of a later test.
        PlaybackController::KillAll();
        ScriptManager::Shutdown();
        ScriptManager::ForgetScriptNames();
        SaveGameHooks::Get() = SaveGameHooks();
        for (int32_t step = 0; step < AgentModules::kSetupStepCount; ++step)
            if (step != AgentModules::eSetup_Scene)
                AgentModules::SetSetupStep(static_cast<AgentModules::SetupStep>(step), nullptr);
        AgentModules::SetShownHandler(nullptr);
        // The scenes whose missing entry was named.
        SceneEntryReport::ForgetForTests();
    }

    // The results of a command text, as texts.
    static std::vector<std::string> Run(const char *text) {
        const DCArray<String> results = ScriptManager::ExecuteCommand(text);
        std::vector<std::string> values;
        for (int32_t i = 0; i < results.mSize; ++i)
            values.emplace_back(results.mpStorage[i].c_str());
        return values;
    }
    static std::string Global(const char *name) {
        const std::vector<std::string> values = Run(name);
        return values.empty() ? std::string() : values.front();
    }

    template <class T> static MetaClassDescription *Describe() {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }

    // Writes the object as a meta stream file of the data folder.
    template <class T> bool WriteFile(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String((mFolder.Path() / name).string().c_str()), MetaStream::eMode_Write))
            return false;
        PerformMetaOperation(&object, Describe<T>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
        return stream.Close();
    }

    // A property-set file with the given parents.
    void WriteSet(const std::string &name, std::vector<std::string> parents) {
        PropertySet set;
        for (const std::string &parent : parents) {
            set.mParentList.emplace_back();
            set.mParentList.back() = String(parent.c_str());
        }
        ASSERT_TRUE(WriteFile(name, set));
    }

    // A scene file holding one record per (name, class set, position).
    struct Record {
        std::string name;
        std::string classSet;
        Vector3 position;
    };
    void WriteScene(const std::string &name, const std::vector<Record> &records) {
        Scene scene;
        scene.mName = name.c_str();
        for (const Record &record : records)
            scene.AddAgentInfo(record.name.c_str(), Handle<PropertySet>(String(record.classSet.c_str())),
                               record.position, Quaternion(), false);
        ASSERT_TRUE(WriteFile(name, scene));
    }

    // The finished console lines of a channel (null: lines without channel).
    std::vector<std::string> Lines(const char *channel = nullptr) const {
        std::vector<std::string> lines;
        for (const String &line : fsfix::ChannelLines(mConsole, channel))
            lines.emplace_back(line.c_str());
        return lines;
    }
    size_t CountLines(const std::string &text, const char *channel = nullptr) const {
        size_t count = 0;
        for (const std::string &line : Lines(channel))
            count += line == text;
        return count;
    }

    NamesOn mNames;
    PrefsSandbox mFolder;
    TestConsole mConsole;
    ResourceCaches mCaches;
    ObjCacheMgr mManager;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mData;
};

// Each coordinate within the tolerance.
inline void ExpectNear(const Vector3 &a, const Vector3 &b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
