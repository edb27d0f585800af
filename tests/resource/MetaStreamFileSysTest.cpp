#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaStream.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// A file system whose one folder, its home, is the game folder.
struct HomeFiles {
    FileSysBase files;
    DirectoryWin32 home;
    explicit HomeFiles(const fs::path &prog) : home(fsfix::EnginePath(prog, true), true) {
        files.AddDirectory(&home);
        files.SetHomeDirectory(&home);
    }
};

// A save leaves no temporary file behind anywhere in the game folder.
void ExpectNoTemporaries(const fs::path &prog) {
    for (const auto &entry : fs::recursive_directory_iterator(prog))
        EXPECT_EQ(entry.path().filename().string().rfind("MetaStreamTemp_", 0), std::string::npos)
            << entry.path();
}

} // namespace

// Meta streams find, write and rewrite their files through the file system while it exists.
TEST(MetaStreamFileSys, StreamsGoThroughTheFileSystem) {
    ScratchFolder scratch;
    ScratchFolder::Write("prog/Sub/keep.txt", "");
    const fs::path prog = scratch.Path() / "prog";
    ASSERT_EQ(chdir(prog.c_str()), 0);
    TestConsole console;
    int32_t value = 0;
    {
        HomeFiles files(prog);
        ASSERT_NE(MetaFileSystem::Installed(), nullptr);

        {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(fsfix::EnginePath(prog / "Sub" / "deep.prop"), MetaStream::eMode_Write));
            value = 11;
            stream.serialize_number(value);
        }
        EXPECT_TRUE(fs::exists(prog / "Sub" / "deep.prop"));

        // Found by its file name alone, in the subfolder.
        MetaStream reader;
        ASSERT_TRUE(reader.Open("deep.prop", MetaStream::eMode_Read));
        reader.serialize_number(value);
        EXPECT_EQ(value, 11);
        reader.Close();

        // An unqualified name is rewritten where the file system finds it; a new one goes home.
        for (const char *name : {"deep.prop", "fresh.prop"}) {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(name, MetaStream::eMode_Write));
            value = 22;
            stream.serialize_number(value);
            ASSERT_TRUE(stream.Close());
        }
        EXPECT_TRUE(fs::exists(prog / "fresh.prop"));
        EXPECT_FALSE(fs::exists(prog / "Sub" / "fresh.prop"));
        MetaStream again;
        ASSERT_TRUE(again.Open("deep.prop", MetaStream::eMode_Read));
        again.serialize_number(value);
        EXPECT_EQ(value, 22);
        EXPECT_EQ(String::GetPath(again.mFileName), fsfix::EnginePath(prog / "Sub", true));
    }
    // Without the file system the disk stand-in answers again: names are paths.
    EXPECT_EQ(MetaFileSystem::Installed(), nullptr);
    ASSERT_EQ(chdir(prog.c_str()), 0);
    MetaStream plain;
    EXPECT_TRUE(plain.Open("fresh.prop", MetaStream::eMode_Read));
}

namespace {

// A game folder that ships links: each case runs through the kernel's openat2 and the walk.
class MetaStreamLinkTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ConfinedOpen::ForceWalk(GetParam()); }
    void TearDown() override { ConfinedOpen::ForceWalk(false); }
};

// What a stream written to the name leaves: true when Open and Close both answered true.
bool WriteStream(const String &name) {
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    int32_t value = 7;
    stream.serialize_number(value);
    return stream.Close();
}

std::string Listing(const fs::path &folder) {
    std::string text;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        text += entry.path().string() + "=" +
                (entry.is_regular_file() ? ScratchFolder::Read(entry.path().string()) : std::string("/")) + "\n";
    return text;
}

} // namespace

// A resource written through a link out of the game's folders is refused, whether the link is a
// folder on the way or the file itself, written relative or absolute: nothing outside is made or
// emptied. A link that stays inside is written through, however its text is written.
TEST_P(MetaStreamLinkTest, WritesThroughLinksOutAreRefusedAndThoseInsideGoThrough) {
    ScratchFolder scratch;
    ScratchFolder::Write("prog/Language/keep.txt", "");
    ScratchFolder::Write("prog/Sub/keep.txt", "");
    ScratchFolder::Write("other/hero.skl", "another game's skeleton");
    ScratchFolder::Write("other/game.langdb", "another game's database");
    const fs::path prog = scratch.Path() / "prog";
    const fs::path real = fs::canonical(prog);
    fs::create_directory_symlink("../other", prog / "lnk");
    fs::create_directory_symlink("../../other", prog / "Language" / "lnk");
    fs::create_directory_symlink(scratch.Path() / "other", prog / "abslnk");
    fs::create_symlink("../other/hero.skl", prog / "filelink.skl");
    fs::create_directory_symlink(real / "Sub", prog / "inlnk");
    ASSERT_EQ(chdir(prog.c_str()), 0);
    TestConsole console;
    HomeFiles files(prog);
    const String root = fsfix::EnginePath(prog, true);
    const std::string outside = Listing(scratch.Path() / "other");

    struct Case {
        const char *name;
        bool written;
        const char *madeAs; // where a written file lies, below the game folder
    };
    const Case cases[] = {
        {"lnk\\hero.skl", false, nullptr},
        {"lnk/hero.skl", false, nullptr}, // a script's '/' after the engine's backslashes
        {"Language\\lnk/game.langdb", false, nullptr},
        {"lnk\\new.skl", false, nullptr},
        {"Language\\lnk\\game.langdb", false, nullptr},
        {"abslnk\\hero.skl", false, nullptr},
        {"filelink.skl", true, "filelink.skl"}, // the link is replaced, never what it names
        {"inlnk\\made.prop", true, "Sub/made.prop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteStream(root + c.name), c.written);
        if (c.madeAs) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(prog / c.madeAs)));
            EXPECT_EQ(fs::file_size(prog / c.madeAs), 12u); // the magic, an empty header, the value
        }
        EXPECT_EQ(Listing(scratch.Path() / "other"), outside);
    }
    ExpectNoTemporaries(prog);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, MetaStreamLinkTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Walk" : "Kernel"; });

// A write past a file-size limit fails as one on a full disk does: the temporary goes, what was
// saved before stays, and the save's WARNING names the file.
TEST_P(MetaStreamLinkTest, AWritePastTheFileSizeLimitKeepsWhatWasSavedBefore) {
    ScratchFolder scratch;
    ScratchFolder::Write("prog/Sub/keep.prop", "saved before");
    const fs::path prog = scratch.Path() / "prog";
    ASSERT_EQ(chdir(prog.c_str()), 0);
    TestConsole console;
    LogCapture log;
    HomeFiles files(prog);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written;
    {
        MetaStream stream;
        written = stream.Open(fsfix::EnginePath(prog / "Sub" / "keep.prop"), MetaStream::eMode_Write);
        std::vector<char> big(100000, 'x');
        stream.serialize_bytes(big.data(), static_cast<int32_t>(big.size()));
        written = stream.Close() && written;
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ScratchFolder::Read((prog / "Sub" / "keep.prop").string()), "saved before");
    ExpectNoTemporaries(prog);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING [FileSystem] \"keep.prop\" cannot be written into \"" + (prog / "Sub").string() +
                                 "/\" (File too large); what was saved before is kept.",
                             0),
              0u)
        << lines[0];
}
