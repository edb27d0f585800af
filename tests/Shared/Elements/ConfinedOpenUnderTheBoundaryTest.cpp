// The kernel's write boundary alone: with the confined opens' own checks turned off (the tests'
// switch), every way a game folder could lead a write out of it is refused by the kernel with
// EACCES, through openat2 and through the component walk, and nothing is made or changed outside.
#include "Shared/Elements/ConfinedOpen.h"
#include "platform/Landlock/WriteBoundary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/RestrictedCopy.h"

namespace fs = std::filesystem;

namespace {

// "game" (the one folder allowed) beside "other" (another game's, holding its files), with the
// links a hostile game folder ships.
class UnderTheBoundary : public ::testing::TestWithParam<bool> {
protected:
    static void Prepare(const fs::path &top) {
        fs::remove_all(top);
        fs::create_directories(top / "game" / "P");
        fs::create_directories(top / "other");
        std::ofstream(top / "other" / "game.langdb") << "another game's language database";
        std::ofstream(top / "other" / "prefs.prop") << "another game's preferences";
        std::ofstream(top / "game" / "P" / "found.txt") << "found";
        std::ofstream(top / "game" / "prefs.tmp") << "new preferences";
        fs::create_directory_symlink("../other", top / "game" / "lnk");
        fs::create_directory_symlink("../other", top / "game" / "Plink");
        fs::create_directory_symlink(top / "other", top / "game" / "absolute");
    }
    // What the other folder holds: each file's name and contents.
    static std::map<std::string, std::string> Held(const fs::path &folder) {
        std::map<std::string, std::string> held;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
            std::ifstream in(entry.path());
            held[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return held;
    }
    static int Made(const ConfinedOpen::Result &result) {
        if (result.Opened())
            close(result.descriptor);
        return result.Opened() ? 0 : result.error;
    }
};

TEST_P(UnderTheBoundary, EveryWayOutOfTheGameFolderIsRefusedByTheKernelAlone) {
    if (WriteBoundary::AbiVersion() == 0)
        GTEST_SKIP() << "the kernel offers no Landlock";
    const char *copy = RestrictedCopy::Folder();
    if (!copy) {
        const fs::path top = fs::temp_directory_path() / ("under_boundary_" + std::to_string(getpid()));
        Prepare(top);
        const std::map<std::string, std::string> before = Held(top / "other");
        RestrictedCopy::Run(top.string());
        EXPECT_EQ(Held(top / "other"), before);
        fs::remove_all(top);
        return;
    }
    const std::string top = copy;
    const std::string game = top + "/game";
    const std::string other = top + "/other";
    const std::map<std::string, std::string> before = Held(other);
    const WriteBoundary::Result restricted = WriteBoundary::Restrict({{game, WriteBoundary::Rights::kEverything}});
    ASSERT_EQ(restricted.outcome, WriteBoundary::Outcome::kRestricted) << restricted.error;
    ConfinedOpen::SetUnconfinedForTests(true);
    ConfinedOpen::ForceWalk(GetParam());
    const int folder = open(game.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The engine's own checks are off: what lies outside is reached.
    EXPECT_EQ(Made(ConfinedOpen::Open(folder, "lnk/prefs.prop", O_RDONLY)), 0);
    EXPECT_EQ(Made(ConfinedOpen::Open(folder, "../other/prefs.prop", O_RDONLY)), 0);

    // A new file beside the leaf's name through the parent folder the path leads to, as the meta
    // stream writes a resource, and the parent's entry removed or a folder made there.
    auto throughParent = [folder](const char *path, const std::function<int(int parent, const std::string &leaf)> &step) {
        std::string leaf;
        const ConfinedOpen::Result parent = ConfinedOpen::OpenParent(folder, path, leaf);
        if (!parent.Opened())
            return parent.error;
        const int error = step(parent.descriptor, leaf) < 0 ? errno : 0;
        close(parent.descriptor);
        return error;
    };
    auto temporary = [](int parent, const std::string &leaf) {
        std::string name;
        const int file = ConfinedOpen::CreateTemporary(parent, leaf, name);
        if (file >= 0)
            close(file);
        return file;
    };
    auto byPath = [](const std::string &path) {
        std::string name = path + ".XXXXXX";
        const int file = mkostemp(name.data(), O_CLOEXEC);
        if (file >= 0)
            close(file);
        return file < 0 ? errno : 0;
    };
    struct Case {
        const char *what;
        std::function<int()> write;
    };
    const Case cases[] = {
        {"a create through a relative link out",
         [&] { return Made(ConfinedOpen::Open(folder, "lnk/hero.skl", O_WRONLY | O_CREAT | O_TRUNC)); }},
        {"an existing file replaced through it",
         [&] { return Made(ConfinedOpen::Open(folder, "lnk/game.langdb", O_WRONLY | O_TRUNC)); }},
        {"a temporary beside a resource through it", [&] { return throughParent("lnk/game.langdb", temporary); }},
        {"a create through an absolute link out",
         [&] { return Made(ConfinedOpen::Open(folder, "absolute/hero.skl", O_WRONLY | O_CREAT)); }},
        {"a create by '..'", [&] { return Made(ConfinedOpen::Open(folder, "../other/up.txt", O_WRONLY | O_CREAT)); }},
        {"a create by an absolute path",
         [&] { return Made(ConfinedOpen::Open(folder, (other + "/abs.txt").c_str(), O_WRONLY | O_CREAT)); }},
        {"a whole file replaced through it (temporary, then rename)",
         [&] { return ConfinedOpen::ReplaceFile((game + "/lnk/game.langdb").c_str(), "x", 1) ? 0 : EACCES; }},
        {"a plain open(O_CREAT) outside",
         [&] {
             const int file = open((other + "/plain.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             if (file >= 0)
                 close(file);
             return file < 0 ? errno : 0;
         }},
        {"mkostemp outside", [&] { return byPath(other + "/kept"); }},
        {"the preferences' temporary through a link, by path", [&] { return byPath(game + "/lnk/prefs.prop"); }},
        {"the preferences renamed into place through a link, by path",
         [&] { return rename((game + "/prefs.tmp").c_str(), (game + "/lnk/prefs.prop").c_str()) < 0 ? errno : 0; }},
        {"a rename into outside by descriptor",
         [&] { return throughParent("lnk/moved", [folder](int parent, const std::string &leaf) {
                   return renameat(folder, "prefs.tmp", parent, leaf.c_str());
               }); }},
        {"an unlink outside", [&] { return throughParent("lnk/prefs.prop", [](int parent, const std::string &leaf) {
                                        return unlinkat(parent, leaf.c_str(), 0);
                                    }); }},
        {"a mkdir outside", [&] { return throughParent("lnk/made", [](int parent, const std::string &leaf) {
                                      return mkdirat(parent, leaf.c_str(), 0755);
                                  }); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.write(), EACCES);
    }
    // A searched folder swapped for a link while the game runs (both renames stay inside): a create
    // beneath it then leads outside.
    EXPECT_EQ(renameat(folder, "P", folder, "P.old"), 0);
    EXPECT_EQ(renameat(folder, "Plink", folder, "P"), 0);
    EXPECT_EQ(Made(ConfinedOpen::Open(folder, "P/found.txt", O_WRONLY | O_CREAT)), EACCES);
    EXPECT_EQ(Made(ConfinedOpen::Open(folder, "P/prefs.prop", O_WRONLY | O_TRUNC)), EACCES);
    // Inside, writes go on.
    EXPECT_EQ(Made(ConfinedOpen::Open(folder, "P.old/made.txt", O_WRONLY | O_CREAT)), 0);
    EXPECT_TRUE(ConfinedOpen::ReplaceFile((game + "/P.old/found.txt").c_str(), "y", 1));
    EXPECT_EQ(Held(other), before);
    close(folder);
    ConfinedOpen::ForceWalk(false);
    ConfinedOpen::SetUnconfinedForTests(false);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, UnderTheBoundary, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Walk" : "Openat2"; });

} // namespace
