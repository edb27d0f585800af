#include "Shared/Elements/GameFolderRead.h"

#include <gtest/gtest.h>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceFolderGuard.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Outcome = ConfinedOpen::Outcome;

// A game's data folder (its textures folder the working folder, as the file system leaves it while
// a mesh is imported), a user directory, and a folder that is no game's. Each case runs through
// the kernel's openat2 and through the component walk.
class GameFolderReadTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ConfinedOpen::ForceWalk(GetParam());
        const fs::path game = mScratch.Path() / "game";
        ScratchFolder::Write("game/Textures/here.tga", "here");
        ScratchFolder::Write("game/Art/Wall.tga", "wall");
        ScratchFolder::Write("user/mine.txt", "mine");
        ScratchFolder::Write("outside/secret.txt", "secret");
        fs::create_symlink("../outside/secret.txt", game / "out-relative");
        fs::create_symlink(mScratch.Path() / "outside/secret.txt", game / "out-absolute");
        fs::create_symlink(fs::canonical(game) / "Art/Wall.tga", game / "absolute-inside");
        fs::create_directory_symlink(mScratch.Path() / "outside", game / "out-folder");
        ASSERT_EQ(mkfifo((game / "fifo").c_str(), 0600), 0);
        Bundle::SetResourceFolder(game.string());
        EnvironmentGuard::Put("QUORVANE_USER_DIRECTORY", (mScratch.Path() / "user").c_str());
        fs::current_path(game / "Textures");
    }
    void TearDown() override { ConfinedOpen::ForceWalk(false); }

    // The file's contents, or "<outcome>" when it did not open.
    static std::string Read(const std::string &path) {
        const ConfinedOpen::Result file = GameFolderRead::Open(path.c_str());
        if (!file.Opened())
            return file.outcome == Outcome::kLeadsOut   ? "<out>"
                   : file.outcome == Outcome::kNotAFile ? "<not a file>"
                                                        : "<failed>";
        std::string text;
        char chunk[64];
        for (ssize_t got; (got = read(file.descriptor, chunk, sizeof(chunk))) > 0;)
            text.append(chunk, static_cast<size_t>(got));
        close(file.descriptor);
        return text;
    }

    EnvironmentGuard mEnvironment{"QUORVANE_USER_DIRECTORY"};
    ResourceFolderGuard mResourceFolder;
    ScratchFolder mScratch;
};

TEST_P(GameFolderReadTest, ReadsOnlyBeneathTheGamesFolders) {
    const std::string root = mScratch.Path().string();
    const struct {
        std::string path;
        const char *read;
    } cases[] = {
        // Beneath the working folder, the data folder (in any case, by either separator) or the user directory.
        {"here.tga", "here"},
        {"..\\Art\\Wall.tga", "wall"},
        {root + "/game/ART/wall.TGA", "wall"},
        {root + "\\game\\absolute-inside", "wall"},
        {root + "/user/mine.txt", "mine"},
        {"missing.tga", "<failed>"},
        // Out: by name, by a link written either way, through a folder link, or not a file.
        {root + "/outside/secret.txt", "<out>"},
        {"../../outside/secret.txt", "<out>"},
        {"../out-relative", "<out>"},
        {root + "/game/out-absolute", "<out>"},
        {root + "/game/out-folder/secret.txt", "<out>"},
        {"/etc/passwd", "<out>"},
        {"../fifo", "<not a file>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Read(c.path), c.read) << c.path;
}

TEST_P(GameFolderReadTest, AFolderSwappedForALinkOutLeadsNowhereAndIsNamedOnce) {
    LogCapture log;
    const fs::path game = mScratch.Path() / "game";
    const std::string wall = (game / "Art/Wall.tga").string();
    ASSERT_EQ(Read(wall), "wall");
    fs::rename(game / "Art", game / "Art-old");
    ScratchFolder::Write((mScratch.Path() / "outside/Wall.tga").string(), "secret");
    fs::create_directory_symlink(mScratch.Path() / "outside", game / "Art");
    EXPECT_EQ(Read(wall), "<out>");
    EXPECT_EQ(Read(wall), "<out>");
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string &line) {
                                return line.rfind("WARNING [FileSystem] \"" + wall + "\" is outside", 0) == 0;
                            }),
              1)
        << (lines.empty() ? std::string() : lines.back());
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, GameFolderReadTest, ::testing::Bool());

} // namespace
