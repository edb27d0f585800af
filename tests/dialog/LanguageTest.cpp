/*
 * Checks how spoken lines are stored, timed, found by name and shared, and how actors are mapped
 * to agents. The tests build on DialogFixture, whose AddLine puts a record into the game database;
 * a database made by a test can be looked up by name after it is added to the cache. Records carry
 * their own handle, mhSelf, so copying, loading and importing have to leave it pointing at the
 * record it belongs to. Logged messages are read through Lines, which also empties the log, so a
 * bare call to it drops what came before.
 */
#include <string>
#include <utility>
#include <vector>

#include "dialog/ActorAgentMapper.h"
#include "dialog/DialogInstance.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/LanguageDatabaseText.h"
#include "dialog/LanguageResourceProxy.h"
#include "tests/dialog/DialogFixture.h"
#include "tests/support/MemberList.h"

namespace {

class LanguageTest : public DialogFixture {};

TEST_F(LanguageTest, RegistrationsGiveTheStoredLayouts) {
    MetaClassDescription *record = Describe<LanguageResource>();
    EXPECT_STREQ(record->mpTypeName, "class LanguageResource");
    EXPECT_STREQ(record->mpExt, "langres");
    EXPECT_STREQ(record->mpDescription, "Language Resource");
    // The list is compared whole, so a member added, renamed, retyped or moved fails here. mhSelf
    // is not in it: the handle is not stored and has to be bound again after a load.
    EXPECT_EQ(MembersOf(record), (MemberList{{"mId", "int"},
                                             {"mPrefix", "class String"},
                                             {"mText", "class String"},
                                             {"mhAnimation", "class Handle<class Animation>"},
                                             {"mhVoiceData", "class Handle<class VoiceData>"},
                                             {"mShared", "d_bool"},
                                             {"mAllowSharing", "d_bool"},
                                             {"mbNoAnim", "d_bool"},
                                             {"mFlags", "int"}}));
    for (int32_t id : {MetaOp_Serialize, MetaOp_GetLengthID})
        EXPECT_NE(record->mMetaOperations[id], nullptr) << id;

    MetaClassDescription *database = Describe<LanguageDatabase>();
    EXPECT_STREQ(database->mpExt, "langdb");
    EXPECT_STREQ(database->mpDescription, "Language Database");
    ASSERT_EQ(MembersOf(database).size(), 1u);
    EXPECT_EQ(MembersOf(database)[0].first, "mLanguageResources");

    MetaClassDescription *mapper = Describe<ActorAgentMapper>();
    EXPECT_STREQ(mapper->mpExt, "aam");
    EXPECT_STREQ(mapper->mpDescription, "Actor to Agent mapper");
    EXPECT_EQ(MembersOf(mapper), (MemberList{{"mActorAgentMap", "class PropertySet"}}));
    EXPECT_NE(mapper->mMetaOperations[MetaOp_AddToPanel], nullptr);

    EXPECT_EQ(MembersOf(Describe<LanguageResourceProxy>()), (MemberList{{"mLangID", "int"}}));

    MetaClassDescription *instanceId = Describe<DialogInstance::InstanceID>();
    EXPECT_STREQ(instanceId->mpTypeName, "class DialogInstance::InstanceID");
    EXPECT_EQ(MembersOf(instanceId), (MemberList{{"mID", "int"}}));
    // The description cannot create an InstanceID by itself; New gives null.
    EXPECT_EQ(instanceId->New(), nullptr);
    EXPECT_EQ(instanceId->mFlags & 2u, 0u); // written inside a size block
}

// No voice is supplied, so both lengths come from the text: an empty one still lasts 1.0, and 100
// characters last 7.5.
TEST_F(LanguageTest, ALineLastsItsVoiceOrItsReadingTime) {
    LanguageResource &empty = AddLine(1, "", "");
    EXPECT_FLOAT_EQ(empty.GetLength(), 1.0f);
    LanguageResource &hundred = AddLine(2, "", std::string(100, 'a').c_str());
    EXPECT_FLOAT_EQ(hundred.GetLength(), 7.5f);
    float length = 0.0f;
    // Asks for the same length through the type description. The result goes to the last argument,
    // which starts at zero so that 7.5 must have been written by the operation.
    PerformMetaOperation(&hundred, Describe<LanguageResource>(), nullptr, MetaOp_GetLengthID, nullptr, &length);
    EXPECT_FLOAT_EQ(length, 7.5f);
    // Without mbNoAnim the animation named after the id is used; with it, none.
    EXPECT_EQ(hundred.GetAnimation().GetObjectName(), "2.anm");
    // The flag silences the animation only; the voice is still named after the id.
    hundred.mbNoAnim = true;
    EXPECT_TRUE(hundred.GetAnimation().IsEmpty());
    EXPECT_EQ(hundred.GetVoiceData().GetObjectName(), "2.vox");
}

// Two databases hold a record 7: the game's, filled by AddLine, and one added to the cache later.
// The name 7.langres must lead to the later one.
TEST_F(LanguageTest, RecordNamesResolveThroughTheNewestDatabase) {
    AddLine(7, "OLD", "older line");
    auto *newer = new LanguageDatabase();
    LanguageResource &line = newer->mLanguageResources[7];
    // The map key and the record's own id are set separately and have to agree; SetId also gives
    // the record the name it is looked up by.
    line.SetId(7);
    line.mText = "newer line";
    mManager.AddCachedObject("newer.langdb", newer, Describe<LanguageDatabase>());

    Handle<LanguageResource> handle(String("7.langres"));
    ASSERT_NE(handle.GetObject(), nullptr);
    EXPECT_EQ(handle->mText, "newer line");
    // Neither database has an 8, and "abc" is no number, so both names resolve to null instead of
    // to some default record.
    EXPECT_EQ(Handle<LanguageResource>(String("8.langres")).GetObject(), nullptr);
    EXPECT_EQ(Handle<LanguageResource>(String("abc.langres")).GetObject(), nullptr);
}

TEST_F(LanguageTest, PurgeKeepsADatabaseWhileOneOfItsRecordsIsHeld) {
    auto *extra = new LanguageDatabase();
    extra->mLanguageResources[5].SetId(5);
    mManager.AddCachedObject("extra.langdb", extra, Describe<LanguageDatabase>());
    Handle<LanguageResource> held(String("5.langres"));
    // The handle must really resolve to the record in extra, or the purge below would prove
    // nothing.
    ASSERT_EQ(held.GetObject(), &extra->mLanguageResources[5]);

    Ptr<ObjCacheInterface> cache = mManager.FindCache("langdb");
    // Nothing holds extra.langdb itself at this point, only its record 5. Dropping the database
    // would leave that handle without its record, so the purge has to look at the records too.
    cache->PurgeCachedObjects();
    EXPECT_NE(mManager.FindCachedObject("extra.langdb"), nullptr);

    // A held database stays too, whatever its records.
    Handle<LanguageDatabase> game(String("game.langdb"));
    // With the record released nothing keeps extra.langdb, and the second purge drops it. The game
    // database has no held record either and stays because of the handle to the database.
    held.ClearHandle();
    cache->PurgeCachedObjects();
    EXPECT_EQ(mManager.FindCachedObject("extra.langdb"), nullptr);
    EXPECT_NE(mManager.FindCachedObject("game.langdb"), nullptr);
}

TEST_F(LanguageTest, AHandleOutlivingItsRecordFindsNothing) {
    // Declared outside the block so that it outlives the database and its record.
    Handle<LanguageResource> held;
    {
        LanguageDatabase database;
        database.mLanguageResources[3].SetId(3);
        // This database is not in the cache, so the handle is bound through the record's own
        // object info instead of by name.
        held.SetObject(database.mLanguageResources[3].mhSelf.GetHandleObjectInfo());
        ASSERT_NE(held.GetObject(), nullptr);
        // A copy gets its own record; the original keeps its own.
        LanguageResource copy = database.mLanguageResources[3];
        // If the copy shared the original's object info, destroying or rebinding one would affect
        // handles to the other.
        EXPECT_NE(copy.mhSelf.GetHandleObjectInfo(), held.GetHandleObjectInfo());
        EXPECT_EQ(held.GetObject(), &database.mLanguageResources[3]);
    }
    // The record died with the database at the end of the block. Its object info remains while the
    // handle holds it: the object is gone, but the name can still be read.
    EXPECT_EQ(held.GetObject(), nullptr);
    EXPECT_EQ(held.GetObjectName(), "3.langres");
}

TEST_F(LanguageTest, DatabaseFileRoundTripRebindsEveryRecord) {
    LanguageDatabase written;
    for (int32_t id : {3, 12}) {
        LanguageResource &record = written.mLanguageResources[id];
        record.SetId(id);
        record.mPrefix = "GUARD";
        record.mText = "Halt!";
        // Flags equal to the id tell the two records apart after reading. Sharing is set to false
        // because true is the default, which would hide a value that was not read.
        record.mFlags = id;
        record.mAllowSharing = false;
    }
    ASSERT_TRUE(WriteFile("lines.langdb", written));
    LanguageDatabase read;
    ASSERT_TRUE(ReadFile("lines.langdb", read));
    ASSERT_EQ(read.mLanguageResources.size(), 2u);
    const LanguageResource &record = read.mLanguageResources[12];
    EXPECT_EQ(record.mFlags, 12);
    EXPECT_FALSE(record.mAllowSharing);
    EXPECT_EQ(record.mhSelf.GetObjectName(), "12.langres");
    // The handle must point at the record inside the database just read, at its final place in the
    // map, and not at the one written or at a temporary.
    EXPECT_EQ(record.mhSelf.GetHandleObjectInfo()->mpObject, &record);
}

TEST_F(LanguageTest, TheProxyReadsThroughTheGameDatabase) {
    LanguageResourceProxy proxy;
    // Without an id the proxy has no record, and its text is empty rather than an error.
    EXPECT_FALSE(proxy.HasRecord());
    EXPECT_EQ(proxy.GetText(), "");

    LanguageResource &record = AddLine(4, "BOB", "Hi there");
    record.mShared = true;
    proxy.mLangID = 4;
    EXPECT_EQ(proxy.GetPrefix(), "BOB");
    EXPECT_EQ(proxy.GetDisplayText(), "\"BOB: Hi there\"");
    // The proxy still has "Hi there" from its last read. Text is compared with case, so this
    // counts as modified, and the record's new text comes back through the arguments.
    record.mText = "hi there";
    String prefix, text;
    EXPECT_TRUE(proxy.IsModifiedSharedDBRec(&prefix, &text));
    EXPECT_EQ(text, "hi there");
    // Reading the text brings the proxy up to date, so the next check depends on the prefix alone.
    EXPECT_EQ(proxy.GetText(), "hi there");
    record.mPrefix = "bob"; // a prefix differing in case only is no change
    EXPECT_FALSE(proxy.IsModifiedSharedDBRec());
    // The text now differs, but a record that is not shared is not reported as modified.
    record.mShared = false;
    record.mText = "changed";
    EXPECT_FALSE(proxy.IsModifiedSharedDBRec());

    // Sharing: never its own record, nothing when its own record forbids it.
    LanguageResource &twin = AddLine(9, "Bob", "changed");
    // Takes over "changed" from record 4. Until then the proxy has "hi there", which the twin does
    // not match; the prefixes "bob" and "Bob" match regardless of case.
    proxy.GetText();
    LanguageResource *match = nullptr;
    EXPECT_TRUE(proxy.MatchesSharableDBRec(&match));
    EXPECT_EQ(match, &twin);
    // Either side can refuse: first the twin, then the proxy's own record. The twin is allowed
    // again in between, so each check has one cause.
    twin.mAllowSharing = false;
    EXPECT_FALSE(proxy.MatchesSharableDBRec());
    twin.mAllowSharing = true;
    record.mAllowSharing = false;
    EXPECT_FALSE(proxy.MatchesSharableDBRec());

    // Blanks, tabs and line feeds around both values are dropped, and the prefix is shown in
    // capitals.
    proxy.SetPrefix(String("  guard\t"));
    proxy.SetText(String(" go \n"));
    EXPECT_EQ(proxy.GetDisplayText(), "\"GUARD: go\"");

    // Without the game database the proxy says so and keeps what it has.
    Prefs().SetKeyValue("Game Language Database", String("missing.langdb"));
    Lines();
    // Set directly in the proxy, as there is no database to read it from. The failed refresh logs
    // one message and leaves this text alone.
    proxy.mText = "kept";
    EXPECT_EQ(proxy.GetText(), "kept");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Error in LanguageResourceProxy::RefreshFromDB(), cannot open game language database"}));
}

TEST_F(LanguageTest, ActorsFindTheirAgentsIgnoringCase) {
    auto *mapper = new ActorAgentMapper();
    EXPECT_EQ(mapper->mActorAgentMap.mPropertyFlags.mFlags & 0x40, 0x40);
    mapper->mActorAgentMap.SetKeyValue("Guard", String("guard_agent"));
    // Two actors share one agent, so the way back from agent to actor has two candidates; the test
    // expects Guard, spelled as in its key.
    mapper->mActorAgentMap.SetKeyValue("Keeper", String("guard_agent"));
    mManager.AddCachedObject("game.aam", mapper, Describe<ActorAgentMapper>());

    Lines();
    // The map is in the cache, but the preference does not name it yet. The lookup gives an empty
    // name and a warning.
    EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("GUARD")), "");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"warning: actor agent map not specified in prefs"}));

    Prefs().SetKeyValue("Actor to Agent Map", String("game.aam"));
    EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("GUARD")), "guard_agent");
    EXPECT_EQ(ActorAgentMapper::GameAgentToActor(String("GUARD_AGENT")), "Guard");
    EXPECT_EQ(ActorAgentMapper::GameActorToAgent(String("nobody")), "");
    // The two lookups that succeeded logged nothing; the unknown actor's warning is the only one.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"warning: unable to find agent for actor: nobody"}));
}

TEST_F(LanguageTest, TheTextFormRoundTripsQuotesApostrophesAndLongTexts) {
    const std::string longText(6000, 'x');
    // Each line tries one difficulty: double quotes, two apostrophes of its own, a line break with
    // an empty prefix, a text of 6000 characters, and a tab, which is also what separates the
    // cells.
    struct Line {
        int32_t id;
        const char *prefix;
        std::string text;
    } lines[] = {
        {1, "ANNA", "She said \"no\"."},
        {2, "BEN", "It's two '' apostrophes"},
        {3, "", "first line\r\nsecond line"},
        {4, "CAT", longText},
        {5, "DAN", "a\ttab"},
    };
    for (const Line &line : lines) {
        LanguageResource &record = AddLine(line.id, line.prefix, line.text.c_str());
        // The values follow from the id: 1, 3 and 5 are shared, only 3 forbids sharing, and the
        // flags run from 10 to 50. A swapped column or row shows up.
        record.mShared = line.id % 2 == 1;
        record.mAllowSharing = line.id != 3;
        record.mFlags = line.id * 10;
    }
    ASSERT_TRUE(GameDatabase().ExportText(String(PathOf("lines.txt").c_str())));
    const std::string bytes = FileBytes("lines.txt");
    EXPECT_EQ(bytes.substr(0, 58), LanguageDatabaseText::kHeader);
    // A double quote encloses a cell, so one inside the text is written as two apostrophes and
    // turned back on import.
    EXPECT_NE(bytes.find("\"She said ''no''.\""), std::string::npos);

    LanguageDatabase imported;
    ASSERT_TRUE(imported.ImportText(String(PathOf("lines.txt").c_str())));
    ASSERT_EQ(imported.mLanguageResources.size(), 5u);
    for (const Line &line : lines) {
        const LanguageResource *record = imported.FindRecord(line.id);
        ASSERT_NE(record, nullptr) << line.id;
        // Two texts do not come back as they were: the line break of 3 keeps its carriage return
        // but loses the line feed, and 5 loses its tab.
        std::string expected = line.text;
        if (line.id == 3)
            expected = "first line\rsecond line";
        if (line.id == 5)
            expected = "atab";
        EXPECT_EQ(record->mText.c_str(), expected) << line.id;
        EXPECT_EQ(record->mPrefix, line.prefix);
        EXPECT_EQ(static_cast<bool>(record->mShared), line.id % 2 == 1);
        EXPECT_EQ(static_cast<bool>(record->mAllowSharing), line.id != 3);
        EXPECT_EQ(record->mFlags, line.id * 10);
        // Import must bind each handle to the new record, just as reading the binary form does.
        EXPECT_EQ(record->mhSelf.GetHandleObjectInfo()->mpObject, record);
    }

    // A file that cannot be opened leaves the database as it was.
    EXPECT_FALSE(imported.ImportText(String(PathOf("missing.txt").c_str())));
    EXPECT_EQ(imported.mLanguageResources.size(), 5u);
}

TEST_F(LanguageTest, TheTextFormSkipsShortIdsAndKeepsARecordWithoutItsMarker) {
    // Three rows by hand: 7 has an id cell of a single character without quotes and is skipped; 8
    // ends early, after the sixth cell, whose "1" makes it shared; 9 stops at the end of the file
    // without the e_N_D marker and is still kept.
    ScratchFolder::Write(PathOf("hand.txt"), std::string(LanguageDatabaseText::kHeader) +
                                                 "7\t\"x\"\t\"short id\"\t\"e_N_D\"\n"
                                                 "\"8\"\t\"EVE\"\t\"kept\"\t\"\"\t\"\"\t\"1\"\t\"e_N_D\"\n"
                                                 "\"9\"\t\"FAY\"\t\"last\"");
    LanguageDatabase imported;
    ASSERT_TRUE(imported.ImportText(String(PathOf("hand.txt").c_str())));
    EXPECT_EQ(imported.FindRecord(7), nullptr);
    ASSERT_NE(imported.FindRecord(8), nullptr);
    EXPECT_TRUE(imported.FindRecord(8)->mShared);
    EXPECT_TRUE(imported.FindRecord(8)->mAllowSharing); // the cell is missing: the default stays
    ASSERT_NE(imported.FindRecord(9), nullptr);
    EXPECT_EQ(imported.FindRecord(9)->mText, "last");
}

// The text form is read only beneath the game's folders: a link out of them, written either way,
// or a name outside, imports nothing and leaves the database as it was.
TEST_F(LanguageTest, TheTextFormIsReadOnlyBeneathTheGamesFolders) {
    // Every file holds the same record 8 and differs in its text alone, so the text tells which
    // file was imported.
    const auto text = [](const char *line) {
        return std::string(LanguageDatabaseText::kHeader) + "\"8\"\t\"EVE\"\t\"" + line + "\"\t\"e_N_D\"\n";
    };
    const std::filesystem::path game = std::filesystem::current_path();
    ScratchFolder outside; // no game's folder
    // The relative name lands in the outer folder, which became the current directory when it was
    // made. The next line goes back, since the game's paths are resolved from there.
    ScratchFolder::Write("lines.txt", text("secret"));
    std::filesystem::current_path(game);
    ScratchFolder::Write(PathOf("lines.txt"), text("kept"));
    // A relative link is resolved from the folder it lies in, so this one needs the two scratch
    // folders side by side.
    std::filesystem::create_symlink("../" + outside.Path().filename().string() + "/lines.txt", PathOf("out-relative.txt"));
    std::filesystem::create_symlink(outside.Path() / "lines.txt", PathOf("out-absolute.txt"));
    LanguageDatabase imported;
    // An import that works comes first, so the refusals below have a record they could overwrite
    // or clear.
    ASSERT_TRUE(imported.ImportText(String(PathOf("lines.txt").c_str())));
    // Two links out, then the outer file by its absolute path and by a relative path that climbs
    // out.
    for (const std::string &path : {PathOf("out-relative.txt"), PathOf("out-absolute.txt"),
                                    (outside.Path() / "lines.txt").string(), std::string("../") +
                                    outside.Path().filename().string() + "/lines.txt"}) {
        EXPECT_FALSE(imported.ImportText(String(path.c_str()))) << path;
        ASSERT_NE(imported.FindRecord(8), nullptr) << path;
        EXPECT_EQ(imported.FindRecord(8)->mText, "kept") << path;
    }
}

TEST_F(LanguageTest, IdsBeyondTheIntRangeNameNoRecord) {
    // 2^32 + 42 would wrap to 42.
    ScratchFolder::Write(PathOf("wide.txt"), std::string(LanguageDatabaseText::kHeader) +
                                                 "\"4294967338\"\t\"GIL\"\t\"wrapped\"\t\"e_N_D\"\n"
                                                 "\"42\"\t\"HAL\"\t\"real\"\t\"e_N_D\"\n");
    LanguageDatabase imported;
    ASSERT_TRUE(imported.ImportText(String(PathOf("wide.txt").c_str())));
    ASSERT_EQ(imported.mLanguageResources.size(), 1u);
    ASSERT_NE(imported.FindRecord(42), nullptr);
    EXPECT_EQ(imported.FindRecord(42)->mText, "real");
    // A record's name may be given without the extension.
    EXPECT_EQ(imported.FindRecordByName(String("42")), imported.FindRecord(42));
    EXPECT_EQ(imported.FindRecordByName(String("4294967338")), nullptr);
    // This is 42 - 2^32, which would wrap to 42 from below, as 2^32 + 42 does from above; both
    // must find nothing.
    EXPECT_EQ(imported.FindRecordByName(String("-4294967254")), nullptr);
}

} // namespace
