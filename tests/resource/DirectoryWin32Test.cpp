/*
 * Runs DirectoryWin32 against real files in a scratch folder and checks how it scans, searches,
 * opens, copies, deletes and sets access. The fixture lays out one tree under prog, with
 * subfolders, archives, a dot folder and a link back to the top, and the tests add to it. Paths
 * are compared in the engine's backslash form while the disk is changed through std::filesystem
 * and POSIX calls. Many tests set links or names that lead out of the tree and then check that
 * nothing outside was read or changed. The confined tests repeat this for both ways of opening a
 * path, and they flip process-wide switches that have to be put back.
 */
#include "resource/DirectoryWin32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/QVArchive.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/LogCapture.h"

using namespace fsfix;
namespace fs = std::filesystem;

namespace {

// Keeps the order of GetChildren, so comparing the result checks the order of the children as well
// as their names.
std::vector<String> ChildPaths(DirectoryWin32 &directory) {
    std::vector<String> paths;
    for (FileSys_Directory *child : directory.GetChildren())
        paths.emplace_back(child->GetPath());
    return paths;
}

class DirectoryWin32Test : public ::testing::Test {
protected:
    // Names are relative, so the scratch folder must already be the current folder. mScratch sees
    // to that, being constructed before SetUp runs.
    void SetUp() override {
        ScratchFolder::Write("prog/top.prop", "top");
        ScratchFolder::Write("prog/B/b.prop", "b");
        ScratchFolder::Write("prog/a/a1.prop", "a1");
        ScratchFolder::Write("prog/a/inner/i.prop", "i");
        ScratchFolder::Write("prog/.hidden/h.prop", "h");
        ScratchFolder::Write("prog/x.qvarch", ArchiveOf({{"x.prop", "x"}}));
        ScratchFolder::Write("prog/a/y.qvarch", ArchiveOf({{"y.prop", "y"}}));
        // Points at the folder it lies in. A scan that followed it would find the same tree again
        // at every level.
        fs::create_directory_symlink(fs::current_path() / "prog", "prog/loop");
        // Absolute and ending in a backslash, so the tests can append a name to it directly.
        mRoot = EnginePath(fs::current_path() / "prog", true);
    }

    ScratchFolder mScratch;
    TestConsole mConsole;
    String mRoot;
};

TEST_F(DirectoryWin32Test, ScanBuildsTheTreeInListingOrderAndRefreshAddsArchivesAfterSubfolders) {
    DirectoryWin32 prog(mRoot, true);
    // Dot folders are not scanned, and a link back up the tree is not followed.
    EXPECT_EQ(ChildPaths(prog), (std::vector<String>{mRoot + "B\\", mRoot + "a\\"}));
    // Upper case sorts before lower case, which puts B first and a last. The cast relies on this
    // being done before Refresh, while the last child is still a folder and not an archive.
    auto *a = static_cast<DirectoryWin32 *>(prog.GetChildren().back());
    EXPECT_EQ(ChildPaths(*a), (std::vector<String>{mRoot + "a\\inner\\"}));

    // One call on the top is enough: the archive inside a is opened too, as the line after next
    // shows.
    prog.Refresh();
    EXPECT_EQ(ChildPaths(prog), (std::vector<String>{mRoot + "B\\", mRoot + "a\\", mRoot + "x.qvarch\\"}));
    EXPECT_EQ(ChildPaths(*a), (std::vector<String>{mRoot + "a\\inner\\", mRoot + "a\\y.qvarch\\"}));
    EXPECT_NE(dynamic_cast<QVArchive *>(prog.GetChildren().back()), nullptr);

    // Lookups of the whole tree, depth-first: the folder's own files, subfolders, then archives.
    EXPECT_EQ(prog.FindFileDirectory("I.PROP")->GetPath(), mRoot + "a\\inner\\");
    EXPECT_EQ(prog.FindFileDirectory("y.prop")->GetPath(), mRoot + "a\\y.qvarch\\");
    EXPECT_EQ(prog.FindFileDirectory("x.prop")->GetPath(), mRoot + "x.qvarch\\");
    // The file exists on disk, but its folder begins with a dot and is not part of the tree.
    EXPECT_EQ(prog.FindFileDirectory("h.prop"), nullptr);
    EXPECT_EQ(prog.FindFileDirectory("inner"), nullptr); // folders are not files
    // A search goes down from the folder it is called on and does not climb to the parent, where
    // this file lies.
    EXPECT_EQ(a->FindFileDirectory("top.prop"), nullptr);
    EXPECT_EQ(a->FindFileDirectory("i.prop")->GetPath(), mRoot + "a\\inner\\");

    // Upper and lower case count as the same, and the result is the very object in the tree, not a
    // new one for that path.
    EXPECT_EQ(prog.FindDirectory(mRoot + "A\\INNER\\"), a->GetChildren().front());
    // Without the closing backslash the path matches no folder.
    EXPECT_EQ(prog.FindDirectory(mRoot + "a\\inner"), nullptr);
}

TEST_F(DirectoryWin32Test, AFolderLinkThatLeadsOutIsNotSearchedAndOneInsideIs) {
    ScratchFolder::Write("outside/stolen.prop", "secret");
    // The first link leads out of prog. The next is written relative to prog and stays inside, so
    // the scan should take only that one.
    fs::create_directory_symlink(fs::current_path() / "outside", "prog/escape");
    fs::create_directory_symlink("a", "prog/z-alias");
    fs::create_symlink(fs::current_path() / "outside/stolen.prop", "prog/a/linked.prop");
    ScratchFolder::Write("outside/out.qvarch", ArchiveOf({{"out.prop", "out"}}));
    fs::create_symlink(fs::current_path() / "outside/out.qvarch", "prog/linked.qvarch");
    DirectoryWin32 prog(mRoot, true);
    // The escape link is missing from the list. The alias is present under its own name, not under
    // that of the folder it points to.
    EXPECT_EQ(ChildPaths(prog), (std::vector<String>{mRoot + "B\\", mRoot + "a\\", mRoot + "z-alias\\"}));
    EXPECT_EQ(prog.FindFileDirectory("stolen.prop"), nullptr);
    // A file link that leads out is a name in its folder, but nothing of it is read.
    EXPECT_EQ(prog.OpenFile("linked.prop", FileInterface::kModeRead), nullptr);
    // The file lies two levels down, so opening through the top folder also searches the
    // subfolders.
    FileInterface *inner = prog.OpenFile("i.prop", FileInterface::kModeRead);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ReadAll(inner), "i");
    // An archive that is a link out of the folder is not read.
    prog.Refresh();
    // The linked archive was passed over, while x.qvarch beside it was opened by the same Refresh.
    EXPECT_EQ(prog.FindFileDirectory("out.prop"), nullptr);
    EXPECT_NE(prog.FindFileDirectory("x.prop"), nullptr);
}

TEST_F(DirectoryWin32Test, SearchesListFilesOrFoldersWithTheirFolderInFront) {
    // With false the subfolders are not scanned, yet searches by mask still list them because they
    // read the disk.
    DirectoryWin32 prog(mRoot, false);
    EXPECT_EQ(prog.FindFirstFile("*.*"), mRoot + "top.prop");
    EXPECT_EQ(prog.FindNextFile("*.*"), mRoot + "x.qvarch");
    EXPECT_EQ(prog.FindNextFile("*.*"), "");
    // Asking again after the end gives an empty name once more and does not start the list over.
    EXPECT_EQ(prog.FindNextFile("*.*"), "");

    // A mask with a folder part is searched as given, and every result keeps that folder.
    EXPECT_EQ(prog.FindFirstFile("prog/a/*.prop"), "prog/a/a1.prop");
    // The next FindFirstFile reads the folder anew, so a file made after the previous search is in
    // the list.
    ScratchFolder::Write("prog/a/a2.prop", "a2");
    // The folder part comes back with the separators the caller used, here backslashes and above
    // forward slashes.
    EXPECT_EQ(prog.FindFirstFile("prog\\a\\*.prop"), "prog\\a\\a1.prop");
    EXPECT_EQ(prog.FindNextFile("prog\\a\\*.prop"), "prog\\a\\a2.prop");

    // Listing folders shows the loop link, although the scan does not descend into it. The dot
    // folder is left out here as well.
    EXPECT_EQ(prog.FindFirstDirectory("*.*"), mRoot + "B\\");
    EXPECT_EQ(prog.FindNextDirectory("*.*"), mRoot + "a\\");
    EXPECT_EQ(prog.FindNextDirectory("*.*"), mRoot + "loop\\");
    EXPECT_EQ(prog.FindNextDirectory("*.*"), "");

    Set<String> names;
    // Names from the whole tree come with their full paths. Without a Refresh the archives are
    // closed, so they appear as plain files and their contents do not.
    DirectoryWin32(mRoot, true).GetFileNames(names);
    EXPECT_EQ(names, (Set<String>{mRoot + "top.prop", mRoot + "x.qvarch", mRoot + "B\\b.prop",
                                  mRoot + "a\\a1.prop", mRoot + "a\\a2.prop", mRoot + "a\\y.qvarch",
                                  mRoot + "a\\inner\\i.prop"}));
}

TEST_F(DirectoryWin32Test, RelativePathIsFixedWhenTheDirectoryIsMade) {
    // The dot and the a\.. step are worked out at once and the result made absolute, so it equals
    // mRoot.
    DirectoryWin32 prog("prog\\.\\a\\..", false);
    EXPECT_EQ(prog.GetPath(), mRoot);
    // Leaves the folder the relative path was based on. A directory that had kept the text as
    // given would now look in the wrong place.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(prog.FindFileDirectory("top.prop"), &prog);
}

TEST_F(DirectoryWin32Test, MakeFullPathCompletesNamesBeginningWithADot) {
    DirectoryWin32 prog(mRoot, false);
    const std::pair<const char *, String> cases[] = {
        {".\\x.prop", mRoot + "x.prop"},
        {".hidden", mRoot + ".hidden"},
        {"..\\up.prop", mRoot + "..\\up.prop"},
        {"x.prop", "x.prop"},
        {"", ""},
    };
    for (const auto &[name, expected] : cases) {
        String text(name);
        prog.MakeFullPath(text);
        EXPECT_EQ(text, expected) << name;
    }
}

TEST_F(DirectoryWin32Test, SetFileAccessDecidesWritingAndNeverTakesReadingAway) {
    DirectoryWin32 prog(mRoot, false);
    // Bit 1 asks for writing and bit 2 for reading. Without bit 1 all write permission goes: 0666
    // with 0 becomes 0444. Existing read permission stays even when bit 2 is missing, as in 0644
    // with 1. What is granted goes to the owner only, so 0200 with 2 becomes 0400.
    struct Case {
        mode_t before;
        int32_t bits;
        mode_t after;
    } cases[] = {
        {0644, 1, 0644}, {0444, 1, 0644}, {0644, 2, 0444}, {0200, 2, 0400},
        {0666, 0, 0444}, {0000, 3, 0600}, {0000, 1, 0200},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(chmod("prog/top.prop", c.before), 0);
        EXPECT_EQ(prog.SetFileAccess("top.prop", c.bits), 1) << std::oct << c.before << " " << c.bits;
        struct stat info;
        ASSERT_EQ(stat("prog/top.prop", &info), 0);
        // The mask drops the file type, which st_mode also carries.
        EXPECT_EQ(info.st_mode & 0777, c.after) << std::oct << c.before << " " << c.bits;
    }
    // The last row left the file at 0200, so reading has to be restored before both bits can be
    // expected.
    ASSERT_EQ(chmod("prog/top.prop", 0644), 0);
    EXPECT_EQ(prog.GetFileAccess("TOP.PROP"), FileSys_Directory::kAccessWrite | FileSys_Directory::kAccessRead);
    EXPECT_EQ(prog.GetFileAccess("missing.prop"), 0);
    EXPECT_EQ(prog.SetFileAccess("missing.prop", 1), 0);
}

TEST_F(DirectoryWin32Test, CopyAndDeleteStayInTheFolderAndReportFailures) {
    ScratchFolder::Write("outside.txt", "keep");
    DirectoryWin32 prog(mRoot, false);
    prog.Copy("top.prop", "copy.prop");
    EXPECT_EQ(ScratchFolder::Read("prog/copy.prop"), "top");
    prog.Delete("copy.prop");
    EXPECT_FALSE(fs::exists("prog/copy.prop"));
    // Success is silent; only failures write to this channel, which the exact list at the end
    // depends on.
    EXPECT_TRUE(ChannelLines(mConsole, "FileSystem").empty());

    prog.Delete("missing.prop");
    // Put behind the folder's path, this name would reach the file next to prog, so it has to fail
    // like a missing file.
    prog.Delete("..\\outside.txt");
    prog.Copy("missing.prop", "x.prop");
    prog.Copy("top.prop", "..\\outside.txt");
    EXPECT_EQ(ScratchFolder::Read("outside.txt"), "keep");
    // A failed delete reports the full path, a failed copy only the source name, even when the
    // target was the reason.
    EXPECT_EQ(ChannelLines(mConsole, "FileSystem"),
              (std::vector<String>{"Unable to delete file: " + mRoot + "missing.prop",
                                        "Unable to delete file: " + mRoot + "..\\outside.txt",
                                        "Failed to copy file: missing.prop", "Failed to copy file: top.prop"}));
}

// A copy its caller stops between two chunks leaves the old target and no temporary behind, and
// says no failure; a copy let through replaces the target.
TEST_F(DirectoryWin32Test, ACopyStoppedBetweenChunksKeepsTheOldTarget) {
    // 3 MiB is enough for the copy to take more than one chunk, so the callback is asked at least
    // twice.
    ScratchFolder::Write("prog/big.bin", std::string(3 << 20, 'b'));
    ScratchFolder::Write("prog/old.bin", "old");
    const auto names = [] {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator("prog"))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = names();
    DirectoryWin32 prog(mRoot, false);
    int asked = 0;
    // Counts through the context pointer. The first call returns true and the second false, so one
    // chunk is let through before the stop.
    const auto stopAtTheSecond = [](void *context) { return ++*static_cast<int *>(context) < 2; };
    prog.Copy("big.bin", "old.bin", stopAtTheSecond, &asked);
    // Exactly two: after a refusal the callback is not asked again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ScratchFolder::Read("prog/old.bin"), "old");
    // The same names as before the copy, so no partly written file stays in the folder.
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(ChannelLines(mConsole, "FileSystem").empty());

    const auto always = [](void *) { return true; };
    prog.Copy("big.bin", "old.bin", always, nullptr);
    EXPECT_EQ(fs::file_size("prog/old.bin"), 3u << 20);
}

// Every entry below a folder, with its contents, to show that nothing outside changed.
std::set<std::string> Snapshot(const fs::path &folder) {
    std::set<std::string> entries;
    // The iterator lists links to folders but does not enter them, so what lies behind a link is
    // not counted as part of this folder.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        entries.insert(entry.path().string() + "=" +
                       (entry.is_regular_file() ? ScratchFolder::Read(entry.path().string()) : std::string("/")));
    return entries;
}

// Each case runs through the kernel's openat2 and through the component walk.
class DirectoryWin32ConfinedTest : public DirectoryWin32Test, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DirectoryWin32Test::SetUp();
        // The parameter picks the way of opening: true forces the component walk. The choice is
        // global, not tied to one directory object.
        ConfinedOpen::ForceWalk(GetParam());
        ScratchFolder::Write("outside/secret.prop", "secret");
        ScratchFolder::Write("outside/keyring/login.keyring", "key");
    }
    // Both switches outlive the test object. Left as they were, they would change how later tests
    // in the same process look things up.
    void TearDown() override {
        ConfinedOpen::ForceWalk(false);
        DirectoryWin32::UseNameIndex(true);
    }
};

// A searched folder renamed away while the game runs, and a link to a folder outside put in its
// place (written relative or absolute): listing, looking up and writing there reach nothing outside.
TEST_P(DirectoryWin32ConfinedTest, AFolderSwappedForALinkOutReachesNothingOutside) {
    const fs::path top = mScratch.Path(); // the file system changes the working folder
    // Two ways of writing the link times two ways of looking up give four rounds, which is why
    // each round has to restore the folder at its end.
    for (const bool absolute : {false, true}) {
        for (const bool index : {true, false}) {
            SCOPED_TRACE(std::string(absolute ? "absolute" : "relative") + (index ? ", indexed" : ", walked"));
            DirectoryWin32::UseNameIndex(index);
            FileSysBase files;
            DirectoryWin32 prog(mRoot, true);
            files.AddDirectory(&prog);
            files.SetHomeDirectory(&prog);
            auto *a = static_cast<DirectoryWin32 *>(prog.GetChildren().back());
            ASSERT_EQ(a->GetPath(), mRoot + "a\\");
            // Done while a is still the real folder, so that the lookup after the swap cannot rest
            // on an answer from before it.
            ASSERT_TRUE(files.FileExists("a1.prop"));
            const std::set<std::string> before = Snapshot(top / "outside");

            fs::rename(top / "prog/a", top / "prog/a-away");
            if (absolute)
                fs::create_directory_symlink(top / "outside", top / "prog/a");
            else
                fs::create_directory_symlink("../outside", top / "prog/a");
            // One name exists only outside and the next only in the folder that was moved away.
            // Neither may be found through the link.
            EXPECT_FALSE(files.FileExists("secret.prop"));
            EXPECT_FALSE(files.FileExists("a1.prop"));
            EXPECT_EQ(a->FindFirstFile("*.*"), "");
            EXPECT_EQ(a->FindFirstDirectory("*.*"), "");
            // A mask with a full path is searched from the parent, so it reaches the swapped
            // folder by another route than the searches on a.
            EXPECT_EQ(prog.FindFirstFile(mRoot + "a\\*.prop"), "");
            EXPECT_EQ(prog.FindFirstFile(EnginePath(top / "prog/a/keyring/*")), "");
            EXPECT_EQ(a->OpenFile("secret.prop", FileInterface::kModeRead), nullptr);
            EXPECT_EQ(a->GetFileAccess("secret.prop"), 0);
            EXPECT_FALSE(a->ChangeTo());
            EXPECT_FALSE(files.ChangeDirectory(mRoot + "a\\"));
            EXPECT_EQ(a->SetFileAccess("secret.prop", 2), 0);
            {
                MetaStream stream;
                int32_t value = 1;
                // Open may fail straight away. If it succeeds, Close must report the failure, so a
                // caller who checks Close learns that nothing was stored.
                if (stream.Open(mRoot + "a\\made.prop", MetaStream::eMode_Write)) {
                    stream.serialize_number(value);
                    EXPECT_FALSE(stream.Close());
                }
            }
            // The stream is already destroyed here, so whatever its closing did would show in the
            // comparison.
            EXPECT_EQ(Snapshot(top / "outside"), before);
            // The same folder put back is searched again.
            fs::remove(top / "prog/a");
            fs::rename(top / "prog/a-away", top / "prog/a");
            // Asked of the same object as before the swap, so a refusal does not put a folder out
            // of use for good.
            EXPECT_EQ(a->FindFirstFile("*.prop"), mRoot + "a\\a1.prop");
        }
    }
}

// A link that stays inside is followed however its text is written; one that leads out is not.
TEST_P(DirectoryWin32ConfinedTest, LinksInsideAreSearchedHoweverWritten) {
    // Resolved fully, so the link texts below are absolute and still name places inside the tree.
    const fs::path real = fs::canonical("prog");
    fs::create_directory_symlink(real / "a" / "inner", "prog/absolute-inner");
    fs::create_symlink(real / "top.prop", "prog/B/absolute-top.prop");
    fs::create_symlink(fs::current_path() / "outside/secret.prop", "prog/B/out.prop");
    // Makes the lookups walk the folders, so links are judged as they are met.
    DirectoryWin32::UseNameIndex(false);
    DirectoryWin32 prog(mRoot, true);
    EXPECT_EQ(ChildPaths(prog), (std::vector<String>{mRoot + "B\\", mRoot + "a\\", mRoot + "absolute-inner\\"}));
    // The holder is the folder the link lies in, not the one its target lies in.
    EXPECT_EQ(prog.FindFileDirectory("absolute-top.prop")->GetPath(), mRoot + "B\\");
    EXPECT_EQ(prog.FindFileDirectory("out.prop"), nullptr);
    FileInterface *top = prog.FindFileDirectory("absolute-top.prop")->OpenFile("absolute-top.prop",
                                                                               FileInterface::kModeRead);
    EXPECT_EQ(ReadAll(top), "top");
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, DirectoryWin32ConfinedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Walk" : "Kernel"; });

// The scan keeps to its depth: a chain of folders deeper than a game's data is searched to the
// bound, and one WARNING names the first folder past it.
TEST_F(DirectoryWin32Test, TheScanStopsAtItsDepthWithOneWarning) {
    LogCapture log;
    // Eight levels past the bound, so the scan has to stop because of its depth and not because
    // the chain ends.
    const int chain = DirectoryWin32::kMaxScanDepth + 8;
    // Each level is made relative to a handle on the one above. Every call thus names just one
    // component, however deep the chain gets.
    int folder = open("prog", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < chain; ++i) {
        ASSERT_EQ(mkdirat(folder, "d", 0755), 0);
        const int next = openat(folder, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        // The parent is closed before the check, so at most two handles are open at a time and a
        // failed step leaves none behind.
        close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    close(folder);
    {
        DirectoryWin32 prog(mRoot, true);
        int depth = 0;
        String path;
        // Walks down the scanned tree by the child named d and counts the levels until there is
        // none.
        for (DirectoryWin32 *d = &prog;;) {
            DirectoryWin32 *next = nullptr;
            // Child paths end in a backslash, which is cut off first so that GetFileName has a
            // last part to return.
            for (FileSys_Directory *child : d->GetChildren())
                if (String::GetFileName(String(child->GetPath().substr(0, child->GetPath().size() - 1))) == "d")
                    next = static_cast<DirectoryWin32 *>(child);
            if (!next)
                break;
            d = next;
            ++depth;
        }
        EXPECT_EQ(depth, DirectoryWin32::kMaxScanDepth);
        // Goes through the whole tree without a match. The single log line expected below shows
        // that a lookup does not repeat the warning.
        EXPECT_EQ(prog.FindFileDirectory("missing.prop"), nullptr);
    }
    // Builds the path of the first folder left out, one level more than the bound: with a bound of
    // 2 it would be d/d/d.
    std::string past = "d";
    for (int i = 0; i < DirectoryWin32::kMaxScanDepth; ++i)
        past += "/d";
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(lines[0].rfind("WARNING [FileSystem] \"" + past + "\" in \"", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("are not searched"), std::string::npos);
}

} // namespace
