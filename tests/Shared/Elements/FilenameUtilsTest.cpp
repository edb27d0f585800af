/*
 * Exercises the path helpers on real scratch folders and small caller buffers: separator
 * conversion, Windows-style full paths, appended separators, name parts, folder creation and the
 * per-user folders. Conversions that return a pointer share one growing buffer per thread, so a
 * result has to be compared before the next conversion replaces it. Tests that touch files use a
 * ScratchFolder as working folder, which is why their relative paths resolve. The user folder
 * tests steer the code through environment variables and the bundle's resource folder, both
 * process-wide, so each holds guard objects before it changes them.
 */
#include "Shared/Elements/FilenameUtils.h"

#include <gtest/gtest.h>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/ResourceFolderGuard.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "platform/Cocoa/Bundle.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

TEST(FilenameUtils, FixPathSeparatorsAndLocalizedPath) {
    EXPECT_STREQ(FixPathSeparators("Data\\Sub\\file.txt"), "Data/Sub/file.txt");
    EXPECT_STREQ(FixPathSeparators("already/posix"), "already/posix");
    EXPECT_STREQ(FixPathSeparators(""), "");
    EXPECT_STREQ(FixPathSeparatorsToWindows("a/b/c"), "a\\b\\c");
    // The buffer itself may be passed back in.
    const char *converted = FixPathSeparators("x\\y");
    EXPECT_STREQ(LocalizedPath(converted), "x/y");
    // Unlike FixPathSeparators, LocalizedPath leaves backslashes as they were given.
    EXPECT_STREQ(LocalizedPath("Data\\kept"), "Data\\kept");
}

// The size 0 can be seen only before a thread's first conversion, and earlier tests may already
// have converted paths on the runner's thread, so the checks run on a thread of their own.
TEST(FilenameUtils, PathBufferGrowsToLengthPlusElevenAndIsReused) {
    // A fresh thread has a fresh buffer.
    std::thread([] {
        EXPECT_EQ(PathBufferSize(), 0u);
        FixPathSeparators(std::string(40, 'a').c_str());
        // The buffer takes the length plus eleven: 40 + 11 = 51 here, and 60 + 11 = 71 further
        // down. A shorter text fits in what is there, so the size never shrinks between these
        // calls.
        EXPECT_EQ(PathBufferSize(), 51u);
        const char *first = FixPathSeparators("b\\c\\d");
        EXPECT_EQ(PathBufferSize(), 51u);
        EXPECT_STREQ(first, "b/c/d");
        FixPathSeparators(std::string(60, 'e').c_str());
        EXPECT_EQ(PathBufferSize(), 71u);
        FixPathSeparators("short");
        EXPECT_EQ(PathBufferSize(), 71u);
    }).join();
}

TEST(FilenameUtils, FullPathMakesRelativePathsAbsoluteWithBackslashes) {
    ScratchFolder scratch;
    // The working folder is put in front and then every slash is turned, so a scratch folder
    // /tmp/s would give \tmp\s\sub\file.txt.
    std::string expected = scratch.Path().string() + "/sub\\file.txt";
    for (char &c : expected)
        if (c == '/')
            c = '\\';
    char buffer[512];
    EXPECT_EQ(Windows::_fullpath(buffer, "sub\\file.txt", sizeof(buffer)), buffer);
    EXPECT_EQ(std::string(buffer), expected);
    // A path that starts with either separator already counts as absolute and is copied as it
    // stands, so its slashes are not turned.
    EXPECT_STREQ(Windows::_fullpath(buffer, "/abs/p", sizeof(buffer)), "/abs/p");
    EXPECT_STREQ(Windows::_fullpath(buffer, "\\abs\\p", sizeof(buffer)), "\\abs\\p");
    char small[5];
    // Five bytes hold four characters and the terminator. The cut text is still returned, while a
    // size of 0 leaves no room even for the terminator and gives null.
    EXPECT_STREQ(Windows::_fullpath(small, "/abcdefgh", sizeof(small)), "/abc");
    EXPECT_EQ(Windows::_fullpath(buffer, "x", 0), nullptr);
}

TEST(FilenameUtils, GetFullPathNameGivesWindowsPathAndNamePart) {
    struct Case {
        const char *path;
        const char *expected;
        const char *namePart;
    };
    // A path without a folder part gets ".\" in front, and "." and ".." only gain a closing
    // backslash, which leaves their name part empty. A path that already names a folder just has
    // its slashes turned.
    const Case cases[] = {
        {"name.txt", ".\\name.txt", "name.txt"},
        {".", ".\\", ""},
        {"..", "..\\", ""},
        {"dir/sub\\f.lua", "dir\\sub\\f.lua", "f.lua"},
    };
    for (const Case &c : cases) {
        char buffer[64];
        char *namePart = nullptr;
        // The returned length leaves out the terminator: "name.txt" has 8 characters and ".\" adds
        // 2, so 10.
        EXPECT_EQ(Windows::GetFullPathName(c.path, sizeof(buffer), buffer, &namePart), std::strlen(c.expected))
            << c.path;
        EXPECT_STREQ(buffer, c.expected);
        // Even an empty name part is a real pointer to an empty text; null is kept for the cut
        // result below.
        ASSERT_NE(namePart, nullptr);
        EXPECT_STREQ(namePart, c.namePart);
    }
    // Too small: the length is still the whole text, the copy is cut and no name part is given.
    char small[6];
    // Starts as non-null, so the null found afterwards shows that the call itself cleared it.
    char *namePart = small;
    // The whole text ".\abcdefgh" is 2 + 8 = 10 characters, while six bytes hold only five of them
    // and the terminator.
    EXPECT_EQ(Windows::GetFullPathName("abcdefgh", sizeof(small), small, &namePart), 10u);
    EXPECT_STREQ(small, ".\\abc");
    EXPECT_EQ(namePart, nullptr);
    EXPECT_EQ(Windows::GetFullPathName(nullptr, sizeof(small), small, &namePart), 0u);
}

TEST(FilenameUtils, SeparatorAppendsAndConversions) {
    char text[8] = "a/";
    AppendSlash(text, sizeof(text));
    EXPECT_STREQ(text, "a/");
    std::strcpy(text, "a");
    AppendSlash(text, sizeof(text));
    EXPECT_STREQ(text, "a/");
    // Each append looks for its own separator only, so a closing slash does not stop a backslash
    // from being added.
    AppendBackslash(text, sizeof(text));
    EXPECT_STREQ(text, "a/\\");
    AppendBackslash(text, sizeof(text));
    EXPECT_STREQ(text, "a/\\");
    std::strcpy(text, "1234567");
    AppendSlash(text, sizeof(text)); // full: left alone
    EXPECT_STREQ(text, "1234567");

    char *owned = strdup("dir");
    AppendBackslash(owned);
    AppendBackslash(owned);
    EXPECT_STREQ(owned, "dir\\");
    std::free(owned);

    // "abc", the backslash and the terminator take five of the six bytes. The second call finds
    // the backslash already there and adds nothing.
    char room[6] = "abc";
    EXPECT_STREQ(ExpandWithBackslash(room, sizeof(room)), "abc\\");
    EXPECT_STREQ(ExpandWithBackslash(room, sizeof(room)), "abc\\");
    // The three letters and the terminator fill all four bytes. Where AppendSlash leaves a full
    // buffer alone, this function throws and names the text it could not expand.
    char tight[4] = "abc";
    try {
        ExpandWithBackslash(tight, sizeof(tight));
        FAIL() << "expected a length error";
    } catch (const std::length_error &e) {
        EXPECT_STREQ(e.what(), "couldn't expand:abc");
    }

    char mixed[] = "a\\b/c";
    ToForwardSlashes(mixed);
    EXPECT_STREQ(mixed, "a/b/c");
    ToBackslashes(mixed);
    EXPECT_STREQ(mixed, "a\\b\\c");
    std::string engine = "x\\y\\z";
    FixPathSeparatorsIn(engine);
    EXPECT_EQ(engine, "x/y/z");
}

TEST(FilenameUtils, NameParts) {
    EXPECT_STREQ(GetNamePart("a/b\\c/d"), "c/d"); // the last '\' wins over a later '/'
    EXPECT_STREQ(GetNamePart("a/b/c"), "c");
    // Without a separator there is no name part, so callers must expect null; GetFileNamePart
    // below returns the whole text instead.
    EXPECT_EQ(GetNamePart("plain"), nullptr);
    EXPECT_STREQ(GetFileNamePart("a/b/c.txt"), "c.txt");
    EXPECT_STREQ(GetFileNamePart("c.txt"), "c.txt");
}

TEST(FilenameUtils, CreateDirectoryPathCreatesOnlyMissingFolders) {
    ScratchFolder scratch;
    ScratchFolder::Write("one/two/keep.txt", "kept");
    struct stat before;
    ASSERT_EQ(stat("one/two", &before), 0);
    CreateDirectoryPath("one\\two\\three\\four");
    EXPECT_TRUE(fs::is_directory("one/two/three/four"));
    struct stat after;
    ASSERT_EQ(stat("one/two", &after), 0);
    // The same inode shows that the existing folder was kept, not removed and made again.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(ScratchFolder::Read("one/two/keep.txt"), "kept");
    // Existing folders are found whatever the case; only the new one is made.
    CreateDirectoryPath("ONE/Two/five");
    EXPECT_TRUE(fs::is_directory("one/two/five"));
    // This check means something only on a case-sensitive file system, where "ONE" would be a
    // second folder beside "one".
    EXPECT_FALSE(fs::exists("ONE"));
    // A file in the way stops it quietly.
    CreateDirectoryPath("one/two/keep.txt/x");
    EXPECT_FALSE(fs::exists("one/two/keep.txt/x"));
}

TEST(FilenameUtils, ResourcePathEndsWithOneSlash) {
    const ResourceFolderGuard resources;
    // The folder is given with its closing slash, so a second one would show up in the result.
    Bundle::SetResourceFolder("/opt/game/Contents/Resources/");
    EXPECT_STREQ(GetResourcePath(), "/opt/game/Contents/Resources/");
}

TEST(FilenameUtils, UserFoldersAreTheEnginesOwnWithTheGamesTextAsOneSafeName) {
    const EnvironmentGuard environment{"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"};
    ScratchFolder scratch;
    // The game supplies both folder names as localized strings; the second tries to climb out with
    // "..".
    ScratchFolder::Write("Resources/Elements.strings",
                         "\"userDataPath\" = \"Quest Data\";\n\"userCachePath\" = \"../../Escape\";\n");
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder((scratch.Path() / "Resources").string());
    setenv("XDG_DATA_HOME", (scratch.Path() / "data").c_str(), 1);
    // With this variable unset the cache falls back to .cache under HOME, while the data folder
    // follows XDG_DATA_HOME, so both routes are covered.
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", scratch.Path().c_str(), 1);

    const std::string data = GetUserDataPath();
    EXPECT_EQ(data, (scratch.Path() / "data/Quorvane/Quest Data").string() + "/");
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(GetUserDataPath(), data);
    // The localized name cannot lead out of the engine's folder.
    const std::string cache = GetUserCachePath();
    EXPECT_EQ(cache, (scratch.Path() / ".cache/Quorvane/Escape").string() + "/");
    EXPECT_TRUE(fs::is_directory(cache));
}

// The name alone, through a fresh process each (the folders are worked out once a run).
TEST(FilenameUtils, AGamesFolderTextBecomesOneSafeComponent) {
    struct Case {
        const char *given;
        const char *folder;
    };
    // Unusable characters become underscores, a run of them gives just one, and those left at
    // either end are dropped: in the third row of texts the backslash and the colon each turn into
    // "_", and everything after "c" vanishes. A null folder means that nothing usable remains and
    // the result is empty.
    const Case cases[] = {
        {"applications", "applications"}, // one name inside the engine's folder, never the desktop's
        {"systemd/user", "systemd_user"}, {"../../.ssh", "ssh"},      {"..", nullptr},
        {"a\\b:c*?\"<>|\t", "a_b_c"},     {"   .hidden  ", "hidden"}, {"Caf\xc3\xa9 Noir", "Caf\xc3\xa9 Noir"},
        // Letters beyond ASCII stay, so these are two folders.
        {"\xc3\x89t\xc3\xa9 2", "\xc3\x89t\xc3\xa9 2"}, {"\xc3\x96t\xc3\xb6 2", "\xc3\x96t\xc3\xb6 2"},
        {"\xe6\x9d\xb1\xe4\xba\xac", "\xe6\x9d\xb1\xe4\xba\xac"}, {"a\xf0\x9f\x8e\xb2" "b", "a\xf0\x9f\x8e\xb2" "b"},
        // Bytes that are no UTF-8 letter: invalid, overlong, a surrogate, past U+10FFFF, cut short,
        // a C1 control character, the line separator.
        {"a\xff" "b", "a_b"},       {"a\xc0\xaf" "b", "a_b"},     {"a\xed\xa0\x80" "b", "a_b"}, {"a\xf4\x90\x80\x80" "b", "a_b"},
        {"ab\xc3", "ab"},        {"a\xc2\x85" "b", "a_b"},     {"a\xe2\x80\xa8" "b", "a_b"},
        // The form of a game that names no folder is never one a text becomes.
        {"Game@0123456789abcdef", "Game_0123456789abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(UserFolderName(c.given), c.folder ? std::string(c.folder) : std::string());
    }
    EXPECT_EQ(UserFolderName(std::string(200, 'x')), std::string(64, 'x'));
    // The 64-byte bound never cuts a character in half.
    EXPECT_EQ(UserFolderName(std::string(63, 'x') + "\xc3\xa9"), std::string(63, 'x'));
    // 62 + 2 bytes make exactly 64, so the two-byte letter stays. The three-byte sign in the next
    // check would reach 65 and is dropped whole, leaving 62.
    EXPECT_EQ(UserFolderName(std::string(62, 'x') + "\xc3\xa9"), std::string(62, 'x') + "\xc3\xa9");
    EXPECT_EQ(UserFolderName(std::string(62, 'x') + "\xe2\x82\xac"), std::string(62, 'x'));
}

TEST(FilenameUtils, NoUserHomeGivesDotAndIsTriedAgain) {
    const EnvironmentGuard environment{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"};
    unsetenv("XDG_DATA_HOME");
    // With this unset too, the key file lands in .config under the HOME set further down.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    ScratchFolder scratch;
    ScratchFolder::Write("Game/Contents/Resources/Elements.strings", "\"other\" = \"x\";\n");
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder((scratch.Path() / "Game/Contents/Resources").string());
    // The "." is not remembered: once HOME is set, the next call works out a real folder.
    EXPECT_STREQ(GetUserDataPath(), ".");
    setenv("HOME", scratch.Path().c_str(), 1);
    // A game that names no folder gets one of its own, named after the application, '@' and a
    // hash of its folder under a key made at random, kept for the owner alone.
    const std::string data = GetUserDataPath();
    const std::string prefix = (scratch.Path() / ".local/share/Quorvane/Game@").string();
    EXPECT_EQ(data.compare(0, prefix.size(), prefix), 0) << data;
    // The 17 characters after the prefix are the hash's 16 and the closing slash.
    EXPECT_EQ(data.size(), prefix.size() + 17) << data;
    EXPECT_TRUE(fs::is_directory(data));
    const fs::path key = scratch.Path() / ".config/Quorvane/folder.key";
    struct stat info;
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    // The mask strips the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 16);
    // Kept while the game stays; a data folder given since is another game's, with a folder of its own.
    EXPECT_EQ(GetUserDataPath(), data);
    ScratchFolder::Write("Sequel/Contents/Resources/Elements.strings", "\"other\" = \"x\";\n");
    // The name in front of '@' comes from the folder two levels above Resources, here "Sequel".
    // Changing the resource folder is enough to make the next call work out a new path.
    Bundle::SetResourceFolder((scratch.Path() / "Sequel/Contents/Resources").string());
    const std::string sequel = GetUserDataPath();
    const std::string sequelPrefix = (scratch.Path() / ".local/share/Quorvane/Sequel@").string();
    EXPECT_EQ(sequel.compare(0, sequelPrefix.size(), sequelPrefix), 0) << sequel;
    EXPECT_TRUE(fs::is_directory(sequel));
}

TEST(FilenameUtils, ExistenceStatAndDescriptorSize) {
    ScratchFolder scratch;
    ScratchFolder::Write("data/sub/file.txt", std::string(123, 'x'));
    // Lookup ignores case and accepts backslashes, so this finds data/sub/file.txt.
    EXPECT_TRUE(FileExists("DATA\\Sub\\File.TXT"));
    EXPECT_FALSE(FileExists("data\\sub\\other.txt"));
    struct stat info;
    ASSERT_EQ(StatPath("data\\SUB\\file.txt", &info), 0);
    EXPECT_EQ(info.st_size, 123);
    EXPECT_EQ(StatPath("missing", &info), -1);

    const int descriptor = open("data/sub/file.txt", O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // A position other than the start shows two things: the size is that of the whole file, 123
    // and not the 116 bytes left, and the caller's position is still 7 afterwards.
    lseek(descriptor, 7, SEEK_SET);
    EXPECT_EQ(GetDescriptorSize(descriptor), 123);
    EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 7);
    close(descriptor);
    EXPECT_EQ(GetDescriptorSize(-1), -1);
}
