/*
 * Checks the Windows file search on a POSIX file system: which names a pattern reports, in what
 * order and with which fields, and that a confined search cannot leave its root folder. Search and
 * SearchBeneath start a search and pass the handle to Collect, which gathers the entries, checks
 * how the search ends and closes it. Tests then compare the whole list at once, where an empty
 * list also stands for a search that could not start. The confined tests run twice, once through
 * the kernel's openat2 and once through the walk.
 */
#include "Shared/WindowsCompat/FindFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

#include "Shared/Elements/ConfinedOpen.h"
#include "tests/support/ScratchFolder.h"

using namespace Windows;
namespace fs = std::filesystem;

namespace {

// Holds just the parts of an entry that the lists compare; times and sizes are tested separately.
struct Found {
    std::string name;
    bool isDirectory;
    bool operator==(const Found &) const = default;
};

// Lets a failed comparison print names, with a slash after each folder, in place of raw bytes.
std::ostream &operator<<(std::ostream &out, const Found &found) {
    return out << found.name << (found.isDirectory ? "/" : "");
}

// Every entry a search started with its first entry in data reports, or none when it could not
// start; a search that has ended stays ended, and closes.
std::vector<Found> Collect(HANDLE find, WIN32_FIND_DATA &data) {
    std::vector<Found> found;
    if (find == INVALID_HANDLE_VALUE)
        return found;
    // Starting a search already fills data with the first entry, so it is stored before the next
    // one is asked for. A plain while loop would lose it.
    do
        found.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    while (FindNextFile(find, &data));
    EXPECT_EQ(FindNextFile(find, &data), FALSE);
    EXPECT_EQ(FindClose(find), TRUE);
    return found;
}

std::vector<Found> Search(const char *pattern) {
    WIN32_FIND_DATA data;
    // Collect tests the handle before it reads data, which may be unset when the search did not
    // start.
    HANDLE find = FindFirstFile(pattern, &data);
    return Collect(find, data);
}

} // namespace

TEST(FindFile, StarDotStarReportsDotAndVisibleEntriesWithTimes) {
    ScratchFolder scratch;
    ScratchFolder::Write("a.txt", "a");
    ScratchFolder::Write(".hidden", "h");
    // Hidden names are left out, and so is the parent folder, but the folder itself is reported as
    // a dot.
    EXPECT_EQ(Search("*.*"), (std::vector<Found>{{".", true}, {"a.txt", false}}));

    WIN32_FIND_DATA data;
    // Filling the structure with a nonzero pattern makes the zeros checked below prove that the
    // search wrote those fields.
    std::memset(&data, 0xAB, sizeof(data));
    HANDLE find = FindFirstFile("a*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    struct stat info;
    ASSERT_EQ(stat("a.txt", &info), 0);
    // The low word carries the file's time in whole seconds, cast from stat, and the high word is
    // 0. Code that compares these times must not take them for the 100-nanosecond units of
    // Windows.
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, static_cast<DWORD>(info.st_mtime));
    EXPECT_EQ(data.ftCreationTime.dwLowDateTime, static_cast<DWORD>(info.st_ctime));
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_EQ(data.ftLastAccessTime.dwLowDateTime, 0u);
    // Stays 0 although a.txt holds one byte, so a size cannot be taken from a search result.
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(data.cAlternateFileName[0], 0);
    FindClose(find);
}

TEST(FindFile, PatternsMatchPrefixAndSuffixInSortedOrder) {
    ScratchFolder scratch;
    // The files are written out of order to show the sorting. X.PROP never appears in the results
    // below, because patterns match file names with their case.
    for (const char *name : {"z.prop", "x.prop", "y.txt", "prefs_b.prop", "prefs_a.prop", "X.PROP"})
        ScratchFolder::Write(std::string("props/") + name, "");
    fs::create_directories("props/d.prop");
    struct Case {
        const char *pattern;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        {"props\\*.prop",
         {{"d.prop", true},
          {"prefs_a.prop", false},
          {"prefs_b.prop", false},
          {"x.prop", false},
          {"z.prop", false}}},
        {"props/prefs_*", {{"prefs_a.prop", false}, {"prefs_b.prop", false}}},
        {"props\\*x*", {{"x.prop", false}}}, // the first of two '*' is dropped: "x*"
        {"props\\nothing*", {}},
        {"missing\\*.*", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Search(c.pattern), c.expected) << c.pattern;
}

TEST(FindFile, NameWithoutStarReportsThatOneName) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/sub/file.txt", "");
    // Without a star the entry is reported as no folder, even where the name is one, as here.
    EXPECT_EQ(Search("data\\sub"), (std::vector<Found>{{"sub", false}}));
    EXPECT_EQ(Search("data"), (std::vector<Found>{{"data", false}}));
    EXPECT_EQ(Search("data\\sub\\none.txt"), std::vector<Found>{});
}

TEST(FindFile, WrongCaseFolderIsSearched) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/sub/file.txt", "");
    ScratchFolder::Write("data/sub/more.txt", "");
    EXPECT_EQ(Search("DATA\\Sub\\*.txt"), (std::vector<Found>{{"file.txt", false}, {"more.txt", false}}));
    // The file is found whatever its case, but the reported name is the one asked for, File.TXT,
    // and not the file.txt on disk. The starred search above reports the names as they are on
    // disk.
    EXPECT_EQ(Search("Data\\SUB\\File.TXT"), (std::vector<Found>{{"File.TXT", false}}));
}

TEST(FindFile, InvalidHandles) {
    WIN32_FIND_DATA data;
    EXPECT_EQ(FindNextFile(nullptr, &data), FALSE);
    EXPECT_EQ(FindClose(nullptr), FALSE);
    EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), FALSE);
}

namespace {

// Searches confined beneath a game folder's descriptor, through the kernel's openat2 and the walk.
class FindFileBeneathTest : public ::testing::TestWithParam<bool> {
protected:
    // The parameter true forces the walk in place of openat2. The switch outlives a test, so
    // TearDown turns it off again.
    void SetUp() override { ConfinedOpen::ForceWalk(GetParam()); }
    void TearDown() override { ConfinedOpen::ForceWalk(false); }
};

std::vector<Found> SearchBeneath(int root, const char *pattern) {
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFileBeneath(root, pattern, &data);
    return Collect(find, data);
}

} // namespace

TEST_P(FindFileBeneathTest, ListsOnlyWhatLiesBeneathTheFolderWhateverLinksItHolds) {
    ScratchFolder scratch;
    ScratchFolder::Write("game/sub/file.txt", "");
    ScratchFolder::Write("game/P/p.txt", "");
    ScratchFolder::Write("outside/secret.txt", "");
    // The absolute link that points back inside needs the full path, free of links.
    const fs::path real = fs::canonical("game");
    fs::create_directory_symlink("../outside", "game/out");
    fs::create_directory_symlink(scratch.Path() / "outside", "game/absout");
    fs::create_directory_symlink(real / "sub", "game/absin");
    // The root is opened before P is swapped below, so the search meets the change through a
    // descriptor it already holds.
    const int root = open("game", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    // A searched folder swapped for a link out while the game runs.
    fs::rename("game/P", "game/P-away");
    fs::create_directory_symlink("../outside", "game/P");
    const std::vector<Found> subFile{{"file.txt", false}};
    struct Case {
        const char *pattern;
        std::vector<Found> expected;
    };
    // A link is followed only while its target stays beneath the root: absin leads to sub and
    // lists its file. The relative and absolute links out, the swapped P, a parent step and an
    // absolute path all report nothing, both with a star and with a plain name.
    const Case cases[] = {
        {"sub/*.txt", subFile},
        {"SUB\\*.txt", subFile},
        {"absin/*.txt", subFile},
        {"sub/File.TXT", {{"File.TXT", false}}},
        {"out/*", {}},
        {"absout/*", {}},
        {"P/*.*", {}},
        {"P/secret.txt", {}},
        {"out/secret.txt", {}},
        {"../outside/*", {}},
        {"/etc/*", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchBeneath(root, c.pattern), c.expected) << c.pattern;
    // An invalid root is refused, with no structure supplied to fill.
    EXPECT_EQ(FindFirstFileBeneath(-1, "sub/*", nullptr), INVALID_HANDLE_VALUE);
    close(root);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, FindFileBeneathTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Walk" : "Kernel"; });
