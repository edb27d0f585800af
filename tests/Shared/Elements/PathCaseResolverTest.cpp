#include "Shared/Elements/PathCaseResolver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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
