/*
 * Checks QVArchive both on archives laid out byte by byte and on ones it writes itself. The
 * reading cases write bytes into a scratch folder, open them, and then look up, seek and read
 * entries, or damage the index and expect Open to refuse it. The writing cases queue files of a
 * home folder, let AddQueuedFiles pack them, and reopen the result with a second QVArchive. An
 * archive is an index of counts, folder names and file records followed by the data, and many
 * expected numbers are sums over that layout.
 */
#include "resource/QVArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <utility>

#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/QVArchive_File.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/LogCapture.h"

using namespace fsfix;
namespace fs = std::filesystem;

namespace {

class QVArchiveTest : public ::testing::Test {
protected:
    // Writes the bytes as an archive file and opens it.
    bool OpenBytes(const std::string &bytes, const char *name = "test.qvarch") {
        ScratchFolder::Write(name, bytes);
        // The path is kept because tests compare it with the archive's own path and with messages.
        mPath = EnginePath(fs::current_path() / name);
        return mArchive.Open(mPath);
    }

    // Members are destroyed in reverse order, so the archive goes before the console and the
    // scratch folder it works in.
    ScratchFolder mScratch;
    TestConsole mConsole;
    QVArchive mArchive;
    String mPath;
};

TEST_F(QVArchiveTest, HandBuiltArchiveServesItsFileByNameInAnyCase) {
    const std::string bytes = ArchiveBytes({}, {{"a.prop", 0, 5}}, "hello");
    // The fixed fields take 16 bytes and the one file record 16 plus the 6 letters of its name,
    // which makes 38; the 5 data bytes follow.
    ASSERT_EQ(bytes.size(), 38u + 5u);
    ASSERT_TRUE(OpenBytes(bytes));
    EXPECT_EQ(mArchive.mDataStart, 38);
    EXPECT_EQ(mArchive.mDataSize, 5);
    EXPECT_EQ(mArchive.GetPath(), mPath + "\\");

    // This lookup ignores case and any folder in front of the name, unlike OpenFile, which takes
    // only the bare name.
    EXPECT_EQ(mArchive.FindFileDirectory("X\\A.PROP"), &mArchive);
    EXPECT_EQ(mArchive.FindFileDirectory("a.prop"), &mArchive);
    EXPECT_EQ(mArchive.FindFileDirectory("b.prop"), nullptr);

    FileInterface *file = mArchive.OpenFile("A.PROP", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    // The file reports the name it was asked for, not the lower-case one in the table.
    EXPECT_EQ(file->GetName(), "A.PROP");
    char buffer[16];
    // Asking for 16 bytes yields the 5 there are, then 0 at the end. No terminator is added, hence
    // the explicit length in the comparison.
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(file->Write("x", 1), 0);
    file->Close();

    // Only the bare name opens; archives are read-only.
    EXPECT_EQ(mArchive.OpenFile("x\\a.prop", FileInterface::kModeRead), nullptr);
    EXPECT_EQ(mArchive.OpenFile("a.prop", FileInterface::kModeWrite), nullptr);
    EXPECT_EQ(mArchive.GetFileAccess("a.prop"), FileSys_Directory::kAccessRead);
    EXPECT_EQ(mArchive.SetFileAccess("a.prop", 3), 0);
    EXPECT_FALSE(mArchive.CompleteName(mPath));
    // None of the refusals above is reported; callers learn of them only from the return value.
    EXPECT_TRUE(ChannelLines(mConsole, "FileSystem").empty());
}

TEST_F(QVArchiveTest, EmptyArchiveIsValidWithDataAtSixteen) {
    ASSERT_TRUE(OpenBytes(ArchiveBytes({}, {}, "")));
    EXPECT_EQ(mArchive.mDataStart, 16);
    EXPECT_EQ(mArchive.FindFileDirectory("a.prop"), nullptr);
    // An empty name is how a search says that nothing matches.
    EXPECT_EQ(mArchive.FindFirstFile("*"), "");
}

TEST_F(QVArchiveTest, StoredCapitalsAreNeverFoundAndFoldersMatchLowerCased) {
    // The requested name is lowered but the stored one is compared as it is, so a capital in the
    // table can never match. The folder is stored in lower case and is therefore found.
    ASSERT_TRUE(OpenBytes(ArchiveBytes({".\\props\\"}, {{"A.PROP", 0, 1}}, "x")));
    EXPECT_EQ(mArchive.FindFileDirectory("A.PROP"), nullptr);
    EXPECT_EQ(mArchive.OpenFile("A.PROP", FileInterface::kModeRead), nullptr);
    EXPECT_EQ(mArchive.FindDirectory(".\\PROPS\\"), &mArchive);
    EXPECT_EQ(mArchive.FindDirectory(".\\other\\"), nullptr);
}

TEST_F(QVArchiveTest, EntriesReadTheirOwnSlicesInAnyInterleaving) {
    ASSERT_TRUE(OpenBytes(ArchiveOf({{"one.txt", "0123456789"}, {"two.txt", "abcdef"}})));
    // Both entries lie in the same archive, so each open file must keep its own position and a
    // read of one must not move the other.
    FileInterface *one = mArchive.OpenFile("one.txt", FileInterface::kModeRead);
    FileInterface *two = mArchive.OpenFile("TWO.txt", FileInterface::kModeRead);
    ASSERT_TRUE(one && two);
    char buffer[8];
    EXPECT_EQ(one->Read(buffer, 4), 4);
    EXPECT_EQ(two->Read(buffer + 4, 2), 2);
    EXPECT_EQ(std::string(buffer, 6), "0123ab");
    // Three back from the end of 10 bytes is position 7, so a request for 8 bytes gets only "789".
    ASSERT_TRUE(one->Seek(-3, FileInterface::kSeekEnd));
    EXPECT_EQ(one->Read(buffer, 8), 3); // only the bytes left
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(ReadAll(two), "cdef");
    one->Close();
}

TEST_F(QVArchiveTest, SeekStaysWithinTheEntryAndCountsFromTheEndLikeADiskFile) {
    ASSERT_TRUE(OpenBytes(ArchiveOf({{"f", "12345"}})));
    // Modes 0, 1 and 2 count from the start, the current position and the end. Targets outside the
    // entry are clamped to 0 or 5: from position 2, an offset of -9 gives -7 and lands on 0.
    // INT32_MAX from position 2 does not fit in 32 bits and must still land on 5. An unknown mode
    // fails and leaves the position at 2.
    struct Case {
        int32_t offset, mode;
        bool result;
        int32_t tell; // starting from position 2
    } cases[] = {
        {3, 0, true, 3},  {-1, 0, true, 0},  {99, 0, true, 5},  {1, 1, true, 3},
        {-9, 1, true, 0}, {0, 2, true, 5},   {-4, 2, true, 1},  {4, 2, true, 5},
        {INT32_MAX, 1, true, 5}, {INT32_MIN, 2, true, 0}, {0, 3, false, 2},
    };
    for (const Case &c : cases) {
        // Each case opens the file anew, so no position carries over from the case before.
        FileInterface *file = mArchive.OpenFile("f", FileInterface::kModeRead);
        ASSERT_TRUE(file->Seek(2, FileInterface::kSeekBegin));
        EXPECT_EQ(file->Seek(c.offset, c.mode), c.result) << c.offset << "," << c.mode;
        EXPECT_EQ(file->Tell(), c.tell) << c.offset << "," << c.mode;
        file->Close();
    }
}

TEST_F(QVArchiveTest, FileSearchMatchesLowerCasedMaskOverTheTable) {
    ASSERT_TRUE(OpenBytes(ArchiveOf({{"a.prop", "1"}, {"b.lua", "2"}, {"c.prop", "3"}})));
    EXPECT_EQ(mArchive.FindFirstFile("*.PROP"), "a.prop");
    // The search resumes behind the last hit, skipping b.lua, and ends with an empty name.
    EXPECT_EQ(mArchive.FindNextFile("*.PROP"), "c.prop");
    EXPECT_EQ(mArchive.FindNextFile("*.PROP"), "");
    EXPECT_EQ(mArchive.FindFirstFile("?.lua"), "b.lua");
    EXPECT_EQ(mArchive.FindFirstDirectory("*"), "");
}

// An archive that does not exist yet is an ordinary case, as the writer tests begin with one, so
// it fails without a log line; only a damaged one is reported.
TEST_F(QVArchiveTest, MissingArchiveIsEmptyWithoutAMessage) {
    EXPECT_FALSE(mArchive.Open(EnginePath(fs::current_path() / "none.qvarch")));
    EXPECT_EQ(mArchive.FindFileDirectory("a.prop"), nullptr);
    EXPECT_TRUE(mConsole.Lines().empty());
}

// Returns an archive with one defect, picked by its label. With the folder "f", the good bytes
// hold the folder count at 0, the name length at 4, the letter at 8 and the file count at 9; the
// replacements depend on these offsets.
std::string Damaged(const char *what) {
    const std::string good = ArchiveBytes({"f"}, {{"a.prop", 0, 5}}, "hello");
    std::string bytes;
    if (!std::strcmp(what, "negative folder count"))
        return ArchiveBytes({}, {}, "").replace(0, 4, "\xFF\xFF\xFF\xFF");
    // Little-endian 0x10000000 folders, far more than a 16-byte file can hold. The explicit length
    // 4 is needed because the literal contains zero bytes and would otherwise end at the first
    // one.
    if (!std::strcmp(what, "folder count past the end"))
        return ArchiveBytes({}, {}, "").replace(0, 4, "\x00\x00\x00\x10", 4);
    if (!std::strcmp(what, "negative name length"))
        return std::string(good).replace(4, 4, "\xFE\xFF\xFF\xFF");
    if (!std::strcmp(what, "name length past the end"))
        return std::string(good).replace(4, 4, "\x00\x01\x00\x00", 4);
    if (!std::strcmp(what, "file count past the end"))
        return std::string(good).replace(9, 4, "\x00\x00\x01\x00", 4);
    // Offset 1 plus size 5 ends at 6, one past the 5 data bytes.
    if (!std::strcmp(what, "entry past the data"))
        return ArchiveBytes({}, {{"a.prop", 1, 5}}, "hello");
    // In 32 bits, 0xFFFFFFFF + 2 wraps to 1 and would look as if it lay within the data, so the
    // bounds check must not add in that width.
    if (!std::strcmp(what, "entry offset wraps"))
        return ArchiveBytes({}, {{"a.prop", 0xFFFFFFFFu, 2}}, "hello");
    // The index of 38 bytes is complete, but only 2 of the 5 data bytes remain.
    if (!std::strcmp(what, "data past the end"))
        return ArchiveBytes({}, {{"a.prop", 0, 5}}, "hello").substr(0, 40);
    // The data is said to start at 20 although the index runs to 38.
    if (!std::strcmp(what, "data start inside the header"))
        return ArchiveBytes({}, {{"a.prop", 0, 5}}, "hello", 20);
    return bytes;
}

TEST_F(QVArchiveTest, DamagedIndexIsRefusedWithAMessage) {
    const char *cases[] = {"negative folder count", "folder count past the end", "negative name length",
                           "name length past the end", "file count past the end", "entry past the data",
                           "entry offset wraps", "data past the end", "data start inside the header"};
    for (const char *what : cases) {
        QVArchive archive;
        ScratchFolder::Write("bad.qvarch", Damaged(what));
        const String path = EnginePath(fs::current_path() / "bad.qvarch");
        EXPECT_FALSE(archive.Open(path)) << what;
        // Entries read before the defect was found must not stay usable.
        EXPECT_EQ(archive.FindFileDirectory("a.prop"), nullptr) << what;
        EXPECT_EQ(archive.OpenFile("a.prop", FileInterface::kModeRead), nullptr) << what;
        const auto lines = ChannelLines(mConsole, "FileSystem");
        ASSERT_FALSE(lines.empty()) << what;
        EXPECT_EQ(lines.back(), "Open: Damaged archive refused: \"" + path + "\"") << what;
    }
    // Each damaged archive logs exactly one line, since the console gathers the lines of all
    // cases.
    EXPECT_EQ(ChannelLines(mConsole, "FileSystem").size(), std::size(cases));
}

TEST_F(QVArchiveTest, EveryTruncationOfAnArchiveIsRefused) {
    const std::string good = ArchiveBytes({".\\f\\"}, {{"a.prop", 0, 2}, {"b.prop", 2, 3}}, "hello");
    // The complete bytes open, so each refusal below is due to the cut alone.
    ASSERT_TRUE(OpenBytes(good));
    for (size_t length = 0; length < good.size(); ++length) {
        QVArchive archive;
        ScratchFolder::Write("cut.qvarch", good.substr(0, length));
        EXPECT_FALSE(archive.Open(EnginePath(fs::current_path() / "cut.qvarch"))) << length;
        EXPECT_TRUE(archive.mFiles.empty()) << length;
    }
}

// The writer packs files of the home tree; names and folders are stored in lower case.
class QVArchiveWriterTest : public QVArchiveTest {
protected:
    void SetUp() override {
        // The home folder sits one level inside the scratch folder, which leaves room beside it
        // for things the writer must not touch.
        mHomeDir = mScratch.Path() / "home";
        ScratchFolder::Write(mHomeDir / "a.prop", "alpha");
        ScratchFolder::Write(mHomeDir / "Sub/B.Prop", "bravo!");
        ScratchFolder::Write(mHomeDir / "Sub/kept.prop", "not stored");
        mHome = std::make_unique<DirectoryWin32>(EnginePath(mHomeDir, true), true);
        mFileSys.AddDirectory(mHome.get());
        mFileSys.SetHomeDirectory(mHome.get());
        mArchivePath = mHome->GetPath() + "pack.qvarch";
    }

    // AddQueuedFiles is given a plain function, which cannot carry state, so the values go to a
    // static member. That outlives a single test and has to be cleared before use.
    static void Progress(float value) { sProgress.push_back(value); }
    static inline std::vector<float> sProgress;
    // Called at the first progress of a writing, while the writer's folders are open.
    static void SwapOnFirstProgress(float) {
        // The hook is taken out before it runs, so later progress calls do nothing and the swap
        // happens once.
        if (sSwap)
            std::exchange(sSwap, nullptr)();
    }
    static inline std::function<void()> sSwap;

    fs::path mHomeDir;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mHome;
    String mArchivePath;
};

TEST_F(QVArchiveWriterTest, PacksQueuedFilesAndExtendsAnExistingArchive) {
    // Opening fails as there is no file yet, but the archive remembers the path, and that is where
    // AddQueuedFiles writes.
    EXPECT_FALSE(mArchive.Open(mArchivePath));
    mArchive.QueueFile(mHome->GetPath() + "a.prop", 0);
    mArchive.QueueFile(mHome->GetPath() + "Sub\\B.Prop", 0);
    // With a nonzero second argument the file's bytes are not packed: its entry holds 7 where the
    // offset would be, and a size of 0.
    mArchive.QueueFile(mHome->GetPath() + "Sub\\kept.prop", 7);
    mArchive.QueueFile(mHome->GetPath() + "missing.prop", 0);
    sProgress.clear();
    ASSERT_TRUE(mArchive.AddQueuedFiles(&QVArchiveWriterTest::Progress));
    ASSERT_FALSE(sProgress.empty());
    EXPECT_FLOAT_EQ(sProgress.back(), 1.0f);
    // The files are taken in the order of their paths, not of queueing: the capital S sorts before
    // a. The missing file is left out without a line and does not fail the round.
    EXPECT_EQ(ChannelLines(mConsole, nullptr),
              (std::vector<String>{"AddQueuedFiles: Added \"" + mHome->GetPath() + "Sub\\B.Prop\"",
                                        "AddQueuedFiles: Added \"" + mHome->GetPath() + "Sub\\kept.prop\"",
                                        "AddQueuedFiles: Added \"" + mHome->GetPath() + "a.prop\""}));
    // No working files are left behind.
    EXPECT_FALSE(fs::exists(mHomeDir / "qvarchive.temp"));
    EXPECT_FALSE(fs::exists(mHomeDir / "pack.qvarch.temp"));

    QVArchive reread;
    ASSERT_TRUE(reread.Open(mArchivePath));
    EXPECT_EQ(reread.mFolders, (Set<String>{".\\", ".\\sub\\"}));
    // Counts and data fields, the two folders, then a.prop, b.prop and kept.prop.
    EXPECT_EQ(reread.mDataStart, 16 + (4 + 2) + (4 + 6) + (16 + 6) + (16 + 6) + (16 + 9));
    EXPECT_EQ(ReadAll(reread.OpenFile("A.PROP", FileInterface::kModeRead)), "alpha");
    EXPECT_EQ(ReadAll(reread.OpenFile("b.prop", FileInterface::kModeRead)), "bravo!");
    EXPECT_EQ(reread.mFiles["kept.prop"].mFirst, 7u);
    EXPECT_EQ(reread.mFiles["kept.prop"].mSize, 0u);
    // The writer's archive serves the new file at once.
    EXPECT_EQ(ReadAll(mArchive.OpenFile("b.prop", FileInterface::kModeRead)), "bravo!");

    // A second round carries the stored bytes over; links planted under the temporaries' names
    // are passed over, never written through.
    const fs::path victim = mHomeDir.parent_path() / (mHomeDir.filename().string() + "_victim");
    fs::create_symlink(victim, mHomeDir / "pack.qvarch.temp");
    fs::create_symlink(victim.string() + "2", mHomeDir / "qvarchive.temp");
    ScratchFolder::Write(mHomeDir / "c.prop", "charlie");
    // With the queue emptied, c.prop is the only new file, so a.prop and b.prop can come only from
    // the old archive's data.
    mArchive.mQueue.clear();
    mArchive.QueueFile(mHome->GetPath() + "c.prop", 0);
    ASSERT_TRUE(mArchive.AddQueuedFiles());
    QVArchive again;
    ASSERT_TRUE(again.Open(mArchivePath));
    EXPECT_EQ(ReadAll(again.OpenFile("a.prop", FileInterface::kModeRead)), "alpha");
    EXPECT_EQ(ReadAll(again.OpenFile("b.prop", FileInterface::kModeRead)), "bravo!");
    EXPECT_EQ(ReadAll(again.OpenFile("c.prop", FileInterface::kModeRead)), "charlie");
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(victim.string() + "2"));
}

// The writer reads its sources, and makes, replaces and removes its files, through descriptors of
// their folders opened beneath the home directory: a source that is a link out (written either
// way, or through a folder link) is left out and named, an archive folder that leads out is not
// written, and one swapped for a link out while the archive is written leads nowhere.
TEST_F(QVArchiveWriterTest, ReadsAndWritesNothingOutsideTheFoldersItWasGiven) {
    const fs::path outside = mScratch.Path() / "outside";
    ScratchFolder::Write(outside / "secret.prop", "secret");
    fs::create_symlink("../outside/secret.prop", mHomeDir / "rel.prop");
    fs::create_symlink(outside / "secret.prop", mHomeDir / "abs.prop");
    fs::create_directory_symlink(outside, mHomeDir / "Far");
    const auto outsideHolds = [&] {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(outside))
            names.push_back(entry.path().filename().string());
        return names;
    };

    // The path is set directly, without Open, to aim the writer at a folder that is a link out of
    // the home tree.
    mArchive.mPath = mHome->GetPath() + "Far\\pack.qvarch";
    mArchive.QueueFile(mHome->GetPath() + "a.prop", 0);
    EXPECT_FALSE(mArchive.AddQueuedFiles());
    EXPECT_EQ(outsideHolds(), std::vector<std::string>{"secret.prop"});
    EXPECT_EQ(ChannelLines(mConsole, "FileSystem").back(),
              "AddQueuedFiles: Unable to write \"" + mArchive.mPath + "\"");

    LogCapture log;
    mArchive.mPath = mHome->GetPath() + "Sub\\pack.qvarch";
    // a.prop is still queued from the refused round; it is the one file that ends up in the
    // archive below.
    for (const char *name : {"rel.prop", "abs.prop", "Far\\secret.prop"})
        mArchive.QueueFile(mHome->GetPath() + name, 0);
    // By the time this runs the writer has its folders open. The archive must follow the renamed
    // folder to Sub-old, not the link that takes over its name.
    sSwap = [&] {
        fs::rename(mHomeDir / "Sub", mHomeDir / "Sub-old");
        fs::create_directory_symlink(outside, mHomeDir / "Sub");
    };
    // The archive's own path leads out once the archive is in place: it is not served from there.
    EXPECT_FALSE(mArchive.AddQueuedFiles(&QVArchiveWriterTest::SwapOnFirstProgress));
    // The hook captures locals of this test by reference and must not outlive them.
    sSwap = nullptr;
    EXPECT_EQ(outsideHolds(), std::vector<std::string>{"secret.prop"});
    EXPECT_FALSE(fs::exists(mHomeDir / "qvarchive.temp"));
    EXPECT_FALSE(fs::exists(mHomeDir / "Sub-old/pack.qvarch.temp"));
    QVArchive packed;
    ASSERT_TRUE(packed.Open(mHome->GetPath() + "Sub-old\\pack.qvarch"));
    EXPECT_EQ(packed.mFiles.size(), 1u);
    EXPECT_EQ(ReadAll(packed.OpenFile("a.prop", FileInterface::kModeRead)), "alpha");
    const std::vector<std::string> lines = log.Lines();
    // One line for each of the three linked sources: the relative link, the absolute one, and the
    // file behind the linked folder.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                                return line.find("leads out of its folder by a link; left out of the archive") !=
                                       std::string::npos;
                            }),
              3);
}

TEST_F(QVArchiveWriterTest, ArchiveIsNotReplacedWhenItsOldDataCannotBeCarriedOver) {
    mArchive.Open(mArchivePath);
    mArchive.QueueFile(mHome->GetPath() + "a.prop", 0);
    ASSERT_TRUE(mArchive.AddQueuedFiles());
    // The archive shrinks on disk behind the reader's back: its data can no longer be copied.
    const std::string shrunk = ScratchFolder::Read(mHomeDir / "pack.qvarch").substr(0, 20);
    ScratchFolder::Write(mHomeDir / "pack.qvarch", shrunk);
    mArchive.QueueFile(mHome->GetPath() + "Sub\\B.Prop", 0);
    EXPECT_FALSE(mArchive.AddQueuedFiles());
    // On failure the old file stays byte for byte as it was, the temporaries are gone, and the new
    // name is not served from memory either.
    EXPECT_EQ(ScratchFolder::Read(mHomeDir / "pack.qvarch"), shrunk);
    EXPECT_FALSE(fs::exists(mHomeDir / "qvarchive.temp"));
    EXPECT_FALSE(fs::exists(mHomeDir / "pack.qvarch.temp"));
    EXPECT_EQ(mArchive.FindFileDirectory("b.prop"), nullptr);
    EXPECT_EQ(ChannelLines(mConsole, "FileSystem").back(),
              "AddQueuedFiles: Unable to write \"" + mArchivePath + "\"");
}

} // namespace
