#include "Shared/Elements/PathCaseResolver.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

TEST(PathCaseResolver, ResolvesEveryComponentWithoutRegardToCase) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/sub/file.txt", "x");
    ScratchFolder::Write("data/Readme", "upper");
    ScratchFolder::Write("data/readme", "lower");
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    const std::string absolute = scratch.Path().string();

    struct Case {
        std::string path, expected;
    };
    const Case cases[] = {
        {"data/sub/file.txt", "data/sub/file.txt"},
        {SystemPath("DATA\\Sub\\File.TXT"), "data/sub/file.txt"},
        {"./Data/SUB/", "./data/sub/"},
        {"DATA/SUB/new.txt", "data/sub/new.txt"},         // a file to be created: its folder is found
        {"DATA/Nope/File.TXT", "data/Nope/File.TXT"},     // nothing below a missing folder is matched
        {"data/README", "data/Readme"},                   // several candidates: the first in sorted order
        {"data/readme", "data/readme"},                   // an exact name always wins
        {absolute + "/DATA//sub/FILE.txt", absolute + "/data/sub/file.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolver.Resolve(c.path), c.expected) << c.path;
}

TEST(PathCaseResolver, LearnsOfFilesCreatedAndRemovedLater) {
    ScratchFolder scratch;
    fs::create_directories("data");
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    EXPECT_EQ(resolver.Resolve("DATA/NEW.txt"), "data/NEW.txt");
    ScratchFolder::Write("data/new.txt", "1");
    EXPECT_EQ(resolver.Resolve("DATA/NEW.txt"), "data/new.txt");

    // An old, settled folder is trusted from its modification time; a change moves that time on.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "data", old, 0), 0);
    EXPECT_EQ(resolver.Resolve("DATA/Other.txt"), "data/Other.txt");
    EXPECT_EQ(resolver.Resolve("DATA/Other.txt"), "data/Other.txt");
    fs::remove("data/new.txt");
    ScratchFolder::Write("data/other.TXT", "2");
    EXPECT_EQ(resolver.Resolve("DATA/Other.txt"), "data/other.TXT");
    EXPECT_EQ(resolver.Resolve("DATA/NEW.txt"), "data/NEW.txt");
}

TEST(PathCaseResolver, FolderListingsAreSorted) {
    ScratchFolder scratch;
    ScratchFolder::Write("b", "");
    ScratchFolder::Write("a", "");
    ScratchFolder::Write("C/inner", "");
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(PathCaseResolver::ReadFolder(".", entries));
    std::vector<std::string> names;
    for (const FolderEntry &entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "C", "a", "b"}));
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_FALSE(entries[3].isDirectory);
    EXPECT_FALSE(PathCaseResolver::ReadFolder("missing", entries));
}

// Names beneath a folder's descriptor: every folder on the way is opened confined, so a link out
// (or a folder swapped for one) teaches the resolver nothing of what lies outside.
TEST(PathCaseResolver, ResolvesBeneathADescriptorWithoutLookingOutside) {
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "kernel");
        ConfinedOpen::ForceWalk(walk);
        ScratchFolder scratch;
        ScratchFolder::Write("game/Sub/File.txt", "");
        ScratchFolder::Write("outside/secret.txt", "");
        fs::create_directory_symlink("../outside", "game/out");
        fs::create_directory_symlink(fs::canonical("game") / "Sub", "game/absin");
        const int root = open("game", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root, 0);
        PathCaseResolver &resolver = PathCaseResolver::Instance();
        struct Case {
            const char *relative, *expected;
        };
        const Case cases[] = {
            {"Sub/File.txt", "Sub/File.txt"},
            {"SUB/FILE.TXT", "Sub/File.txt"},
            {"sub/new.txt", "Sub/new.txt"},
            {"ABSIN/file.TXT", "absin/File.txt"},
            {"OUT/SECRET.TXT", "out/SECRET.TXT"}, // the folder out is not read
            {"sub/../sub/file.txt", "Sub/../Sub/File.txt"},
            {"", ""},
        };
        for (const Case &c : cases)
            EXPECT_EQ(resolver.ResolveBeneath(root, c.relative), c.expected) << c.relative;
        const int sub = open("game/Sub", O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(resolver.MatchIn(sub, "FILE.TXT"), "File.txt");
        EXPECT_EQ(resolver.MatchIn(sub, "none.txt"), "none.txt");
        std::vector<FolderEntry> entries;
        bool truncated = false;
        ASSERT_TRUE(PathCaseResolver::ReadFolderAt(sub, entries, 2, &truncated));
        EXPECT_EQ(entries.size(), 2u);
        EXPECT_TRUE(truncated);
        ASSERT_TRUE(PathCaseResolver::ReadFolderAt(sub, entries, 3, &truncated));
        EXPECT_FALSE(truncated);
        close(sub);
        close(root);
        ConfinedOpen::ForceWalk(false);
    }
}

namespace {

// Marks folders as changed in the future, so that their listings are never trusted from their time
// and every match without a load reads them again.
void KeepUnsettled(std::initializer_list<const char *> folders) {
    timespec later{};
    clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 3600;
    const timespec times[2] = {later, later};
    for (const char *folder : folders)
        ASSERT_EQ(utimensat(AT_FDCWD, folder, times, 0), 0) << folder;
}

int OpenFolder(const char *path) { return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

} // namespace

// While a load is open, a name asked again beneath the same folder is answered without reading or
// matching anything; any case of it finds the same file.
TEST(PathCaseResolverLoad, ResolvesEachNameOnceWhateverItsCase) {
    ScratchFolder scratch;
    ScratchFolder::Write("game/Sub/File.txt", "");
    ScratchFolder::Write("game/Top.txt", "");
    KeepUnsettled({"game", "game/Sub"});
    const int root = OpenFolder("game");
    const int sub = OpenFolder("game/Sub");
    ASSERT_GE(root, 0);
    ASSERT_GE(sub, 0);
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    constexpr int kAsks = 20;

    struct Case {
        const char *name;
        bool beneathRoot; // ResolveBeneath from the root, else MatchIn in Sub
        const char *expected;
    };
    const Case cases[] = {
        {"SUB/FILE.TXT", true, "Sub/File.txt"},  {"sub/file.txt", true, "Sub/File.txt"},
        {"top.TXT", true, "Top.txt"},            {"Sub/missing.txt", true, "Sub/missing.txt"},
        {"FILE.txt", false, "File.txt"},         {"none", false, "none"},
    };
    auto askAll = [&](int times) {
        for (int i = 0; i < times; ++i)
            for (const Case &c : cases)
                EXPECT_EQ(c.beneathRoot ? resolver.ResolveBeneath(root, c.name) : resolver.MatchIn(sub, c.name),
                          c.expected)
                    << c.name;
    };

    uint64_t before = resolver.ListingsRead();
    askAll(2);
    EXPECT_GT(resolver.ListingsRead() - before, 2u * std::size(cases)) << "without a load every ask reads again";
    {
        PathCaseResolver::LoadScope load;
        before = resolver.ListingsRead();
        askAll(1);
        const uint64_t first = resolver.ListingsRead() - before;
        EXPECT_GT(first, 0u);
        {
            PathCaseResolver::LoadScope nested; // a load within a load keeps the outer one's answers
            askAll(kAsks);
        }
        askAll(kAsks);
        EXPECT_EQ(resolver.ListingsRead() - before, first);
    }
    close(sub);
    close(root);
}

// Only the folder a descriptor holds now counts, not its number: a number closed and given to another
// folder gets that folder's answers.
TEST(PathCaseResolverLoad, AReusedDescriptorGetsItsOwnFoldersAnswers) {
    ScratchFolder scratch;
    ScratchFolder::Write("a/Name.txt", "");
    ScratchFolder::Write("b/NAME.TXT", "");
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    PathCaseResolver::LoadScope load;
    const int first = OpenFolder("a");
    ASSERT_GE(first, 0);
    EXPECT_EQ(resolver.MatchIn(first, "name.txt"), "Name.txt");
    EXPECT_EQ(resolver.ResolveBeneath(first, "name.txt"), "Name.txt");
    close(first);
    const int second = OpenFolder("b");
    ASSERT_EQ(second, first) << "the test needs the number given again";
    EXPECT_EQ(resolver.MatchIn(second, "name.txt"), "NAME.TXT");
    EXPECT_EQ(resolver.ResolveBeneath(second, "name.txt"), "NAME.TXT");
    close(second);
}

// The engine's own changes during a load are seen at once; changes made outside are seen once the
// load has ended.
TEST(PathCaseResolverLoad, SeesTheEnginesChangesAtOnceAndOthersAfterTheLoad) {
    ScratchFolder scratch;
    ScratchFolder::Write("game/Old.txt", "");
    const int root = OpenFolder("game");
    ASSERT_GE(root, 0);
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    {
        PathCaseResolver::LoadScope load;
        EXPECT_EQ(resolver.ResolveBeneath(root, "NEW.TXT"), "NEW.TXT");
        EXPECT_EQ(resolver.MatchIn(root, "OLD.TXT"), "Old.txt");
        ASSERT_TRUE(ConfinedOpen::ReplaceFile("game/new.txt", "1", 1)); // the engine's own write
        EXPECT_EQ(resolver.ResolveBeneath(root, "NEW.TXT"), "new.txt");
        fs::rename("game/Old.txt", "game/Renamed.txt"); // outside the engine
        fs::rename("game/new.txt", "game/New.Txt");
    }
    EXPECT_EQ(resolver.MatchIn(root, "RENAMED.txt"), "Renamed.txt");
    EXPECT_EQ(resolver.MatchIn(root, "OLD.TXT"), "OLD.TXT");
    {
        PathCaseResolver::LoadScope load;
        EXPECT_EQ(resolver.ResolveBeneath(root, "NEW.TXT"), "New.Txt");
    }
    close(root);
}

// A kept answer is only a name: a folder swapped for a link out during the load leads nowhere.
TEST(PathCaseResolverLoad, AKeptNameStaysConfinedWhenItsFolderBecomesALink) {
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "kernel");
        ConfinedOpen::ForceWalk(walk);
        ScratchFolder scratch;
        ScratchFolder::Write("game/Sub/File.txt", "inside");
        ScratchFolder::Write("outside/File.txt", "secret");
        {
            PathCaseResolver::LoadScope load;
            ConfinedOpen::Result opened = ConfinedOpen::OpenResolvingCase("game", "SUB/FILE.TXT", O_RDONLY);
            ASSERT_TRUE(opened.Opened());
            close(opened.descriptor);
            fs::rename("game/Sub", "game/Gone");
            fs::create_directory_symlink("../outside", "game/Sub");
            opened = ConfinedOpen::OpenResolvingCase("game", "SUB/FILE.TXT", O_RDONLY);
            EXPECT_FALSE(opened.Opened());
            EXPECT_TRUE(opened.Refused());
            if (opened.descriptor >= 0)
                close(opened.descriptor);
        }
        ConfinedOpen::ForceWalk(false);
    }
}

// A folder changed too recently to trust its listing (a freshly copied game) is read once for all
// the names a load asks in it, by each way of asking; the engine's own change is seen at once, one
// from outside (in the same tick, so the folder's time alone cannot tell) from the outermost load's
// end on.
TEST(PathCaseResolverLoad, ReadsAJustChangedFolderOnceALoad) {
    enum class Way { kMatchIn, kResolveBeneath, kResolve };
    struct Case {
        const char *what;
        int loads;         // open while the names are asked, the second within the first
        bool byEngine;     // the new file is written by the engine, which notes the change
        int endBeforeNew;  // loads ended, innermost first, before the new file's name is asked
        uint64_t listings; // read in all
        bool newSeen;
    };
    constexpr int kNames = 8;
    const Case cases[] = {
        {"without a load every ask reads the folder", 0, false, 0, 2 * kNames + 1, true},
        {"a load reads it once for all its names", 1, false, 0, 1, false},
        {"the engine's change is seen within the load", 1, true, 0, 2, true},
        {"a change from outside is seen after the load", 1, false, 1, 2, true},
        {"a nested load keeps the outer one's listing", 2, false, 0, 1, false},
        {"the inner load's end keeps it too", 2, false, 1, 1, false},
        {"the outermost load's end drops it", 2, false, 2, 2, true},
        {"the engine's change is seen within a nested load", 2, true, 0, 2, true},
    };
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    timespec stamp{};
    clock_gettime(CLOCK_REALTIME, &stamp);
    stamp.tv_sec += 3600; // changed "now" for as long as the test runs, however slowly
    stamp.tv_nsec = 0;
    for (const Way way : {Way::kMatchIn, Way::kResolveBeneath, Way::kResolve}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (way == Way::kMatchIn          ? " (MatchIn)"
                                                : way == Way::kResolveBeneath ? " (ResolveBeneath)"
                                                                              : " (Resolve)"));
            ScratchFolder scratch; // the game's folder
            for (int i = 0; i < kNames; ++i)
                ScratchFolder::Write("NAME" + std::to_string(i) + ".TXT", "");
            ++stamp.tv_nsec; // each case's folder has a time of its own
            const timespec times[2] = {stamp, stamp};
            ASSERT_EQ(utimensat(AT_FDCWD, ".", times, 0), 0);
            const int root = OpenFolder(".");
            ASSERT_GE(root, 0);
            auto ask = [&](const std::string &name) {
                return way == Way::kMatchIn          ? resolver.MatchIn(root, name)
                       : way == Way::kResolveBeneath ? resolver.ResolveBeneath(root, name)
                                                     : resolver.Resolve(name);
            };

            const uint64_t before = resolver.ListingsRead();
            std::optional<PathCaseResolver::LoadScope> outer, inner;
            if (c.loads > 0)
                outer.emplace();
            for (int i = 0; i < kNames; ++i) {
                if (i == kNames / 2 && c.loads > 1)
                    inner.emplace();
                const std::string name = "name" + std::to_string(i) + ".txt";
                EXPECT_EQ(ask(name), "NAME" + std::to_string(i) + ".TXT");
                EXPECT_EQ(ask(name), "NAME" + std::to_string(i) + ".TXT");
            }
            if (c.byEngine)
                ASSERT_TRUE(ConfinedOpen::ReplaceFile("New.txt", "1", 1));
            else
                ScratchFolder::Write("New.txt", "1");
            ASSERT_EQ(utimensat(AT_FDCWD, ".", times, 0), 0); // as if changed within the same tick
            if (c.endBeforeNew >= 1)
                (c.loads > 1 ? inner : outer).reset();
            if (c.endBeforeNew >= 2)
                outer.reset();
            EXPECT_EQ(ask("NEW.TXT"), c.newSeen ? "New.txt" : "NEW.TXT");
            EXPECT_EQ(resolver.ListingsRead() - before, c.listings);
            inner.reset();
            outer.reset();
            close(root);
        }
    }
}
