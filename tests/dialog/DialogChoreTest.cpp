/*
 * Creates chores for dialog exchanges, fills them with spoken lines and checks their timing,
 * agents, style guides and subtitles. The fixture registers the operations and the chore subsystem
 * before it puts an empty dialog resource in the cache, and the tests build their exchanges and
 * texts in that resource. An exchange needs a chore from CreateChore before GenerateChoreContents
 * can lay its lines out in it. Several tests call Lines just to throw away earlier messages, so
 * that the next call returns only those of the step under test.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "animation/AnimationMetaOperations.h"
#include "animation/StyleGuide.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreSubsystem.h"
#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "dialog/Subtitle.h"
#include "tests/dialog/DialogFixture.h"

namespace {

class DialogChoreTest : public DialogFixture {
protected:
    DialogChoreTest() {
        RegisterCreateKeyFramedValueMetaOps();
        RegisterCreateAnimMixerMetaOps();
        ChoreSubsystem::Initialize();
        CreateDefaultDialogProps();
        mResource = new DialogResource();
        // The name given to the resource is the one it is cached under, and a later test writes
        // and reads it by that name.
        mResource->mResourceName = "chat.dlg";
        mManager.AddCachedObject("chat.dlg", mResource, Describe<DialogResource>());
    }
    ~DialogChoreTest() override { ChoreSubsystem::Shutdown(); }

    // An exchange of a solo item speaking the lines.
    Ptr<DialogExchange> Exchange(std::initializer_list<int32_t> lines) {
        // Each call makes a new solo item, so exchanges made for different checks do not share
        // one.
        Ptr<DialogExchange> exchange = mResource->NewSoloItem()->AddExchange();
        for (int32_t id : lines)
            exchange->AddLine()->mLangResProxy.mLangID = id;
        return exchange;
    }
    void WriteStyleGuide(const char *name) {
        StyleGuide guide;
        ASSERT_TRUE(WriteFile(name, guide));
    }
    bool ChoreFileExists(const std::string &name) const {
        // Only the folder for dialog chores is looked in; a chore written anywhere else counts as
        // missing.
        return std::filesystem::exists(mFolder.Path() / "Chores" / "Dialog" / name);
    }

    DialogResource *mResource = nullptr;
};

TEST_F(DialogChoreTest, CreatedChoresStayInTheirFolderUnderNewNames) {
    Ptr<DialogExchange> exchange = Exchange({});
    // The name is taken by a file outside the folder for dialog chores, and the new chore still
    // has to avoid it with a leading underscore.
    ScratchFolder::Write(PathOf("greet.chore"), "taken");
    Handle<Chore> chore = exchange->CreateChore(String("greet"));
    EXPECT_EQ(chore.GetObjectName(), "_greet.chore");
    EXPECT_TRUE(ChoreFileExists("_greet.chore"));
    ASSERT_NE(chore.GetObject(), nullptr);
    EXPECT_EQ(exchange->mhChore, chore);

    // Messages from the first chore are dropped, so the warning about replacing it comes first in
    // the next list.
    Lines();
    // An extension in any case is kept as it is (the cache manager then knows no such extension).
    exchange->CreateChore(String("Farewell.CHORE"));
    EXPECT_TRUE(ChoreFileExists("Farewell.CHORE"));
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Warning: DialogExchange::CreateChore called when exchange has an existing chore.  Old: "
                             "_greet.chore New: Farewell.CHORE");
    EXPECT_EQ(exchange->CreateChore(String("farewell")).GetObjectName(), "_farewell.chore"); // names match ignoring case

    // These names lead to a parent folder, a subfolder and a drive. Each is refused, and the
    // handle of the chore the exchange already has comes back.
    for (const char *name : {"..\\..\\escape", "sub/escape", "C:\\escape"}) {
        Handle<Chore> refused = exchange->CreateChore(String(name));
        EXPECT_EQ(refused.GetObjectName(), "_farewell.chore") << name;
    }
    // From Chores/Dialog two steps up lead to the test folder itself, so a file written for the
    // first name would turn up here. The folder above is checked as well.
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "escape.chore"));
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "escape.chore"));

    EXPECT_TRUE(exchange->CreateChore(String()).IsEmpty());
    EXPECT_EQ(Lines().back(), "CreateChoreError, CreateChore called with empty name");
}

TEST_F(DialogChoreTest, GeneratedChoresSpeakTheLinesOneAfterAnother) {
    AddLine(1, "GUARD", "Halt.");
    AddLine(2, "GUARD", std::string(40, 'a').c_str());
    AddLine(3, "Guard", "Who goes there?");
    AddLine(4, "GHOST", "Boo.");
    WriteStyleGuide("guard.style");
    auto *mapper = new ActorAgentMapper();
    // The map spells the actor "Guard" while two of the lines say "GUARD"; all three have to end
    // up with the same agent.
    mapper->mActorAgentMap.SetKeyValue("Guard", String("GateGuard"));
    mManager.AddCachedObject("game.aam", mapper, Describe<ActorAgentMapper>());
    Prefs().SetKeyValue("Actor to Agent Map", String("game.aam"));

    // The ghost's line stands between the guard's on purpose: with no style guide it is left out,
    // and the lines after it still have to be placed.
    Ptr<DialogExchange> exchange = Exchange({1, 2, 4, 3});
    exchange->CreateChore(String("gate"));
    Lines();
    DialogBase::StyleOverrides *overrides = nullptr;
    // The pointer is set to the exchange's own overrides and not to a copy, so the test must not
    // delete it.
    exchange->GenerateChoreContents(&overrides);
    EXPECT_EQ(overrides, &exchange->mActorStyleOverrides);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "GenerateChoreContents: Error, Unable to locate style guide for actor ghost.  Cannot process "
                        "line b/c agent is unknown."),
              lines.end());

    Chore *chore = exchange->mhChore.GetObject();
    ASSERT_NE(chore, nullptr);
    ASSERT_EQ(chore->GetNumAgents(), 1);
    EXPECT_EQ(chore->GetAgent(0)->GetAgentName(), "GateGuard");
    ASSERT_EQ(chore->GetNumResources(), 3);
    // A line lasts 0.075 seconds for each character, but these 5 characters of "Halt." would give
    // 0.375 and get 1.0 instead. 40 characters give 3.0 and 15 give 1.125.
    const float lengths[] = {1.0f, 3.0f, 1.125f};
    float earliest = 0.0f, latest = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const ChoreResource *resource = chore->GetResource(i);
        EXPECT_EQ(resource->mResName, String(i) == "2" ? "3.langres" : String(i + 1) + ".langres");
        EXPECT_FLOAT_EQ(resource->mResLength, lengths[i]);
        ASSERT_EQ(resource->mBlocks.mSize, 1);
        const float start = resource->mBlocks.mpStorage[0].mStartTime;
        EXPECT_GE(start, earliest - 1e-4f) << i;
        EXPECT_LE(start, latest + 1e-4f) << i;
        // The pause between lines may be anything from 0.25 to 0.35 seconds, counted from the
        // actual end of the line before. The first line starts at 0 and ends at 1.0, so the second
        // has to start between 1.25 and 1.35.
        earliest = start + lengths[i] + 0.25f;
        latest = start + lengths[i] + 0.35f;
    }
    const ChoreResource *last = chore->GetResource(2);
    // No pause follows the last line: the chore ends where its last block does.
    EXPECT_FLOAT_EQ(chore->mLength, last->mBlocks.mpStorage[0].mEndTime);
    Map<String, StyleGuideRef> *references = chore->GetStyleGuideRefs();
    ASSERT_NE(references, nullptr);
    ASSERT_EQ(references->size(), 1u);
    EXPECT_EQ(references->begin()->first, "GateGuard");
    EXPECT_EQ(references->begin()->second.mhStyleGuide.GetObjectName(), "guard.style");

    // Without a map entry the lower-cased actor speaks.
    Prefs().RemoveKey("Actor to Agent Map");
    // Generating again replaces the old contents, so there are still one agent and three resources
    // and not twice as many.
    exchange->GenerateChoreContents(&overrides);
    ASSERT_EQ(chore->GetNumAgents(), 1);
    EXPECT_EQ(chore->GetAgent(0)->GetAgentName(), "guard");
    EXPECT_EQ(chore->GetNumResources(), 3);
}

TEST_F(DialogChoreTest, StyleGuideReferencesRoundTripAndTheFirstPerActorWins) {
    // The two file names differ only in case. Both stand for the actor "guard", so the second is a
    // duplicate for that actor.
    WriteStyleGuide("Guard.style");
    WriteStyleGuide("guard.style");
    Ptr<DialogText> text = mResource->NewText();
    text->mName = "sign";
    // A new text has no list of references, only a null pointer, so one is made before anything is
    // added.
    text->mpStyleGuideRefs = new DCArray<StyleGuideRef>();
    for (const char *name : {"Guard.style", "guard.style"})
        text->mpStyleGuideRefs->Push_Back().mhStyleGuide = String(name);
    DialogBase::StyleOverrides overrides;
    Lines();
    // The empty first argument means that every override in the result comes from the text itself.
    text->UpdateActorStyleOverrides(DialogBase::StyleOverrides(), overrides);
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides.begin()->first, "guard");
    EXPECT_EQ(overrides.begin()->second.mhStyleGuide.GetObjectName(), "Guard.style");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"UpdateActorStyleOverrides Warning: dialog element \"sign\" has > 1 "
                                                 "style guide reference for actor \"guard\""}));

    ASSERT_TRUE(WriteFile("chat.dlg", *mResource));
    // With the cached object gone, the handle has to load the resource from the file just written.
    // mResource is not used after this.
    mManager.RemoveCachedObject("chat.dlg");
    Handle<DialogResource> read(String("chat.dlg"));
    ASSERT_NE(read.GetObject(), nullptr);
    Ptr<DialogText> sign = read->FindText(String("sign"));
    ASSERT_NE(sign->mpStyleGuideRefs, nullptr);
    // The duplicate was ignored when the overrides were made, but it is still written and read
    // back.
    ASSERT_EQ(sign->mpStyleGuideRefs->mSize, 2);
    EXPECT_EQ(sign->mpStyleGuideRefs->mpStorage[1].mhStyleGuide.GetObjectName(), "guard.style");
    EXPECT_EQ(read->NewText()->mpStyleGuideRefs, nullptr);
}

TEST_F(DialogChoreTest, ALanguageLineInAChoreLastsAsLongAsItsText) {
    AddLine(7, "GUARD", std::string(100, 'a').c_str());
    Chore chore;
    const int32_t id = chore.AddResource(String("7.langres"));
    const ChoreResource *resource = chore.GetResource(id);
    // 100 characters at 0.075 seconds each give 7.5.
    EXPECT_FLOAT_EQ(resource->mResLength, 7.5f);
    MetaClassDescription *record = Describe<LanguageResource>();
    for (int32_t op : {Meta_AddToChore, MetaOp_AddToChoreAgentInst})
        EXPECT_NE(record->mMetaOperations[op], nullptr) << op;

    // Played for an agent, the line's controller becomes a language line of priority 10000.
    auto *controller = new PlaybackController();
    {
        // The inner scope destroys the instance before the controllers are killed.
        ChoreAgentInst instance;
        instance.mpResourceController = controller;
        PerformMetaOperation(GameDatabase().FindRecord(7), record, nullptr, MetaOp_AddToChoreAgentInst, nullptr,
                             &instance);
        EXPECT_EQ(controller->mPriority, 10000);
        EXPECT_NE(controller->mFlags.mFlags & PlaybackController::kVoice, 0);
    }
    PlaybackController::KillAll();
}

TEST_F(DialogChoreTest, LinesOfADialogChoreGetSubtitlesTaggedWithTheConversation) {
    AddLine(1, "GUARD", "[clears throat]");
    AddLine(2, "GUARD", "Halt.");
    AddLine(3, "GUARD", "Who goes there?");
    AddLine(4, "GUARD", "[waits]");
    Chore chore;
    ChoreAgent *guard = chore.GetAgent(chore.AddAgent(String("Guard"), Set<String>()));
    // The lines are added from last to first, but each block starts at the second given by its
    // line number. Begin and end must therefore follow the time in the chore and not the order of
    // adding.
    for (int32_t line = 4; line >= 1; --line) {
        const int32_t id = chore.AddResource(String(line) + ".langres");
        chore.GetResource(id)->AddBlock(static_cast<float>(line), 0.0f);
        guard->AddResource(id);
    }
    ChoreInst choreInstance;
    choreInstance.SetChore(&chore);
    MetaClassDescription *record = Describe<LanguageResource>();

    // Each line is played on a controller of its own, on behalf of conversation 4.
    DialogManager::Get().SetChoreDialogID(4);
    std::vector<int32_t> flags;
    for (int32_t line = 1; line <= 4; ++line) {
        auto *controller = new PlaybackController();
        ChoreAgentInst instance;
        instance.mpChoreInst = &choreInstance;
        instance.mpResourceController = controller;
        PerformMetaOperation(GameDatabase().FindRecord(line), record, nullptr, MetaOp_AddToChoreAgentInst, nullptr,
                             &instance);
        // A new subtitle is added at the end of the list, so the tail is the one just made.
        Subtitle *subtitle = Subtitle::List().mpTail;
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->mDialogInstanceID, 4);
        EXPECT_EQ(subtitle->mhLanguageResource.GetObject(), GameDatabase().FindRecord(line));
        flags.push_back(subtitle->mSequenceFlags);
        instance.mpResourceController = nullptr;
    }
    DialogManager::Get().SetChoreDialogID(-1);
    // Lines 2 and 3 are the first and the last with text.
    EXPECT_EQ(flags, (std::vector<int32_t>{0, Subtitle::eSequence_Begin, Subtitle::eSequence_End, 0}));
    // The subtitles go with their controllers.
    PlaybackController::KillAll();
    EXPECT_EQ(Subtitle::List().mCount, 0);
}

} // namespace
