#include "Shared/Elements/SparseCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace {

// A file of that size holding the pieces at their offsets, and holes (never written) elsewhere.
void MakeFile(const char *name, int64_t size, const std::vector<std::pair<int64_t, std::string>> &pieces) {
    const int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
    for (const auto &[offset, bytes] : pieces)
        ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
    close(descriptor);
}

std::string ReadAt(int descriptor, int64_t offset, size_t size) {
    std::string bytes(size, '?');
    const ssize_t got = pread(descriptor, bytes.data(), size, static_cast<off_t>(offset));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

struct Copied {
    SparseCopy::Result result;
    int64_t size;      // of the target
    int64_t allocated; // the target's bytes on disk
};

Copied CopyOf(const char *source, int64_t size, SparseCopy::GoOn goOn = nullptr, void *context = nullptr) {
    const int from = open(source, O_RDONLY | O_CLOEXEC);
    const int to = open("target", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const SparseCopy::Result result = SparseCopy::Copy(from, to, size, goOn, context);
    struct stat status {};
    fstat(to, &status);
    close(from);
    close(to);
    return {result, static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_blocks) * 512};
}

// Every kind of file keeps its bytes where the source has them, and a sparse one its holes: the
// target takes about what the source's data takes, however large the file says it is.
TEST(SparseCopy, CopiesTheBytesAndKeepsTheHoles) {
    ScratchFolder scratch;
    const int64_t gib = int64_t{1} << 30;
    const std::string dense(3 * SparseCopy::kChunkSize + 17, 'd');
    const struct Case {
        const char *what;
        int64_t size;
        std::vector<std::pair<int64_t, std::string>> pieces;
    } cases[] = {
        {"an empty file", 0, {}},
        {"a small dense file", 5, {{0, "hello"}}},
        {"a dense file of several chunks and a part", static_cast<int64_t>(dense.size()), {{0, dense}}},
        {"written zeros between data", 3 * 4096, {{0, "a"}, {4096, std::string(4096, '\0')}, {8192, "b"}}},
        {"4 GiB holding one byte at its end", 4 * gib, {{4 * gib - 1, "x"}}},
        {"data at the start, the middle and the end of 5 GiB",
         5 * gib,
         {{0, "start"}, {2 * gib + 12345, "middle"}, {5 * gib - 3, "end"}}},
    };
    for (const Case &c : cases) {
        MakeFile("source", c.size, c.pieces);
        const Copied copied = CopyOf("source", c.size);
        EXPECT_EQ(copied.result, SparseCopy::Result::kCopied) << c.what;
        EXPECT_EQ(copied.size, c.size) << c.what;
        const int target = open("target", O_RDONLY | O_CLOEXEC);
        for (const auto &[offset, bytes] : c.pieces)
            EXPECT_EQ(ReadAt(target, offset, bytes.size()), bytes) << c.what << " at " << offset;
        if (c.size > 0 && c.size < 16) {
            EXPECT_EQ(ReadAt(target, 0, static_cast<size_t>(c.size)), c.pieces[0].second) << c.what;
        }
        close(target);
        // A hole costs nothing: the copy holds the data and at most a few blocks a piece more.
        int64_t data = 0;
        for (const auto &piece : c.pieces)
            data += static_cast<int64_t>(piece.second.size());
        EXPECT_LE(copied.allocated, data + static_cast<int64_t>(c.pieces.size()) * 2 * 65536) << c.what;
        unlink("source");
        unlink("target");
    }
}

// A source shorter than the size it was measured at fails the copy; the caller's look between two
// chunks stops it, and it is asked before every chunk.
TEST(SparseCopy, FailsOnAShortSourceAndStopsWhenTheCallerSays) {
    ScratchFolder scratch;
    MakeFile("source", 10, {{0, "0123456789"}});
    EXPECT_EQ(CopyOf("source", 20).result, SparseCopy::Result::kFailed);
    EXPECT_EQ(SparseCopy::Copy(-1, -1, 1), SparseCopy::Result::kFailed);

    const int64_t size = 4 * static_cast<int64_t>(SparseCopy::kChunkSize);
    MakeFile("source", size, {{0, std::string(static_cast<size_t>(size), 'z')}});
    struct Budget {
        int asked = 0;
        int allowed;
    };
    const auto goOn = [](void *context) {
        auto *budget = static_cast<Budget *>(context);
        return ++budget->asked <= budget->allowed;
    };
    for (int allowed : {0, 2, 4}) {
        Budget budget{0, allowed};
        const Copied copied = CopyOf("source", size, goOn, &budget);
        EXPECT_EQ(copied.result, allowed == 4 ? SparseCopy::Result::kCopied : SparseCopy::Result::kStopped)
            << allowed;
        EXPECT_EQ(budget.asked, allowed == 4 ? 4 : allowed + 1) << allowed;
    }
}

} // namespace
