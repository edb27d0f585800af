/*
 * Checks FileSysBase, which answers a file name by searching a list of directories in order and
 * then acts on the directory that holds the file. The fixture sets up a user directory and a
 * program directory, each with files of the same name, so every result shows which one won.
 * Lookups also have a side effect: a file found below a listed directory moves the working
 * directory there, and for a folder on disk the process moves too. The order of lookups within a
 * test therefore matters. The search tests run twice, with the name index and without it.
 */
#include "resource/FileSysBase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "resource/DirectoryWin32.h"
#include "resource/FileWin32.h"
#include "tests/resource/FileSysFixtures.h"

using namespace fsfix;
namespace fs = std::filesystem;

namespace {

// A user directory and a program directory set up as the engine does at start-up: the user
// directory first and not refreshed, then the program directory as home, refreshed.
class FileSysTest : public ::testing::Test {
protected:
    // The same names are placed at several levels on purpose. Each file's text says where it lies,
    // so reading it shows which copy the search chose.
    void SetUp() override {
        ScratchFolder::Write("user/both.prop", "user");
        ScratchFolder::Write("user/user.qvarch", ArchiveOf({{"uarch.prop", "u"}}));
        ScratchFolder::Write("prog/both.prop", "prog");
        ScratchFolder::Write("prog/shared.prop", "top");
        ScratchFolder::Write("prog/Sub1/shared.prop", "sub1");
        ScratchFolder::Write("prog/Sub1/only_sub.prop", "only");
        ScratchFolder::Write("prog/Sub2/shared.prop", "sub2");
        ScratchFolder::Write("prog/Sub2/deep/deep.prop", "deep");
        ScratchFolder::Write("prog/Sub2/inner.qvarch", ArchiveOf({{"shared.prop", "sub2 archive"}}));
        ScratchFolder::Write("prog/Properties/Preferences/prefs_a.prop", "a");
        ScratchFolder::Write("prog/pack.qvarch", ArchiveOf({{"shared.prop", "archive"}, {"arch_only.prop", "ao"}}));
        mUserDir = mScratch.Path() / "user";
        mProgDir = mScratch.Path() / "prog";
        mUserPath = EnginePath(mUserDir, true);
        mProgPath = EnginePath(mProgDir, true);

        mUser = std::make_unique<DirectoryWin32>(mUserPath, true);
        mFileSys.AddDirectory(mUser.get());
        // The paths above are already absolute, so changing folder here does not affect them.
        ASSERT_EQ(chdir(mProgDir.c_str()), 0);
        mProg = std::make_unique<DirectoryWin32>(mProgPath, true);
        mFileSys.AddDirectory(mProg.get());
        mFileSys.SetHomeDirectory(mProg.get());
        // Opens the archives in the program tree. The user directory gets no such call, which is
        // why the contents of user.qvarch stay out of reach.
        mProg->Refresh();
    }

    // A name that cannot be opened reads as "<null>", so failures can be compared as text too.
    std::string Read(const char *name) { return ReadAll(mFileSys.Open(name, "rb")); }
    String Holder(const char *name) {
        FileSys_Directory *holder = mFileSys.FindFileDirectory(name);
        return holder ? holder->GetPath() : String("<none>");
    }
    // The folder of the process, which can differ from the working directory that mFileSys keeps,
    // for instance after a hit in an archive.
    static String CurrentFolder() { return EnginePath(fs::current_path(), true); }

    ScratchFolder mScratch;
    TestConsole mConsole;
    // Declared before the directories and so destroyed after them, while the scratch folder,
    // declared first, goes last.
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mUser;
    std::unique_ptr<DirectoryWin32> mProg;
    fs::path mUserDir;
    fs::path mProgDir;
    String mUserPath;
    String mProgPath;
};

// The lookups are answered from the name index, or by walking the folders when it is off.
class FileSysSearchTest : public FileSysTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Must come before the base SetUp, because the directories are made and scanned there.
        DirectoryWin32::UseNameIndex(GetParam());
        FileSysTest::SetUp();
    }
    void TearDown() override { DirectoryWin32::UseNameIndex(true); }
};

TEST_P(FileSysSearchTest, FilesAreFoundInSearchOrderAsTheyComeAndGo) {
    // Both directories hold this file. The user directory was added first, so its copy wins.
    EXPECT_EQ(Read("both.prop"), "user");
    EXPECT_EQ(Holder("uarch.prop"), "<none>"); // archives of the user directory are never opened
    // The folder text of a name plays no part in finding it.
    EXPECT_EQ(Holder("Properties\\Preferences\\shared.prop"), mProgPath);
    EXPECT_EQ(Read("shared.prop"), "top");

    // A folder's own file, then its subfolders in listing order, then the archives in it.
    fs::remove(mProgDir / "shared.prop");
    EXPECT_EQ(Read("shared.prop"), "sub1");
    // Each removal uncovers the next copy in the search order, and the read after it shows that
    // the lookup noticed the change on disk.
    fs::remove(mProgDir / "Sub1/shared.prop");
    EXPECT_EQ(Read("SHARED.PROP"), "sub2");
    fs::remove(mProgDir / "Sub2/shared.prop");
    // The archive inside Sub2 comes before pack.qvarch in the top folder, although both hold the
    // name: a subfolder is searched completely, archives included, before the archives of its
    // parent.
    EXPECT_EQ(Read("shared.prop"), "sub2 archive");
    EXPECT_EQ(Holder("arch_only.prop"), mProgPath + "pack.qvarch\\");

    // Files that appear are found at once, ahead of those further down the order.
    ScratchFolder::Write(mProgDir / "Sub1/shared.prop", "new sub1");
    EXPECT_EQ(Read("shared.prop"), "new sub1");
    ScratchFolder::Write(mUserDir / "shared.prop", "new user");
    EXPECT_EQ(Read("shared.prop"), "new user");
    fs::remove(mUserDir / "both.prop");
    EXPECT_EQ(Read("both.prop"), "prog");

    EXPECT_EQ(Holder("missing.prop"), "<none>");
    // Names of folders are not found as files, with or without the closing backslash.
    EXPECT_EQ(Holder("Sub1"), "<none>");
    EXPECT_EQ(Holder("Sub1\\"), "<none>");
}

TEST_P(FileSysSearchTest, FindingAFileBelowTheTopChangesTheWorkingDirectory) {
    // Adding directories and setting the home does not choose a working directory, and until there
    // is one a search by mask returns nothing.
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), "");
    EXPECT_EQ(mFileSys.FindFirstFile("*"), "");

    ASSERT_TRUE(mFileSys.FileExists("only_sub.prop"));
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), mProgPath + "Sub1\\");
    EXPECT_EQ(CurrentFolder(), mProgPath + "Sub1\\");
    // The mask is applied to the folder that the lookup above moved to. The caller never named
    // that folder.
    EXPECT_EQ(mFileSys.FindFirstFile("*.prop"), mProgPath + "Sub1\\only_sub.prop");

    // A file of a listed directory itself leaves it alone.
    ASSERT_TRUE(mFileSys.FileExists("both.prop"));
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), mProgPath + "Sub1\\");

    // An archive becomes the working directory; the process stays in the last folder it entered.
    ASSERT_TRUE(mFileSys.FileExists("arch_only.prop"));
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), mProgPath + "pack.qvarch\\");
    EXPECT_EQ(CurrentFolder(), mProgPath + "Sub1\\");
    // Inside an archive the result is the bare name without a path, and the mask ignores case.
    EXPECT_EQ(mFileSys.FindFirstFile("*.PROP"), "arch_only.prop");

    String name("deep.prop");
    // Replaces the name with its full path and, like the other lookups, moves to the folder of the
    // file.
    ASSERT_TRUE(mFileSys.ResolveFileName(name));
    EXPECT_EQ(name, mProgPath + "Sub2\\deep\\deep.prop");
    EXPECT_EQ(CurrentFolder(), mProgPath + "Sub2\\deep\\");
}

INSTANTIATE_TEST_SUITE_P(Lookup, FileSysSearchTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Indexed" : "Walked"; });

TEST_F(FileSysTest, AddDirectoryAnnouncesEachDirectory) {
    EXPECT_EQ(ChannelLines(mConsole, "FileSystem"),
              (std::vector<String>{"AddDirectory: Opening -: " + mUserPath,
                                        "AddDirectory: Opening -: " + mProgPath}));
    EXPECT_EQ(mFileSys.mDirectories.mCount, 2);
    EXPECT_EQ(mFileSys.GetHomeDirectory(), mProgPath);
}

TEST_F(FileSysTest, ChangeDirectoryFindsFoldersByTheirFullPath) {
    ASSERT_TRUE(mFileSys.ChangeDirectory(".\\properties\\PREFERENCES\\"));
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), mProgPath + "Properties\\Preferences\\");
    EXPECT_EQ(mFileSys.FindFirstFile("prefs_*"), mProgPath + "Properties\\Preferences\\prefs_a.prop");
    EXPECT_EQ(mFileSys.FindNextFile("prefs_*"), "");

    // A folder has to be named with its closing backslash. A refused change leaves the working
    // directory as it was.
    EXPECT_FALSE(mFileSys.ChangeDirectory(mProgPath + "Sub1"));
    EXPECT_FALSE(mFileSys.ChangeDirectory(".\\nowhere\\"));
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), mProgPath + "Properties\\Preferences\\");
    // Moves to the other directory first, so that the reset has something to undo.
    ASSERT_TRUE(mFileSys.ChangeDirectory(mUserPath));
    ASSERT_TRUE(mFileSys.ResetWorkingDirectory());
    EXPECT_EQ(mFileSys.GetWorkingDirectory(), mProgPath);
    EXPECT_EQ(CurrentFolder(), mProgPath);
}

TEST_F(FileSysTest, OpenReadsWithRAndWritesOnlyWithWb) {
    // Only the exact mode "wb" writes. These modes are refused although the file exists.
    EXPECT_EQ(mFileSys.Open("both.prop", "w"), nullptr);
    EXPECT_EQ(mFileSys.Open("both.prop", "a"), nullptr);
    EXPECT_EQ(mFileSys.Open("both.prop", ""), nullptr);
    EXPECT_EQ(Read("missing.prop"), "<null>");

    // A new ".\" name goes to the home directory, a plain one to the current folder.
    ASSERT_TRUE(mFileSys.ChangeDirectory(".\\Sub1\\"));
    // Returns false when the name cannot be opened. The file is closed before returning, so the
    // text can be read back from disk.
    auto write = [&](const char *name, const char *text) {
        FileInterface *file = mFileSys.Open(name, "wb");
        if (!file)
            return false;
        file->Write(text, static_cast<int32_t>(std::strlen(text)));
        file->Close();
        return true;
    };
    ASSERT_TRUE(write(".\\new.txt", "home"));
    EXPECT_EQ(ScratchFolder::Read(mProgDir / "new.txt"), "home");
    ASSERT_TRUE(write("plain.txt", "here"));
    EXPECT_EQ(ScratchFolder::Read(mProgDir / "Sub1/plain.txt"), "here");
    // Creating files does not move the process, unlike finding one in a subfolder.
    EXPECT_EQ(CurrentFolder(), mProgPath + "Sub1\\");

    // An existing file is rewritten where it was found; one only an archive holds becomes a loose
    // file of the home directory.
    ASSERT_TRUE(write("Somewhere\\BOTH.PROP", "rewritten"));
    // The folder part and the case of the requested name were ignored: the file found by the
    // search was rewritten under its own name.
    EXPECT_EQ(ScratchFolder::Read(mUserDir / "both.prop"), "rewritten");
    ASSERT_TRUE(write("arch_only.prop", "loose"));
    EXPECT_EQ(ScratchFolder::Read(mProgDir / "arch_only.prop"), "loose");

    // The engine's own full paths inside the home directory are fine.
    ASSERT_TRUE(write(String(mProgPath + "MetaStreamTemp_1").c_str(), "temp"));
}

TEST_F(FileSysTest, WritesCannotLeaveTheSearchedFolders) {
    ScratchFolder::Write(mScratch.Path() / "outside.txt", "keep");
    const String outside = EnginePath(mScratch.Path() / "outside.txt");
    // Each text ends up at or above the scratch folder, by steps up from the home or current
    // folder, by a full path, or by going into Sub1 first and then up twice.
    const String escapes[] = {".\\..\\outside.txt", "..\\outside.txt", "..\\..\\outside.txt", outside,
                              ".\\Sub1\\..\\..\\outside.txt"};
    for (const String &name : escapes) {
        // Counted for each name, so that exactly one message per refused write is expected.
        const size_t before = ChannelLines(mConsole, "FileSystem").size();
        EXPECT_EQ(mFileSys.Open(name, "wb"), nullptr) << name;
        const auto lines = ChannelLines(mConsole, "FileSystem");
        ASSERT_EQ(lines.size(), before + 1) << name;
        EXPECT_EQ(lines.back().rfind("Open: Refusing to write outside the game folders: \"", 0), 0u) << lines.back();
    }
    EXPECT_EQ(ScratchFolder::Read(mScratch.Path() / "outside.txt"), "keep");

    // Deleting and copying by a name with a folder part stay inside the holder too.
    ScratchFolder::Write(mProgDir / "Sub1/outside.txt", "inner");
    // The search uses only the last part and finds the copy in Sub1. Taken from there, the two
    // steps up would reach the outside file, so the holder must not act on the folder part.
    mFileSys.DeleteFile("..\\..\\outside.txt");
    // Here the source decides the holder, again Sub1, and it is the target that tries to climb
    // out.
    mFileSys.CopyFile("only_sub.prop", "..\\..\\outside.txt");
    EXPECT_EQ(ScratchFolder::Read(mScratch.Path() / "outside.txt"), "keep");
}

TEST_F(FileSysTest, CompleteNameAndMakeRelativeToHome) {
    // The flag tells whether the name is complete afterwards. A name with a folder part, a drive
    // or a leading slash is accepted as it stands, whether or not such a file exists. A bare name
    // is looked up: it gets its full path when found and stays unchanged when not.
    const std::pair<const char *, std::pair<bool, String>> cases[] = {
        {"", {false, ""}},
        {"Sub\\x.prop;y", {true, "Sub\\x.prop;y"}},
        {"c:x.prop", {true, "c:x.prop"}},
        {"/abs/x.prop", {true, "/abs/x.prop"}},
        {"deep.prop", {true, mProgPath + "Sub2\\deep\\deep.prop"}},
        {"deep.prop;x\\y", {false, "deep.prop;x\\y"}}, // looked up whole
        {"missing.prop", {false, "missing.prop"}},
        {"arch_only.prop", {true, mProgPath + "pack.qvarch\\arch_only.prop"}},
    };
    for (const auto &[name, expected] : cases) {
        String text(name);
        EXPECT_EQ(mFileSys.CompleteName(text), expected.first) << name;
        EXPECT_EQ(text, expected.second) << name;
    }

    String name("deep.prop");
    EXPECT_TRUE(mFileSys.MakeRelativeToHome(name));
    EXPECT_EQ(name, ".\\Sub2\\deep\\deep.prop");
    // A folder path works as well and keeps its closing backslash.
    name = mProgPath + "Sub1\\";
    EXPECT_TRUE(mFileSys.MakeRelativeToHome(name));
    EXPECT_EQ(name, ".\\Sub1\\");
}

TEST_F(FileSysTest, AccessCopyAndDeleteWorkOnTheHolder) {
    const std::string prefs = mProgDir / "Sub1/only_sub.prop";
    ASSERT_EQ(chmod(prefs.c_str(), 0444), 0);
    // The file lies in Sub1, so the call first has to find the holder and then change the mode
    // there.
    EXPECT_EQ(mFileSys.SetFileAccess("only_sub.prop", 1), 1);
    struct stat info;
    ASSERT_EQ(stat(prefs.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u); // writable, and still readable
    EXPECT_EQ(mFileSys.SetFileAccess("only_sub.prop", 2), 1);
    ASSERT_EQ(stat(prefs.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(mFileSys.SetFileAccess("missing.prop", 1), 0);
    EXPECT_EQ(mFileSys.GetFileAccess("missing.prop"), 0);
    // A file in an archive can be read but not written, whatever the mode of the archive file
    // itself.
    EXPECT_EQ(mFileSys.GetFileAccess("arch_only.prop"), FileSys_Directory::kAccessRead);

    mFileSys.CopyFile("only_sub.prop", "copy.prop");
    EXPECT_EQ(Read("copy.prop"), "only");
    // Found by a new search, so the copy is deleted from the folder where it was made.
    mFileSys.DeleteFile("copy.prop");
    EXPECT_FALSE(mFileSys.FileExists("copy.prop"));
    mFileSys.DeleteFile("missing.prop");
    mFileSys.DeleteFile("arch_only.prop"); // archives delete nothing
    EXPECT_TRUE(mFileSys.FileExists("arch_only.prop"));

    // A file the disk cannot delete is reported with the holder's path.
    ScratchFolder::Write(mUserDir / "gone.prop", "x");
    // Called on the directory itself: the first call removes the file, and the second then has
    // nothing to delete and reports it.
    mUser->Delete("gone.prop");
    mUser->Delete("gone.prop");
    EXPECT_EQ(ChannelLines(mConsole, "FileSystem").back(), "Unable to delete file: " + mUserPath + "gone.prop");
}

} // namespace
