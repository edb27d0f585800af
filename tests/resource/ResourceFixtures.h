#pragma once
// What the cache, handle and property-set tests share: the program's name table and the built-in
// operations, a scratch folder as the data folder, a console, a cache manager with a property-set
// cache, and a small resource type of the extension "scene" whose objects are counted.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "meta/IntrinsicOperations.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ObjCache_Typed.h"
#include "resource/PropertySet.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/PrefsSandbox.h"

// A resource type for the tests, stored as one int.
struct TestScene {
    TestScene() { ++sLive; }
    TestScene(const TestScene &other) : mValue(other.mValue) { ++sLive; }
    ~TestScene() { --sLive; }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<TestScene>([](MetaClassDescription &description) {
            description.mpExt = "scene";
            description.mpDescription = "Scene File";
            static MetaHelpers::MemberStorage<int> value;
            MetaHelpers::AddMember(description, value, "mValue",
                                   MetaHelpers::MemberOffset<TestScene>(&TestScene::mValue));
        });
    }

    int mValue = 0;
    static inline int sLive = 0;
};

// Counts the files meta streams open for reading.
class CountingFileSystem : public MetaFileSystem {
public:
    CountingFileSystem() : mBase(MetaFileSystem::Get()) { MetaFileSystem::Install(this); }
    ~CountingFileSystem() override { MetaFileSystem::Install(nullptr); }

    bool ResolveFileName(String &name) override { return mBase.ResolveFileName(name); }
    bool ResetWorkingDirectory() override { return mBase.ResetWorkingDirectory(); }
    bool ChangeDirectory(const String &path) override { return mBase.ChangeDirectory(path); }
    String GetWorkingDirectory() override { return mBase.GetWorkingDirectory(); }
    String GetHomeDirectory() override { return mBase.GetHomeDirectory(); }
    FileInterface *Open(const String &name, const char *mode) override {
        if (mode && mode[0] == 'r')
            ++mReads;
        return mBase.Open(name, mode);
    }
    void DeleteFile(const String &name) override { mBase.DeleteFile(name); }
    int32_t SetFileAccess(const String &name, int32_t bits) override {
        return mBase.SetFileAccess(name, bits);
    }

    int mReads = 0;

private:
    MetaFileSystem &mBase;
};

class ResourceTest : public ::testing::Test {
public:
    // Writes the object as a meta stream file of that name in the scratch folder.
    template <class T> static bool WriteFile(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String(std::filesystem::absolute(name).string().c_str()), MetaStream::eMode_Write))
            return false;
        PerformMetaOperation(&object, Describe<T>(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
        return stream.Close();
    }
    template <class T> static MetaClassDescription *Describe() {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }

protected:
    // Before any description is built, so that every one gets its engine type name.
    struct NamesOn {
        NamesOn() {
            NameTable::SetFileName(OwnNameTable());
            NameTable::Enable();
        }
    };

    ResourceTest() {
        RegisterIntrinsicSerializers();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        RegisterIntrinsicObjectState();
        RegisterIntrinsicEquivalence();
        manager.AddCache(&props, "prop");
        manager.AddCache(&scenes, "scene");
    }

    // A property-set file of that name with the given parents and int keys.
    static void WriteSet(const std::string &name, std::vector<std::string> parents,
                         std::vector<std::pair<std::string, int>> keys = {}) {
        PropertySet set;
        for (const std::string &parent : parents) {
            set.mParentList.emplace_back();
            set.mParentList.back() = String(parent.c_str());
        }
        for (const auto &[key, value] : keys)
            set.SetKeyValue(key, value);
        ASSERT_TRUE(WriteFile(name, set));
    }

    // The finished console lines written on a channel (null: lines without channel).
    std::vector<std::string> Lines(const char *channel) const {
        std::vector<std::string> lines;
        for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
             line = console.mTextBuffer.NextLine(line)) {
            const bool match =
                channel ? (line->mChannel && std::strcmp(line->mChannel, channel) == 0) : !line->mChannel;
            if (match)
                lines.emplace_back(line->Text());
        }
        return lines;
    }

    NamesOn names;
    PrefsSandbox folder;
    TestConsole console;
    ObjCache_Typed<PropertySet> props;
    ObjCache_Typed<TestScene> scenes;
    ObjCacheMgr manager;
};
