/*
 * Checks the Windows file calls on a POSIX file system: opening by disposition and access,
 * reading, writing and seeking, and creating, copying and deleting by name. Each test works in a
 * scratch folder of its own with relative paths, which may use backslashes and the wrong case.
 * Failures are seen through the return values, and the folder's contents are then inspected
 * directly to show that a refused call changed nothing. The tests also tie the calls to
 * PathCaseResolver, whose look-ups during a load must follow each change, and to the chunk
 * observer of CopyFile.
 */
#include "Shared/WindowsCompat/FileHandles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Shared/Elements/PathCaseResolver.h"
#include "tests/support/ScratchFolder.h"

using namespace Windows;
namespace fs = std::filesystem;

namespace {

// Fixes the share mode, security, flags and template to zero or null, so that the tests vary only
// path, access and disposition.
HANDLE Open(const char *path, DWORD access, DWORD disposition) {
    return CreateFile(path, access, 0, nullptr, disposition, 0, nullptr);
}

// The observer is a plain function without state of its own, so the sizes go to a global. A test
// must clear it before each copy it measures.
std::vector<DWORD> gChunks;
void RecordChunk(DWORD size) {
    gChunks.push_back(size);
}

} // namespace

TEST(FileHandles, CreateFileDispositionsAndAccess) {
    ScratchFolder scratch;
    ScratchFolder::Write("exists.txt", "0123456789");
    struct Case {
        const char *path;
        DWORD access;
        DWORD disposition;
        bool opens;
    };
    // The rows share one folder and run in order. Refused are a new file over an existing one,
    // opening or truncating a missing one, an access of 0 and the disposition 6. None of the rows
    // that open exists.txt may empty it, which the read after the loop confirms.
    const Case cases[] = {
        {"exists.txt", GENERIC_READ, CREATE_NEW, false},
        {"missing.txt", GENERIC_READ, OPEN_EXISTING, false},
        {"missing.txt", GENERIC_WRITE, TRUNCATE_EXISTING, false},
        {"exists.txt", 0, OPEN_EXISTING, false},
        {"exists.txt", GENERIC_READ, 6, false},
        {"exists.txt", GENERIC_READ, OPEN_EXISTING, true},
        {"exists.txt", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true},
        {"made.txt", GENERIC_WRITE, OPEN_ALWAYS, true},
        {"new.txt", GENERIC_WRITE, CREATE_NEW, true},
    };
    for (const Case &c : cases) {
        HANDLE file = Open(c.path, c.access, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.path << " " << c.disposition;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(CloseHandle(file), TRUE);
        }
    }
    // A template handle is refused, even though the same call without one succeeds above.
    EXPECT_EQ(
        CreateFile("exists.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, reinterpret_cast<HANDLE>(8)),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(ScratchFolder::Read("exists.txt"), "0123456789");
    EXPECT_EQ(fs::status("new.txt").permissions() & fs::perms::others_write, fs::perms::none);

    // CREATE_ALWAYS empties a file that exists: the ten digits are gone before anything is
    // written.
    HANDLE truncated = Open("exists.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(truncated, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(truncated, nullptr), 0u);
    CloseHandle(truncated);
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), FALSE);
}

TEST(FileHandles, ReadWriteSeekAndSize) {
    ScratchFolder scratch;
    HANDLE file = Open("f.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_EQ(WriteFile(file, "hello world", 11, &done, nullptr), TRUE);
    EXPECT_EQ(done, 11u);
    // A non-null last argument, the overlapped structure, is refused here and in ReadFile below.
    EXPECT_EQ(WriteFile(file, "x", 1, &done, reinterpret_cast<LPVOID>(1)), FALSE);

    LONG high = 0;
    EXPECT_EQ(SetFilePointer(file, 6, &high, FILE_BEGIN), 6u);
    // The high part of 1 asks for an offset of 4 GiB plus 2, which is refused without changing the
    // caller's variable.
    high = 1;
    EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    // 20 bytes back from position 6 would be -14, before the start of the file.
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 6u); // none of those moved it

    // Starts at 7 so that the 0 below proves the call wrote the high part.
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(file, &sizeHigh), 11u);
    EXPECT_EQ(sizeHigh, 0u);
    char buffer[16] = {};
    // From position 6 only 5 of the 11 bytes remain, so a short read still succeeds. The zeroed
    // buffer supplies the end of the string. The next read, at the end of the file, succeeds too
    // and reports 0 bytes.
    ASSERT_EQ(ReadFile(file, buffer, sizeof(buffer), &done, nullptr), TRUE);
    EXPECT_EQ(done, 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(ReadFile(file, buffer, sizeof(buffer), &done, nullptr), TRUE);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(ReadFile(file, buffer, 1, &done, reinterpret_cast<LPVOID>(1)), FALSE);
    // Seeking from the end counts back from the size: 11 - 5 is 6.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    CloseHandle(file);
    EXPECT_EQ(ReadFile(INVALID_HANDLE_VALUE, buffer, 1, &done, nullptr), FALSE);
}

TEST(FileHandles, PathsInTheWrongCaseFindTheFileOnDisk) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/sub/file.txt", "contents");
    HANDLE file = Open("DATA\\Sub\\File.TXT", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD done = 0;
    ReadFile(file, buffer, sizeof(buffer), &done, nullptr);
    EXPECT_STREQ(buffer, "contents");
    CloseHandle(file);

    // Writing through another spelling rewrites the same file; a new file lands in the existing folder.
    file = Open("Data\\SUB\\FILE.txt", GENERIC_WRITE, CREATE_ALWAYS);
    WriteFile(file, "new", 3, &done, nullptr);
    CloseHandle(file);
    // Folders take the spelling found on disk, while the new file keeps the name it was given: the
    // result is data/sub/Other.txt, and no DATA folder appears beside data.
    CloseHandle(Open("DATA\\sub\\Other.txt", GENERIC_WRITE, CREATE_NEW));
    EXPECT_EQ(ScratchFolder::Read("data/sub/file.txt"), "new");
    EXPECT_TRUE(fs::exists("data/sub/Other.txt"));
    EXPECT_FALSE(fs::exists("DATA"));
    // A name that differs only in case counts as existing, so CREATE_NEW refuses it.
    EXPECT_EQ(Open("data\\sub\\FILE.TXT", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);

    EXPECT_EQ(DeleteFile("DATA\\SUB\\other.TXT"), TRUE);
    EXPECT_FALSE(fs::exists("data/sub/Other.txt"));
    EXPECT_EQ(DeleteFile("data\\sub\\Other.txt"), FALSE);
}

// What these calls make, copy or remove during a load is seen at once by the load's name look-ups.
TEST(FileHandles, ALoadSeesTheNamesTheseCallsChange) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/keep.txt", "k");
    const int data = open("data", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(data, 0);
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    PathCaseResolver::LoadScope load;
    struct Case {
        const char *asked, *before, *after;
        BOOL (*change)();
    };
    // The rows depend on their order, since the third deletes what the first made. A name that is
    // not found comes back as it was asked, so a delete returns the look-up to the asked spelling.
    // In the last row only the folder is corrected, because x does not exist in it.
    const Case cases[] = {
        {"MADE.TXT", "MADE.TXT", "made.txt",
         [] { return CloseHandle(Open("data\\made.txt", GENERIC_WRITE, CREATE_NEW)); }},
        {"COPY.TXT", "COPY.TXT", "Copy.txt", [] { return CopyFile("data\\keep.txt", "data\\Copy.txt", TRUE); }},
        {"MADE.TXT", "made.txt", "MADE.TXT", [] { return DeleteFile("data\\made.txt"); }},
        {"FOLDER/x", "FOLDER/x", "Folder/x", [] { return CreateDirectory("data\\Folder", nullptr); }},
    };
    for (const Case &c : cases) {
        // The look-up before the change matters: it gives the load a chance to remember the old
        // answer, which the change must then replace.
        EXPECT_EQ(resolver.ResolveBeneath(data, c.asked), c.before) << c.asked;
        ASSERT_EQ(c.change(), TRUE) << c.asked;
        EXPECT_EQ(resolver.ResolveBeneath(data, c.asked), c.after) << c.asked;
    }
    close(data);
}

TEST(FileHandles, CreateDirectoryMakesOneFolder) {
    ScratchFolder scratch;
    EXPECT_EQ(CreateDirectory("top", nullptr), TRUE);
    EXPECT_EQ(CreateDirectory("TOP", nullptr), FALSE); // it exists, whatever the case
    EXPECT_EQ(CreateDirectory("Top\\inner", nullptr), TRUE);
    EXPECT_TRUE(fs::is_directory("top/inner"));
    // Only the last part of a path is created; a missing parent makes the call fail.
    EXPECT_EQ(CreateDirectory("missing\\inner", nullptr), FALSE);
    EXPECT_EQ(fs::status("top").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(FileHandles, CopyFileCopiesInChunksOf8196) {
    ScratchFolder scratch;
    // 20000 bytes make two full chunks of 8196 and a rest of 3608. The bytes repeat every 256, and
    // 8196 is 4 more than a multiple of 256, so a chunk that was repeated or misplaced would not
    // match.
    std::string data(20000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    ScratchFolder::Write("source.bin", data);
    SetCopyFileChunkObserver(&RecordChunk);
    gChunks.clear();
    ASSERT_EQ(CopyFile("source.bin", "target.bin", FALSE), TRUE);
    EXPECT_EQ(gChunks, (std::vector<DWORD>{8196, 8196, 3608}));
    EXPECT_EQ(ScratchFolder::Read("target.bin"), data);

    ScratchFolder::Write("empty.bin", "");
    gChunks.clear();
    // An empty source gives the observer no chunk, yet the target must still be created.
    ASSERT_EQ(CopyFile("empty.bin", "empty copy.bin", TRUE), TRUE);
    EXPECT_TRUE(gChunks.empty());
    EXPECT_TRUE(fs::exists("empty copy.bin"));
    EXPECT_EQ(fs::file_size("empty copy.bin"), 0u);
    SetCopyFileChunkObserver(nullptr);
}

TEST(FileHandles, CopyFileNeverLosesTheTarget) {
    ScratchFolder scratch;
    ScratchFolder::Write("target.txt", "precious");
    ScratchFolder::Write("source.txt", "fresh");
    // A source that cannot be read leaves the target as it was.
    EXPECT_EQ(CopyFile("missing.txt", "target.txt", FALSE), FALSE);
    EXPECT_EQ(CopyFile("missing.txt", "target.txt", TRUE), FALSE);
    // TRUE as the last argument forbids replacing a target that exists, even when the source is
    // readable.
    EXPECT_EQ(CopyFile("source.txt", "target.txt", TRUE), FALSE);
    EXPECT_EQ(ScratchFolder::Read("target.txt"), "precious");
    // Copying a file onto itself keeps its contents.
    EXPECT_EQ(CopyFile("target.txt", "TARGET.TXT", FALSE), TRUE);
    EXPECT_EQ(ScratchFolder::Read("target.txt"), "precious");
    EXPECT_EQ(CopyFile("Source.TXT", "target.txt", FALSE), TRUE);
    EXPECT_EQ(ScratchFolder::Read("target.txt"), "fresh");
    // A target folder that does not exist fails without leaving anything behind.
    EXPECT_EQ(CopyFile("source.txt", "nowhere\\target.txt", FALSE), FALSE);
    // Just source.txt and target.txt may remain, so a partial or temporary file from the failed
    // copies would raise the count.
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("."))
        ++entries;
    EXPECT_EQ(entries, 2u); // no temporary file is left
}
