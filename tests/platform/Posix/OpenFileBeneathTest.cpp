#include "platform/Posix/OpenFileBeneath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ScratchFolder.h"

namespace {

// Each kind of leaf in a folder "game" beside a file "outside": what opens (and reads as the file
// beside it), and the errno of each refusal the callers tell apart. A descriptor that opens is a
// blocking one, closed on exec, whatever it was opened with to pass a FIFO by.
TEST(OpenFileBeneath, OnlyARegularFileBeneathTheFolderOpensAndEachRefusalHasItsOwnErrno) {
    ScratchFolder scratch;
    ScratchFolder::Write("outside", "out");
    ScratchFolder::Write("game/file", "in");
    ASSERT_EQ(::mkdir("game/folder", 0700), 0);
    ASSERT_EQ(::mkfifo("game/fifo", 0600), 0);
    const struct {
        const char *leaf;
        const char *linkText; // the leaf is made a link with this text, or null
        int error;            // 0: it opens and reads "in"
    } cases[] = {
        {"file", nullptr, 0},
        {"beside", "file", 0},
        {"chain", "beside", 0},
        {"relative-out", "../outside", EXDEV},
        {"absolute-out", nullptr, EXDEV}, // made below: the outside file's absolute path
        {"dot-dot", "..", EXDEV},
        {"dangling", "missing", ENOENT},
        {"missing", nullptr, ENOENT},
        {"folder", nullptr, EISDIR},
        {"to-folder", "folder", EISDIR},
        {"fifo", nullptr, EINVAL},
        {"to-fifo", "fifo", EINVAL},
        {"loop", "loop", ELOOP},
    };
    ASSERT_EQ(::symlink((scratch.Path() / "outside").c_str(), "game/absolute-out"), 0);
    for (const auto &c : cases)
        if (c.linkText) {
            ASSERT_EQ(::symlink(c.linkText, ("game/" + std::string(c.leaf)).c_str()), 0) << c.leaf;
        }
    const int folder = ::open("game", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.leaf);
        errno = 0;
        const int fd = Posix::OpenFileBeneath(folder, c.leaf);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << errno;
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        char text[8] = {};
        EXPECT_EQ(::read(fd, text, sizeof text), 2);
        EXPECT_STREQ(text, "in");
        ::close(fd);
    }
    ::close(folder);
}

} // namespace
