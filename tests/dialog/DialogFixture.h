#pragma once
// What the dialog and language tests share: the program's name table and built-in operations, a
// scratch folder as the game's data folder and home directory, a console, the engine's resource
// caches, "prefs.prop" in its cache and a game language database of records the tests add.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialog/DialogBase.h"
#include "dialog/LanguageDatabase.h"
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
#include "tests/core/ConsoleTestSupport.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/PrefsSandbox.h"

class DialogFixture : public ::testing::Test {
protected:
    struct NamesOn {
        NamesOn() {
            NameTable::SetFileName(OwnNameTable());
            NameTable::Enable();
        }
    };

    DialogFixture() {
        RegisterIntrinsicSerializers();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        RegisterIntrinsicObjectState();
        RegisterIntrinsicEquivalence();
        Describe<int>();
        Describe<d_bool>();
        Describe<String>();
        mCaches.RegisterCaches(mManager);
        // Generated dialog chores go here.
        std::filesystem::create_directories(mFolder.Path() / "Chores" / "Dialog");
        mData = std::make_unique<DirectoryWin32>(fsfix::EnginePath(mFolder.Path(), true), true);
        mFileSys.AddDirectory(mData.get());
        mFileSys.SetHomeDirectory(mData.get());
        mManager.AddCachedObject("prefs.prop", new PropertySet(), Describe<PropertySet>());
        Prefs().SetKeyValue("Game Language Database", String("game.langdb"));
        mManager.AddCachedObject("game.langdb", new LanguageDatabase(), Describe<LanguageDatabase>());
    }

    // Everything cached goes before the caches do, whatever holds what.
    ~DialogFixture() override {
        ReleaseDefaultDialogProps();
        mManager.PurgeCachedObjects();
    }

    template <class T> static MetaClassDescription *Describe() {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }

    PropertySet &Prefs() { return *static_cast<PropertySet *>(mManager.FindCachedObject("prefs.prop")->GetObject()); }
    LanguageDatabase &GameDatabase() {
        return *static_cast<LanguageDatabase *>(mManager.FindCachedObject("game.langdb")->GetObject());
    }

    // A record of the game database.
    LanguageResource &AddLine(int32_t id, const char *prefix, const char *text) {
        LanguageResource &record = GameDatabase().mLanguageResources[id];
        record.SetId(id);
        record.mPrefix = prefix;
        record.mText = text;
        return record;
    }

    std::string PathOf(const std::string &name) const { return (mFolder.Path() / name).string(); }

    // Writes the object as a plain meta stream file of the data folder.
    template <class T> bool WriteFile(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String(PathOf(name).c_str()), MetaStream::eMode_Write))
            return false;
        stream.mbEncrypted = false;
        PerformMetaOperation(&object, Describe<T>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
        return stream.Close();
    }
    // Reads the data folder's file into the object; false when the stream fails.
    template <class T> bool ReadFile(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&object, Describe<T>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
        return !stream.HasFailed();
    }
    std::string FileBytes(const std::string &name) const { return ScratchFolder::Read(PathOf(name)); }

    // The console lines without a channel, and forgets them.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const String &line : fsfix::ChannelLines(mConsole, nullptr))
            lines.emplace_back(line.c_str());
        std::vector<std::string> fresh(lines.begin() + std::min(mSeen, lines.size()), lines.end());
        mSeen = lines.size();
        return fresh;
    }

    NamesOn mNames;
    PrefsSandbox mFolder;
    TestConsole mConsole;
    ResourceCaches mCaches;
    ObjCacheMgr mManager;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mData;
    size_t mSeen = 0;
};
