/*
 * Checks the disk file class against a scratch folder: opening by a name of any case, seeking,
 * reading, and writing that reaches the target at Close. Each test makes its ScratchFolder first,
 * because the files it writes and opens by relative path belong there. A file that Open gives must
 * be ended with Close, which ReadAll does itself.
 */
#include "resource/FileWin32.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/resource/FileSysFixtures.h"

using namespace fsfix;
namespace fs = std::filesystem;

namespace {

size_t EntryCount(const fs::path &folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileWin32Test, ReadsAnExistingFileWhateverTheCaseOfItsName) {
    ScratchFolder scratch;
    ScratchFolder::Write("Data/Text.txt", "0123456789");
    FileWin32 *file = FileWin32::Open("data\\TEXT.TXT", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetName(), "data\\TEXT.TXT");
    ASSERT_TRUE(file->Seek(-3, FileInterface::kSeekEnd));
    EXPECT_EQ(file->Tell(), 7);
    ASSERT_TRUE(file->Seek(2, FileInterface::kSeekBegin));
    ASSERT_TRUE(file->Seek(1, FileInterface::kSeekCurrent));
    EXPECT_FALSE(file->Seek(-1, FileInterface::kSeekBegin));
    EXPECT_EQ(file->Write("x", 1), 0);
    // The position is 2 + 1 = 3 after the two seeks; the refused seek and the refused write must
    // not move it, so what is left to read is the seven characters from '3'.
    EXPECT_EQ(ReadAll(file), "3456789");

    EXPECT_EQ(FileWin32::Open("data\\missing.txt", FileInterface::kModeRead), nullptr);
    // The file exists, so null here comes from the mode: 3 and 0 are not accepted.
    EXPECT_EQ(FileWin32::Open("data\\text.txt", 3), nullptr);
    EXPECT_EQ(FileWin32::Open("data\\text.txt", 0), nullptr);
}

TEST(FileWin32Test, WritingReplacesTheTargetOnlyWhenClosed) {
    ScratchFolder scratch;
    ScratchFolder::Write("Data/Prefs.prop", "old contents");
    ASSERT_EQ(chmod("Data/Prefs.prop", 0640), 0);

    FileWin32 *file = FileWin32::Open("data\\prefs.PROP", 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("new", 3), 3);
    EXPECT_EQ(file->Tell(), 3);
    // Until the file is closed the old contents stay whole.
    EXPECT_EQ(ScratchFolder::Read("Data/Prefs.prop"), "old contents");
    file->Close();

    // The file of another case was replaced, not joined by a second one, and kept its permissions.
    EXPECT_EQ(ScratchFolder::Read("Data/Prefs.prop"), "new");
    // One entry means that neither a temporary nor a second spelling of the name is left.
    EXPECT_EQ(EntryCount("Data"), 1u);
    struct stat info;
    ASSERT_EQ(stat("Data/Prefs.prop", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Mode 4 writes too, and a new file is created.
    file = FileWin32::Open("Data\\new.txt", 4);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("abc", 3), 3);
    ASSERT_TRUE(file->Seek(1, FileInterface::kSeekBegin));
    EXPECT_EQ(file->Write("X", 1), 1);
    file->Close();
    EXPECT_EQ(ScratchFolder::Read("Data/new.txt"), "aXc");
    EXPECT_EQ(EntryCount("Data"), 2u);

    EXPECT_EQ(FileWin32::Open("nofolder\\new.txt", 1), nullptr);
    EXPECT_EQ(FileWin32::Open("Data", 1), nullptr);
}

} // namespace
