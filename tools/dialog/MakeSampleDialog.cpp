// Writes the sample game's conversation: "sample.dlg", a dialog "greeting" in which the innkeeper
// greets the player, who chooses between asking about the room and leaving; "game.langdb", the
// language database holding its lines, each spoken line with its voice line, named by the line's
// id ("1001.vox"...); and "sample.aam", the actor map that names the agent who plays each speaker
// of the lines.
// With --speech it prints instead what the speech synthesiser is to say for each voice line, one
// "NAME<tab>TEXT" a line, the stage directions in brackets left out.
//
//   MakeSampleDialog FOLDER
//   MakeSampleDialog --speech
#include <cstdio>
#include <string>

#include "core/ConsoleBase.h"
#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/VoiceData.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tools/SampleToolSetup.h"

namespace {

struct Line {
    int32_t id;
    const char *prefix;
    const char *text;
    // The voice line's name without ".vox": the line's id, under which a conversation finds it;
    // null for a choice's display text.
    const char *voice;
};

// Every line of the conversation, by its language-database id.
constexpr Line kLines[] = {
    {1001, "INNKEEPER", "Welcome to the Crooked Lantern, traveller.", "1001"},
    {1002, "PLAYER", "Do you have a room for the night?", "1002"},
    {1003, "INNKEEPER", "The one above the stable. [wipes a mug] It is quiet, mostly.", "1003"},
    {1004, "PLAYER", "I should be going.", "1004"},
    {1005, "INNKEEPER", "Mind the step on your way out.", "1005"},
    {1006, "", "Ask about a room", nullptr},
    {1007, "", "Leave", nullptr},
};

// What is said of a line: its text without the bracketed stage directions and the spaces they leave.
std::string Spoken(const char *text) {
    std::string spoken;
    int depth = 0;
    for (const char *c = text; *c; ++c) {
        if (*c == '[')
            ++depth;
        else if (*c == ']' && depth > 0)
            --depth;
        else if (depth == 0 && !(*c == ' ' && (spoken.empty() || spoken.back() == ' ')))
            spoken += *c;
    }
    while (!spoken.empty() && spoken.back() == ' ')
        spoken.pop_back();
    return spoken;
}

void PrintSpeech() {
    for (const Line &line : kLines)
        if (line.voice)
            std::printf("%s\t%s\n", line.voice, Spoken(line.text).c_str());
}

template <class T> bool Write(const std::string &path, T &object) {
    MetaStream stream;
    if (!stream.Open(String(path.c_str()), MetaStream::eMode_Write))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr, MetaOp_Serialize,
                         &Meta::MetaOperation_Serialize, &stream);
    return !stream.HasFailed() && stream.Close();
}

// An exchange of the item speaking the lines, in order.
void AddExchange(DialogItem &item, std::initializer_list<int32_t> lines) {
    Ptr<DialogExchange> exchange = item.AddExchange();
    for (int32_t id : lines)
        exchange->AddLine()->mLangResProxy.mLangID = id;
}

bool WriteDatabase(const std::string &path) {
    LanguageDatabase database;
    for (const Line &line : kLines) {
        LanguageResource &record = database.mLanguageResources[line.id];
        record.SetId(line.id);
        record.mPrefix = line.prefix;
        record.mText = line.text;
        if (line.voice)
            record.mhVoiceData = String((std::string(line.voice) + ".vox").c_str());
    }
    return Write(path, database);
}

// The speakers of the lines (their prefixes) and the agents of the room who play them.
bool WriteActorMap(const std::string &path) {
    ActorAgentMapper mapper;
    mapper.mActorAgentMap.SetKeyValue("INNKEEPER", String("Innkeeper"));
    mapper.mActorAgentMap.SetKeyValue("PLAYER", String("Hero"));
    return Write(path, mapper);
}

bool WriteDialog(const std::string &path) {
    auto *resource = new DialogResource();
    resource->mResourceName = "sample.dlg";
    // Elements reach their resource through its cache.
    ObjCacheMgr::Instance()->AddCachedObject("sample.dlg", resource,
                                             MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription());
    Ptr<DialogDialog> dialog = resource->NewDialog();
    dialog->mName = "greeting";
    dialog->mUID = 1;
    Ptr<DialogBranch> start = dialog->GetStartBranch();
    start->mUID = 2;

    // Each element's unique id names the state it keeps while the game runs.
    Ptr<DialogItem> welcome = start->AddEnterItem();
    welcome->mUID = 3;
    AddExchange(*welcome, {1001});

    Ptr<DialogItem> room = start->AddItem();
    room->mUID = 4;
    room->mName = "room";
    room->mDispTextProxy.mLangID = 1006;
    AddExchange(*room, {1002, 1003});

    Ptr<DialogItem> leave = start->AddItem();
    leave->mUID = 5;
    leave->mName = "leave";
    leave->mDispTextProxy.mLangID = 1007;
    leave->mExitTrigger = 1;
    AddExchange(*leave, {1004, 1005});
    return Write(path, *resource);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleDialog FOLDER | --speech\n");
        return 2;
    }
    if (std::string(argv[1]) == "--speech") {
        PrintSpeech();
        return 0;
    }
    const SampleToolSetup setup(SAMPLE_DIALOG_NAME_TABLE);

    const std::string folder = SampleToolSetup::Folder(argv[1]);
    bool ok = true;
    {
        ResourceCaches caches;
        ObjCacheMgr manager;
        caches.RegisterCaches(manager);
        CreateDefaultDialogProps();

        const bool database = WriteDatabase(folder + "game.langdb");
        std::printf("%s game.langdb\n", database ? "wrote" : "could not write");
        const bool dialog = WriteDialog(folder + "sample.dlg");
        std::printf("%s sample.dlg\n", dialog ? "wrote" : "could not write");
        const bool actors = WriteActorMap(folder + "sample.aam");
        std::printf("%s sample.aam\n", actors ? "wrote" : "could not write");
        ok = database && dialog && actors;
        ReleaseDefaultDialogProps();
        manager.PurgeCachedObjects();
    }
    gpConsole = nullptr;
    return ok ? 0 : 1;
}
