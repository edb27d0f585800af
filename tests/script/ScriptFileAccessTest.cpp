#include "script/ScriptFileAccess.h"

#include "Shared/Elements/ConfinedOpen.h"

#include "tests/script/ScriptTestSupport.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A game folder (the scratch folder, also the working folder) beside a folder that is no game's,
// with a file and a symbolic link that leads out of the game.
class ScriptFileAccessTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        Write("inside.txt", "hi");
        fs::create_directories(mOutside);
        std::ofstream(mOutside / "secret.txt") << "secret";
        fs::create_directory_symlink(mOutside, mScratch.Path() / "escape");
    }
    void TearDown() override {
        ScriptTest::TearDown();
        fs::remove_all(mOutside);
        ConfinedOpen::ForceWalk(false);
    }
    std::string Outside(const char *name) const { return (mOutside / name).string(); }

    EnvironmentGuard mEnvironment{"QUORVANE_USER_DIRECTORY"};
    const fs::path mOutside = mScratch.Path().parent_path() / (mScratch.Path().filename().string() + "_outside");
};

// The same cases through the kernel's confined open and through the component walk.
class ScriptFileAccessBothWays : public ScriptFileAccessTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScriptFileAccessTest::SetUp();
        ConfinedOpen::ForceWalk(GetParam());
    }
};

TEST_P(ScriptFileAccessBothWays, ScriptsOpenRemoveAndRenameOnlyTheGamesFiles) {
    LogCapture log;
    fs::create_symlink(Outside("secret.txt"), "sec.txt");
    fs::create_symlink(Outside("authorized_keys"), "dl");
    fs::create_symlink("inside.txt", "in-link");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const std::string secret = Outside("secret.txt");
    const std::string denied = secret + ": Permission denied";
    setenv("QUORVANE_USER_DIRECTORY", Outside("user").c_str(), 1);
    fs::create_directories(Outside("user"));
    struct Case {
        std::string lua;
        Lines answer;
    };
    const Case cases[] = {
        // Inside the game's folder, relative or absolute, to read or to write a new file.
        {"return io.open('inside.txt'):read('*a')", {"hi"}},
        {"return io.open('" + (mScratch.Path() / "inside.txt").string() + "'):read('*a')", {"hi"}},
        {"local f = io.open('./new.txt', 'w') f:write('x') f:close() return io.open('new.txt'):read('*a')",
         {"x"}},
        {"for line in io.lines('inside.txt') do return line end", {"hi"}},
        {"io.input('inside.txt') return io.read('*a')", {"hi"}},
        {"return os.rename('new.txt', 'renamed.txt'), os.remove('renamed.txt')", {"true", "true"}},
        // The user directory.
        {"local f = io.open('" + Outside("user") + "/save.txt', 'w') f:write('s') f:close() return 'saved'",
         {"saved"}},
        // Anywhere else: refused as a file that cannot be opened.
        {"return io.open('" + secret + "')", {"nil", denied, "13"}},
        {"return io.open('../" + mOutside.filename().string() + "/secret.txt', 'r')",
         {"nil", "../" + mOutside.filename().string() + "/secret.txt: Permission denied", "13"}},
        {"return io.open('escape/secret.txt')", {"nil", "escape/secret.txt: Permission denied", "13"}},
        {"return io.open('/proc/self/mem', 'r+')", {"nil", "/proc/self/mem: Permission denied", "13"}},
        {"return select(2, pcall(io.lines, '" + secret + "')):find('Permission denied') ~= nil", {"true"}},
        {"return select(2, pcall(io.input, '" + secret + "')):find('Permission denied') ~= nil", {"true"}},
        {"return select(2, pcall(io.output, '" + secret + "')):find('Permission denied') ~= nil", {"true"}},
        {"return os.remove('" + secret + "')", {"nil", denied, "13"}},
        {"return os.rename('" + secret + "', 'stolen.txt')", {"nil", denied, "13"}},
        {"return os.rename('inside.txt', 'escape/inside.txt')",
         {"nil", "inside.txt: Permission denied", "13"}},
        // Links: followed while they stay inside, refused when they lead or dangle out; the
        // dangling one's target is not made.
        {"return io.open('in-link'):read('*a'), io.open('IN-LINK'):read('*a')", {"hi", "hi"}},
        {"return io.open('sec.txt')", {"nil", "sec.txt: Permission denied", "13"}},
        {"return io.open('dl', 'w')", {"nil", "dl: Permission denied", "13"}},
        {"return io.open('dl', 'a+')", {"nil", "dl: Permission denied", "13"}},
        {"return select(2, pcall(io.lines, 'sec.txt')):find('Permission denied') ~= nil", {"true"}},
        {"return select(2, pcall(io.output, 'dl')):find('Permission denied') ~= nil", {"true"}},
        {"return os.rename('dl', 'moved')", {"true"}}, // the link itself, inside
        {"return os.remove('moved')", {"true"}},
        // Only regular files, and a FIFO without blocking; a NUL ends no name early.
        {"return io.open('fifo')", {"nil", "fifo: Permission denied", "13"}},
        {"return io.open('fifo', 'w')", {"nil", "fifo: Permission denied", "13"}},
        {"return io.open('inside.txt\\0.lua')", {"nil", "inside.txt: Permission denied", "13"}},
        {"return io.open('missing.txt')", {"nil", "missing.txt: No such file or directory", "2"}},
        {"return io.open('inside.txt', 'rw')", {"nil", "inside.txt: Invalid argument", "22"}},
        // The handles are Lua's own: they write, seek, close, and io.lines closes its file at the end.
        {"local f = io.open('w.txt', 'w+') f:write('abc') f:seek('set', 1) local t = f:read('*a') f:close() "
         "return t, io.type(f), tostring(f):sub(1, 4)",
         {"bc", "closed file", "file"}},
        {"local n = 0 for l in io.lines('inside.txt') do n = n + 1 end return n", {"1"}},
        {"io.output('o.txt') io.write('out') io.close() io.output(io.stdout) return "
         "io.open('o.txt'):read('*a')",
         {"out"}},
        // What stays: writing to the standard streams, the environment a game needs (the rest is
        // nil to it); Lua's own functions are in no upvalue (which the whole debug library would
        // read), and the library table is the one `require` gives.
        {"return io.write ~= nil, io.stdout ~= nil, io.stderr ~= nil, type(os.getenv('HOME')), os.getenv('PATH')",
         {"true", "true", "true", "string", "nil"}},
        {"return (debug.getupvalue or function() end)(io.open, 1), require('io').open == io.open, "
         "package.loaded.os.remove == os.remove",
         {"nil", "true", "true"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(Run(c.lua.c_str()), c.answer);
    }
    EXPECT_EQ(ScratchFolder::Read(secret), "secret");
    EXPECT_EQ(ScratchFolder::Read("inside.txt"), "hi");
    EXPECT_FALSE(fs::exists("stolen.txt"));
    EXPECT_FALSE(fs::exists(mOutside / "inside.txt"));
    EXPECT_FALSE(fs::exists(mOutside / "authorized_keys"));
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, ScriptFileAccessBothWays, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Walk" : "Openat2";
                         });

TEST_F(ScriptFileAccessTest, ARefusalIsNamedOnceAPlace) {
    LogCapture log;
    const std::string secret = Outside("secret.txt");
    Run(("for i = 1, 3 do io.open('" + secret + "') end os.remove('" + secret + "')").c_str());
    std::vector<std::string> warnings;
    for (const std::string &line : log.Lines())
        if (line.find("WARNING [Script]") != std::string::npos)
            warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("io.open ("), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(":1): \"" + secret + "\" is outside the game's data folder"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("os.remove ("), std::string::npos) << warnings[1];
}

} // namespace
