// Writes the fuzz targets' seeds, each through the engine's own writer, into FOLDER/<target>/:
//
//     MakeFuzzSeeds FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "resource/QVArchive.h"
#include "resource/SaveGame.h"
#include "resource/SaveGameHooks.h"
#include "meta/SerializedVersionInfo.h"
#include "script/ScriptManager.h"
#include "tests/fuzz/FuzzContent.h"
#include "tests/fuzz/FuzzResources.h"

namespace fs = std::filesystem;

namespace {

fs::path gOutput;

// Copies a file the writers made in the scratch folder into the target's seed folder.
void Keep(const std::string &target, const std::string &made, const std::string &seed) {
    const fs::path folder = gOutput / target;
    fs::create_directories(folder);
    fs::copy_file(fs::path(fuzz::Folder()) / made, folder / seed, fs::copy_options::overwrite_existing);
}

void WriteText(const std::string &name, const std::string &text) {
    FILE *file = std::fopen((fuzz::Folder() + "/" + name).c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

String Scratch(const std::string &name) { return String((fuzz::Folder() + "/" + name).c_str()); }

template <class T> void WriteObject(const std::string &name, T &object, bool enciphered = true) {
    MetaStream stream;
    if (!stream.Open(Scratch(name), MetaStream::eMode_Write)) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
    stream.mbEncrypted = enciphered;
    fuzz::Serialize(object, stream);
    stream.Close();
}

void MetaStreams() {
    fuzz::StreamContent sample = fuzz::SampleContent();
    fuzz::StreamContent empty;
    // Long enough for blocks of every cipher kind (a Blowfish block every 64, a stored one at 100).
    fuzz::StreamContent longer = fuzz::SampleContent();
    longer.mText = String(std::string(7000, 'x').c_str());
    struct Seed {
        const char *name;
        fuzz::StreamContent *content;
    } seeds[] = {{"sample", &sample}, {"empty", &empty}, {"long", &longer}};
    for (bool enciphered : {false, true}) {
        for (const Seed &seed : seeds) {
            MetaStream stream;
            if (!stream.Open(Scratch("seed.stream"), MetaStream::eMode_Write))
                std::exit(1);
            stream.mbEncrypted = enciphered;
            seed.content->Serialize(stream);
            stream.Close();
            Keep(enciphered ? "meta_stream_enciphered" : "meta_stream", "seed.stream", seed.name);
        }
    }
}

void VersionFiles() {
    fs::create_directories(fs::path(fuzz::Folder()) / "Meta");
    MetaClassDescription *classes[] = {fuzz::Describe<SerializedVersionInfo::MemberDesc>(),
                                       fuzz::Describe<PropertySet>(), fuzz::Describe<SaveGame>()};
    int index = 0;
    for (MetaClassDescription *description : classes) {
        SerializedVersionInfo *info = SerializedVersionInfo::GetCompiledVersionInfo(description);
        info->Save();
        Keep("version_file", "Meta/" + std::string(info->mFileName.c_str()), "layout" + std::to_string(index++));
    }
}

void PropertySets() {
    PropertySet parent;
    parent.SetKeyValue("inherited", int32_t(7));
    WriteObject("parent.prop", parent);
    PropertySet set;
    fuzz::SetSampleKeys(set);
    set.mParentList.emplace_back();
    set.mParentList.back() = String("parent.prop");
    WriteObject("child.prop", set);
    Keep("property_set", "child.prop", "child");
    Keep("property_set", "parent.prop", "parent");
    PropertySet plain;
    fuzz::SetSampleKeys(plain);
    WriteObject("plain.prop", plain, false);
    Keep("property_set", "plain.prop", "plain");
}

void Archive() {
    WriteText("game.lua", "print('hello')\n");
    fs::create_directories(fs::path(fuzz::Folder()) / "props");
    PropertySet set;
    fuzz::SetSampleKeys(set);
    WriteObject("props/sample.prop", set);
    QVArchive archive;
    archive.mPath = Scratch("seed.qvarch");
    archive.QueueFile(Scratch("game.lua"), 0);
    archive.QueueFile(Scratch("props/sample.prop"), 0);
    archive.QueueFile(Scratch("parent.prop"), 3);
    if (!archive.AddQueuedFiles())
        std::exit(1);
    Keep("archive", "seed.qvarch", "three");
    QVArchive empty;
    empty.mPath = Scratch("empty.qvarch");
    if (!empty.AddQueuedFiles())
        std::exit(1);
    Keep("archive", "empty.qvarch", "empty");
}

void SaveGames() {
    fuzz::Resources resources;
    SaveGameHooks &hooks = SaveGameHooks::Get();
    hooks.currentScriptName = [] { return String("game.lua"); };
    hooks.collectAgentInfo = [](DCArray<SaveGame::AgentInfo> &entries) {
        SaveGame::AgentInfo &free = entries.Push_Back();
        free.mAgentName = String("walker");
        free.mPosition = Vector3(1.0f, 0.0f, -2.0f);
        free.mQuaternion = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        SaveGame::AgentInfo &held = entries.Push_Back();
        held.mAgentName = String("lamp");
        held.mbAttached = d_bool(true);
        held.mAttachedToAgent = String("walker");
        held.mAttachedToNode = String("hand");
    };
    Handle<PropertySet> runtime = SaveGame::GetRuntimeProperties(String("runtime.prop"));
    fuzz::SetSampleKeys(*runtime.GetObject());
    Handle<PropertySet> changed{String("child.prop")};
    if (PropertySet *set = changed.GetObject()) {
        set->mPropertyFlags.mFlags |= SaveGame::kChangedByScriptFlag;
        set->SetKeyValue("count", int32_t(4));
    }
    String name("seed.save");
    if (!SaveGame::Save(name))
        std::exit(1);
    hooks = SaveGameHooks();
    Keep("save_game", "seed.save", "sample");
}

void Scripts() {
    fuzz::Resources resources;
    WriteText("story.lua", "local count = 0\n"
                           "function Step(n)\n"
                           "  for i = 1, n do count = count + i end\n"
                           "  return string.format('%d steps', count)\n"
                           "end\n"
                           "print(Step(4))\n");
    ScriptManager::WriteEncryptedScript(String("story.lua"));
    Keep("enciphered_script", "story.lenc", "story");
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    gOutput = fs::absolute(argv[1]);
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    MetaStreams();
    VersionFiles();
    PropertySets();
    Archive();
    SaveGames();
    Scripts();
    return 0;
}
