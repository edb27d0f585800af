/*
 * Checks text lookup against real files: a test lays out a folder on disk, points Bundle at it
 * with SetResourceFolder and compares what LocalizedString returns. That folder is static state
 * shared by the whole process, so a ResourceFolderGuard is held in each test that changes it. The
 * last test drives a list of cases and compares the log as well as the texts. Its order matters:
 * the files are laid out first, then the lookup state is reset, the log capture starts, the folder
 * is set and the lookups run.
 */
#include "platform/Cocoa/Bundle.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/support/ResourceFolderGuard.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(Bundle, LocalizedStringsReadTheTableAndFallBackToTheKey) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("bundle_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // One entry has spaces around the equals sign and the other has none; the second also holds
    // escaped quotes, which must come back without their backslashes. The comment line must not
    // count as an entry.
    std::ofstream(dir / "GameWrapper.strings") << "/* buttons */\n\"ok\" = \"Fine\";\n\"yes\"=\"Sure \\\"really\\\"\";\n";
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder(dir.string());
    EXPECT_EQ(Bundle::LocalizedString("GameWrapper", "ok"), "Fine");
    EXPECT_EQ(Bundle::LocalizedString("GameWrapper", "yes"), "Sure \"really\"");
    // This key is missing from a table that exists; the next lookup names a table that has no file
    // at all. Both give the key back.
    EXPECT_EQ(Bundle::LocalizedString("GameWrapper", "cancel"), "cancel");
    EXPECT_EQ(Bundle::LocalizedString("Elements", "userDataPath"), "userDataPath");
    // With a default passed, a failed lookup gives that default instead of the key.
    EXPECT_EQ(Bundle::LocalizedString("Elements", "x", "dflt"), "dflt");
    fs::remove_all(dir);
}

// A folder given relative to the working folder names the same place after the working folder
// changes (the game makes the resource folder its working folder).
TEST(Bundle, ARelativeResourceFolderIsTheFolderItNamedWhenSet) {
    const fs::path top = fs::temp_directory_path() / ("bundle_relative_" + std::to_string(getpid()));
    fs::create_directories(top / "mygame");
    std::ofstream(top / "mygame" / "Elements.strings") << "\"quit_title\" = \"Leave the inn?\";\n";
    // Taken before the first change of working folder, because the end of the test has to return
    // there.
    const fs::path previous = fs::current_path();
    const ResourceFolderGuard resources;
    fs::current_path(top);
    // Read back from the system rather than built from the temporary path: where that path runs
    // through a symbolic link, the working folder is reported resolved, and the string comparison
    // below would fail.
    const fs::path named = fs::current_path() / "mygame";
    Bundle::SetResourceFolder("mygame");
    // From here the name "mygame" would lead to mygame/mygame, which does not exist, so a folder
    // kept as the relative text would fail both checks.
    fs::current_path(named);
    EXPECT_EQ(Bundle::ResourceFolder(), named.string());
    EXPECT_EQ(Bundle::LocalizedString("Elements", "quit_title"), "Leave the inn?");
    // The working folder belongs to the whole process, so it is put back before the tree is
    // removed; otherwise later tests would start in a deleted folder.
    fs::current_path(previous);
    fs::remove_all(top);
}

// What the author must mend is named once a run, on the system log: a table that cannot be read, a
// line of a table that cannot be read, and a key shown as itself because its table does not hold
// it. A lookup with a default of its own (an optional text) names nothing of its own.
TEST(Bundle, ATableThatCannotBeReadALineItCannotReadAndAKeyShownAsItselfAreNamedOnce) {
    struct Lookup {
        const char *key;
        // A fallback that repeats the key does not make the text optional: "windTitle" passed as
        // its own fallback is still named in the log, while " " for "passthroughCommands" is not.
        const char *fallback;
        const char *text;
    };
    // What stands as "Elements.strings": a file of the contents, nothing, a folder, nothing under a
    // resource folder that is a file, a FIFO, a link to a file of the contents beside it, or a
    // relative or absolute link to a file of the contents outside the resource folder.
    enum Place { kFile, kNone, kFolder, kUnderAFile, kFifo, kLinkBeside, kLinkOut, kAbsoluteLinkOut };
    struct Case {
        const char *name;
        Place place;
        // A std::string with an explicit length where needed: the UTF-16 and garbage cases hold
        // zero bytes, at which a plain C string would end.
        std::string contents;
        std::vector<Lookup> lookups;
        // In the order they are logged. Warnings about unreadable lines come from reading the
        // table, so they appear even if the lookup has a fallback, as in the garbage case. A
        // missing table is named only once a lookup without a fallback of its own needs it.
        std::vector<std::string> warnings; // "@" stands for the table's path
    };
    const Case cases[] = {
        {"every key held",
         kFile,
         "/* the alert */\n\"quit_title\" = \"Leave?\";\n// the end\n\"quit_no\"=\"Stay\"\n",
         {{"quit_title", "", "Leave?"}, {"quit_no", "", "Stay"}, {"quit_title", "x", "Leave?"}},
         {}},
        {"a key the table does not hold, asked twice",
         kFile,
         "\"quit_title\" = \"Leave?\";\n",
         {{"quit_yes", "", "quit_yes"},
          {"quit_yes", "", "quit_yes"},
          {"windTitle", "windTitle", "windTitle"}},
         {"WARNING [Bundle] The string table \"@\" holds no \"quit_yes\": the text shows as its key",
          "WARNING [Bundle] The string table \"@\" holds no \"windTitle\": the text shows as its key"}},
        {"an optional text absent",
         kFile,
         "\"quit_title\" = \"Leave?\";\n",
         {{"passthroughCommands", " ", " "}},
         {}},
        {"no table",
         kNone,
         "",
         {{"quit_title", "", "quit_title"}, {"quit_yes", "", "quit_yes"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (No such file or directory): "
          "\"quit_title\" and its other texts show as their keys"}},
        {"no table, optional texts only", kNone, "", {{"passthroughCommands", " ", " "}}, {}},
        {"a folder in the table's place",
         kFolder,
         "",
         {{"quit_title", "", "quit_title"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (Is a directory): \"quit_title\" and its "
          "other texts show as their keys"}},
        {"a file in the resource folder's place",
         kUnderAFile,
         "",
         {{"quit_title", "", "quit_title"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (Not a directory): \"quit_title\" and its "
          "other texts show as their keys"}},
        {"a FIFO in the table's place",
         kFifo,
         "",
         {{"quit_title", "", "quit_title"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (it is not a regular file): \"quit_title\" "
          "and its other texts show as their keys"}},
        {"a link to a table beside it", kLinkBeside, "\"quit_title\" = \"Leave?\";\n", {{"quit_title", "", "Leave?"}}, {}},
        {"a relative link out of the resource folder",
         kLinkOut,
         "\"quit_title\" = \"Outside\";\n",
         {{"quit_title", "", "quit_title"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (it is a link that leads out of the resource "
          "folder): \"quit_title\" and its other texts show as their keys"}},
        {"an absolute link out of the resource folder",
         kAbsoluteLinkOut,
         "\"quit_title\" = \"Outside\";\n",
         {{"quit_title", "", "quit_title"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (it is a link that leads out of the resource "
          "folder): \"quit_title\" and its other texts show as their keys"}},
        {"UTF-16 text",
         kFile,
         std::string("\xff\xfe\"\x00k\x00\"\x00", 8),
         {{"k", "", "k"}},
         {"WARNING [Bundle] The string table \"@\" cannot be read (it is UTF-16 text; string tables are read "
          "as UTF-8): \"k\" and its other texts show as their keys"}},
        {"a line that cannot be read between two that can",
         kFile,
         "\"quit_title\" = \"Leave?\";\nquit_no = Stay\n"
         "\"quit_yes\" = \"Go\"; \"ok\" = \"Fine\" // two\n",
         {{"quit_title", "", "Leave?"},
          {"quit_yes", "", "Go"},
          {"ok", "", "Fine"},
          {"quit_no", "", "quit_no"}},
         {"WARNING [Bundle] Line 2 of the string table \"@\" cannot be read (an entry reads \"key\" = "
          "\"value\";): it is left out",
          "WARNING [Bundle] The string table \"@\" holds no \"quit_no\": the text shows as its key"}},
        {"a text over two lines, a key alone, and a comment left open",
         kFile,
         "\"quit_title\" = \"Leave\nnow?\";\n\"quit_yes\";\n\"quit_no\" = \"Stay\";\n\"ok\" = \"Fine\" /* open\n",
         {{"quit_title", "", "Leave\nnow?"}, {"quit_no", "", "Stay"}, {"ok", "", "Fine"}},
         {"WARNING [Bundle] Line 3 of the string table \"@\" cannot be read, nor 1 more (an entry reads "
          "\"key\" = \"value\";): they are left out"}},
        {"a quote left open",
         kFile,
         "\"quit_no\" = \"Stay\";\n\"quit_title\" = \"Leave?;\n",
         {{"quit_no", "", "Stay"}, {"quit_title", "", "quit_title"}},
         {"WARNING [Bundle] Line 2 of the string table \"@\" cannot be read (an entry reads \"key\" = "
          "\"value\";): it is left out",
          "WARNING [Bundle] The string table \"@\" holds no \"quit_title\": the text shows as its key"}},
        {"garbage",
         kFile,
         std::string("\x00\x7f\x00\xff\n\x01\x02\n", 8),
         {{"quit_title", "Leave?", "Leave?"}},
         {"WARNING [Bundle] Line 1 of the string table \"@\" cannot be read, nor 1 more (an entry reads "
          "\"key\" = \"value\";): they are left out"}},
    };
    const ResourceFolderGuard resources;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a table or link left by one case cannot answer the
        // next.
        ScratchFolder scratch;
        // These places need the resource folder one level down, to leave room beside it or to put
        // a file in its place. The comparison relies on the three link places being last in the
        // enum.
        const bool beneath = c.place == kUnderAFile || c.place >= kLinkBeside;
        const fs::path folder = beneath ? scratch.Path() / "Resources" : scratch.Path();
        const fs::path table = folder / "Elements.strings";
        if (c.place == kUnderAFile)
            ScratchFolder::Write("Resources", "not a folder");
        else if (beneath)
            fs::create_directory(folder);
        // Nothing is created here for kNone and kUnderAFile: the table's absence is what they
        // test.
        if (c.place == kFolder)
            fs::create_directory(table);
        else if (c.place == kFile)
            ScratchFolder::Write("Elements.strings", c.contents);
        else if (c.place == kFifo)
            ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
        else if (c.place == kLinkBeside) {
            // The link's target is relative to the folder holding the link, so it stays inside
            // Resources.
            ScratchFolder::Write("Resources/Elements-en.strings", c.contents);
            fs::create_symlink("Elements-en.strings", table);
        } else if (c.place == kLinkOut || c.place == kAbsoluteLinkOut) {
            // Written one level above Resources. Both outward links lead to this same readable
            // file, so the refusal can only come from where it lies.
            ScratchFolder::Write("Elements.strings", c.contents);
            fs::create_symlink(c.place == kLinkOut ? fs::path("../Elements.strings")
                                                   : scratch.Path() / "Elements.strings",
                               table);
        }
        // Lookups of earlier cases must not silence this one's warnings, since a warning is given
        // once a run.
        Bundle::ResetLocalizedStrings();
        // Lives through both rounds of lookups, so a warning repeated in the second would show as
        // an extra line.
        LogCapture log;
        Bundle::SetResourceFolder(folder.string());
        for (const Lookup &lookup : c.lookups)
            EXPECT_EQ(Bundle::LocalizedString("Elements", lookup.key, lookup.fallback), lookup.text)
                << lookup.key;
        // Read again after the folder is set again: nothing is named twice in a run.
        Bundle::SetResourceFolder(folder.string());
        // The texts must be the same as in the first round, fallbacks included.
        for (const Lookup &lookup : c.lookups)
            EXPECT_EQ(Bundle::LocalizedString("Elements", lookup.key, lookup.fallback), lookup.text)
                << lookup.key;
        std::vector<std::string> expected;
        // Copied, because the replacement edits the line and the cases are const.
        for (std::string line : c.warnings) {
            // Each expected warning must contain an "@": without one, find gives npos and replace
            // throws std::out_of_range. Only the first is replaced.
            const size_t at = line.find('@');
            expected.push_back(line.replace(at, 1, table.string()));
        }
        // Compares the whole list, so a missing, extra or reordered warning fails the case.
        EXPECT_EQ(log.Lines(), expected);
    }
    // Keeps the last case's lookups from affecting tests that run later in this process.
    Bundle::ResetLocalizedStrings();
}
