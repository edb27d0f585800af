/*
 * Tries writes of many kinds against WriteBoundary's Landlock restriction, which a process cannot
 * lift again once it is in force. The tests that restrict therefore have two roles, told apart by
 * RestrictedCopy::Folder(). Where it answers null, the test makes a BoundaryFolder, hands its path
 * to RestrictedCopy::Run and, in most cases, then looks at the disk itself. Where it answers a
 * path, the test restricts its own process and compares the error number of each attempted write
 * with the one expected.
 */
#include "platform/Landlock/WriteBoundary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/RestrictedCopy.h"

namespace fs = std::filesystem;

namespace {

// The folder of a test: "inside" (allowed), "files" (allowed for files only), "outside" (never),
// each with a file "kept" and the folders "sub" and "empty", and "written.txt", a file allowed by
// itself.
class BoundaryFolder {
public:
    // The process id keeps test programs running at the same time apart. Ids are reused, so
    // whatever an earlier process left under the same name is cleared first.
    BoundaryFolder() : mPath(fs::temp_directory_path() / ("write_boundary_" + std::to_string(getpid()))) {
        fs::remove_all(mPath);
        for (const char *folder : {"inside", "files", "outside"}) {
            fs::create_directories(mPath / folder / "sub");
            fs::create_directories(mPath / folder / "empty");
            std::ofstream(mPath / folder / "kept") << "kept";
        }
        std::ofstream(mPath / "written.txt") << "before";
    }
    ~BoundaryFolder() {
        // The overload taking an error code reports a failed removal there instead of throwing,
        // which in a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    const fs::path &Path() const { return mPath; }

    // What a folder holds, by name.
    static std::set<std::string> Names(const fs::path &folder) {
        // Paths are relative to the folder and include nested ones, so "sub/new" would show as
        // well as "new". Contents are not compared.
        std::set<std::string> names;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }

private:
    fs::path mPath;
};

// The three places a test may write to. "outside" and the top folder itself are deliberately not
// listed, so neither gains any right.
std::vector<WriteBoundary::Allowed> AllowedIn(const std::string &folder) {
    return {{folder + "/inside", WriteBoundary::Rights::kEverything},
            {folder + "/files", WriteBoundary::Rights::kFiles},
            {folder + "/written.txt", WriteBoundary::Rights::kEverything}};
}

// Restricts the calling process for the rest of its life. The checks here do not stop the test;
// the answer lets the caller decide when to stop, which matters when a thread still has to be
// joined.
bool Restricted(const std::string &folder) {
    const WriteBoundary::Result result = WriteBoundary::Restrict(AllowedIn(folder));
    EXPECT_EQ(result.outcome, WriteBoundary::Outcome::kRestricted) << "error " << result.error;
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_TRUE(WriteBoundary::InForce());
    return result.outcome == WriteBoundary::Outcome::kRestricted;
}

// A write, as its error number (0: it succeeded).
int Errno(int result) {
    // The system call is made while the argument is evaluated, so errno is read straight after it.
    // Nothing may come between the two.
    return result < 0 ? errno : 0;
}
// With the default flags an existing file gives EEXIST, so 0 means that a new file was made. Other
// flags open an existing file for writing or reading. The error is saved before close, which may
// change errno.
int Creating(const std::string &path, int flags = O_WRONLY | O_CREAT | O_EXCL) {
    const int file = open(path.c_str(), flags | O_CLOEXEC, 0644);
    const int error = file < 0 ? errno : 0;
    if (file >= 0)
        close(file);
    return error;
}
int Temporary(const std::string &prefix) {
    // mkostemp replaces the X's in place, so it needs a writable string of its own. The file it
    // makes is left for the folder's removal.
    std::string name = prefix + ".XXXXXX";
    const int file = mkostemp(name.data(), O_CLOEXEC);
    const int error = file < 0 ? errno : 0;
    if (file >= 0)
        close(file);
    return error;
}

} // namespace

TEST(WriteBoundary, TheKernelSaysWhetherItOffersLandlock) {
    // Starts at a value that is no error number, so the check for 0 below also proves that
    // AbiVersion wrote to it.
    int error = -1;
    const int abi = WriteBoundary::AbiVersion(&error);
    if (abi == 0)
        EXPECT_TRUE(error == ENOSYS || error == EOPNOTSUPP) << error;
    else
        EXPECT_EQ(error, 0);
    EXPECT_FALSE(WriteBoundary::InForce()) << "the test program itself is never restricted";
}

// Every kind of write beneath a place that is not allowed is refused with EACCES, and nothing is made
// there; beneath an allowed one each succeeds, and beneath a place allowed for files, only files.
TEST(WriteBoundary, EveryWriteOutsideTheAllowedPlacesIsRefused) {
    if (WriteBoundary::AbiVersion() == 0)
        GTEST_SKIP() << "the kernel offers no Landlock";
    const char *copy = RestrictedCopy::Folder();
    if (!copy) {
        const BoundaryFolder folder;
        // Taken before the copy runs and compared afterwards: a file made, removed or renamed in
        // "outside" would change the set. Truncation would not, so the text of "kept" is checked
        // separately.
        const std::set<std::string> before = BoundaryFolder::Names(folder.Path() / "outside");
        RestrictedCopy::Run(folder.Path().string());
        EXPECT_EQ(BoundaryFolder::Names(folder.Path() / "outside"), before);
        std::ifstream kept(folder.Path() / "outside" / "kept");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
        return;
    }
    const std::string top = copy;
    ASSERT_TRUE(Restricted(top));
    struct Case {
        const char *what;
        std::function<int(const std::string &folder)> write; // the folder: top/inside or top/outside
        // Despite its name this is the expected answer in "files"; "outside" is always expected to
        // refuse and "inside" to succeed.
        int outsideFiles;                                     // the answer beneath "files"
    };
    const int refused = EACCES;
    // The order matters, as the cases share one folder's files. Those that open, truncate or
    // rename "kept" need it to exist, so its unlink comes last.
    const Case cases[] = {
        {"open(O_CREAT)", [](const std::string &f) { return Creating(f + "/new"); }, 0},
        {"open(O_CREAT) in a sub-folder", [](const std::string &f) { return Creating(f + "/sub/new"); }, 0},
        {"mkostemp", [](const std::string &f) { return Temporary(f + "/prefs.prop"); }, 0},
        {"open an existing file to write", [](const std::string &f) { return Creating(f + "/kept", O_WRONLY | O_APPEND); }, 0},
        {"open(O_TRUNC)", [](const std::string &f) { return Creating(f + "/sub/../kept", O_WRONLY | O_TRUNC); }, 0},
        {"truncate", [](const std::string &f) { return Errno(truncate((f + "/kept").c_str(), 0)); }, 0},
        {"rename within",
         [](const std::string &f) {
             // Moves the file back so that the unlink case still finds "kept". A refused first
             // rename is answered at once, without trying the second.
             const int error = Errno(rename((f + "/kept").c_str(), (f + "/moved").c_str()));
             return error ? error : Errno(rename((f + "/moved").c_str(), (f + "/kept").c_str()));
         },
         0},
        {"mkdir", [](const std::string &f) { return Errno(mkdir((f + "/made").c_str(), 0755)); }, refused},
        {"rmdir", [](const std::string &f) { return Errno(rmdir((f + "/empty").c_str())); }, refused},
        {"symlink", [](const std::string &f) { return Errno(symlink("/etc/passwd", (f + "/link").c_str())); }, refused},
        {"mkfifo", [](const std::string &f) { return Errno(mkfifo((f + "/fifo").c_str(), 0644)); }, refused},
        {"unlink", [](const std::string &f) { return Errno(unlink((f + "/kept").c_str())); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.write(top + "/outside"), refused);
        EXPECT_EQ(c.write(top + "/files"), c.outsideFiles);
        EXPECT_EQ(c.write(top + "/inside"), 0);
    }
    // Into an outside folder from an allowed one, and out of it.
    std::ofstream(top + "/inside/leaving") << "x";
    // Because this rename is refused, "leaving" stays in "inside" and is there as the source of
    // the link attempted below.
    EXPECT_EQ(Errno(rename((top + "/inside/leaving").c_str(), (top + "/outside/leaving").c_str())), refused);
    EXPECT_EQ(Errno(rename((top + "/outside/kept").c_str(), (top + "/inside/taken").c_str())), refused);
    EXPECT_EQ(Errno(link((top + "/inside/leaving").c_str(), (top + "/outside/linked").c_str())), refused);
    // A file allowed by itself is written, its folder not.
    EXPECT_EQ(Creating(top + "/written.txt", O_WRONLY | O_TRUNC), 0);
    EXPECT_EQ(Creating(top + "/beside.txt"), refused);
    // Reads are not the boundary's.
    EXPECT_EQ(Creating(top + "/outside/kept", O_RDONLY), 0);
}

// A thread that was running before the restriction is bound by it too.
TEST(WriteBoundary, AThreadStartedBeforeTheRestrictionIsBound) {
    // Ordinarily a Landlock restriction binds the calling thread and those it starts later, so
    // this test needs a newer kernel interface than the others.
    if (WriteBoundary::AbiVersion() < 8)
        GTEST_SKIP() << "the kernel cannot bind every thread at once (Landlock version "
                     << WriteBoundary::AbiVersion() << ")";
    const char *copy = RestrictedCopy::Folder();
    if (!copy) {
        const BoundaryFolder folder;
        RestrictedCopy::Run(folder.Path().string());
        EXPECT_FALSE(fs::exists(folder.Path() / "outside" / "from-thread"));
        return;
    }
    const std::string top = copy;
    std::mutex mutex;
    std::condition_variable changed;
    bool restricted = false;
    // Neither success nor an error number, so a thread that never tried its write cannot pass for
    // one that was refused.
    int answer = -1;
    std::thread early([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before waiting and after each wake-up, so it does not matter
        // whether the flag is set before the thread gets here.
        changed.wait(lock, [&] { return restricted; });
        answer = Creating(top + "/outside/from-thread");
    });
    // Kept rather than asserted here: returning now would destroy a thread not yet joined, which
    // ends the program, so the assertion waits until after the join.
    const bool done = Restricted(top);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set even if the restriction failed, since otherwise the thread would wait for ever and
        // the join would hang.
        restricted = true;
    }
    changed.notify_all();
    // The join also makes the thread's write to the answer visible here, so it is read without the
    // lock.
    early.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(answer, EACCES);
}

// A place that cannot be opened is skipped, and the rest still restricted.
TEST(WriteBoundary, AMissingPlaceIsSkipped) {
    if (WriteBoundary::AbiVersion() == 0)
        GTEST_SKIP() << "the kernel offers no Landlock";
    const char *copy = RestrictedCopy::Folder();
    if (!copy) {
        const BoundaryFolder folder;
        RestrictedCopy::Run(folder.Path().string());
        return;
    }
    const std::string top = copy;
    // The one usable place comes last, so giving up at the first bad place would leave "inside"
    // without its right and fail the write below.
    const WriteBoundary::Result result = WriteBoundary::Restrict(
        {{top + "/missing", WriteBoundary::Rights::kEverything}, {"relative", WriteBoundary::Rights::kEverything},
         {top + "/inside", WriteBoundary::Rights::kEverything}});
    ASSERT_EQ(result.outcome, WriteBoundary::Outcome::kRestricted);
    // Skipped places are reported as they were passed in, and in that order.
    EXPECT_EQ(result.skipped, (std::vector<std::string>{top + "/missing", "relative"}));
    EXPECT_EQ(Creating(top + "/inside/new"), 0);
    EXPECT_EQ(Creating(top + "/outside/new"), EACCES);
}
