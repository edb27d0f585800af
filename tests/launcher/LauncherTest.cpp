/*
 * Runs the launcher's setup and checks what it leaves behind: which build it picks for a
 * processor, the symbolic link that replaces the executable, the log lines and the alert. Most
 * tests call the application class in this process with a made-up host, while the last starts a
 * copy of the real program. Setup works in a set order: it logs the build, then the executable,
 * enters the executable's folder and then makes the link, so each failure test sees the log stop
 * at its own step. Setup changes the process's working directory, and the tests' relative paths
 * depend on that directory.
 */
#include "launcher/OBApplication.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/NoDisplay.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// Records the alerts shown while it lives.
class AlertCapture {
public:
    // The hook keeps a pointer to this object, so the capture must stay where it was built,
    // neither copied nor moved, while alerts can come.
    AlertCapture() {
        Cocoa::AlertPanel::SetTestHook([this](const Cocoa::AlertPanel &panel) {
            titles.push_back(panel.Title());
            messages.push_back(panel.Message());
            return Cocoa::AlertPanel::kDefault;
        });
    }
    // Without this, a later alert would write into destroyed vectors. It sets an empty hook, not
    // the previous one, so captures don't nest.
    ~AlertCapture() { Cocoa::AlertPanel::SetTestHook({}); }
    std::vector<std::string> titles;
    std::vector<std::string> messages;
};

HostInfo::BasicInfo Host(int32_t type, int32_t subtype) {
    HostInfo::BasicInfo host;
    host.cpuType = type;
    host.cpuSubtype = subtype;
    return host;
}

} // namespace

TEST(Launcher, PicksTheBuildForTheProcessor) {
    struct Case {
        int32_t type, subtype;
        const char *build;
    } const cases[] = {
        {18, 100, "PlayerG5"}, {18, 200, "PlayerG5"}, {18, 11, "PlayerG4"}, {18, 10, "PlayerG4"},
        {18, 99, "PlayerG4"},  {18, 9, "PlayerG3"},   {18, 0, "PlayerG3"},  {7, 3, "PlayerI1"},
        {7, 8, "PlayerI1"},    {12, 9, "PlayerG3"},   {0, 0, "PlayerG3"},
    };
    // For type 18 the rows sit on both sides of each boundary: 9 gives PlayerG3, 10 and 99 give
    // PlayerG4, 100 gives PlayerG5. Types 12 and 0 show the fallback to PlayerG3.
    for (const Case &c : cases)
        EXPECT_STREQ(OBApplication::buildNameFor(Host(c.type, c.subtype)), c.build) << c.type << "/" << c.subtype;
}

TEST(Launcher, LinksTheExecutableToTheBuildAndSaysSo) {
    ScratchFolder folder;
    fs::create_directories("Contents/MacOS");
    ScratchFolder::Write("Contents/MacOS/Game", "the launcher");
    ScratchFolder::Write("Contents/MacOS/PlayerG4", "a build");
    // Absolute, because setup moves into this folder and a relative path would no longer lead
    // there.
    const std::string folderPath = (folder.Path() / "Contents/MacOS").string();
    LogCapture log;
    AlertCapture alerts;
    EXPECT_TRUE(OBApplication::setUp(Host(18, 10), folderPath + "/Game"));
    EXPECT_THAT(log.Lines(), ElementsAre("Loading binary PlayerG4", "Current executable:" + folderPath + "/Game",
                                         "Current path:" + folderPath));
    // The link holds the bare build name, not a full path, so it resolves within its own folder.
    EXPECT_EQ(fs::read_symlink(folderPath + "/Game"), "PlayerG4");
    EXPECT_EQ(fs::current_path(), folderPath);
    EXPECT_THAT(alerts.titles, ElementsAre("Setup Complete"));
    EXPECT_EQ(alerts.messages[0], "The setup for this application is complete.\nAfter you hit OK, please re-run "
                                  "this application to use it.");
    // Only the link took the executable's place; nothing else was left behind.
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folderPath))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no guaranteed order.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("Game", "PlayerG4"));

    // A build that is missing still gets its link, which dangles.
    ScratchFolder::Write(folderPath + "/Other", "another launcher");
    EXPECT_TRUE(OBApplication::setUp(Host(18, 100), folderPath + "/Other"));
    EXPECT_EQ(fs::read_symlink(folderPath + "/Other"), "PlayerG5");
}

TEST(Launcher, AFolderThatCannotBeEnteredChangesNothing) {
    ScratchFolder folder;
    // A path through a file cannot be entered, whoever runs the test.
    ScratchFolder::Write("bundle", "a file, not a folder");
    // Shares the executable's file name, so a link made in the current folder despite the failure
    // would replace it and show below.
    ScratchFolder::Write("Game", "the launcher");
    LogCapture log;
    AlertCapture alerts;
    EXPECT_FALSE(OBApplication::setUp(Host(7, 3), (folder.Path() / "bundle" / "Game").string()));
    EXPECT_THAT(log.Lines(), ElementsAre("Loading binary PlayerI1",
                                         "Current executable:" + (folder.Path() / "bundle" / "Game").string(),
                                         "could not change directory (-1)"));
    EXPECT_THAT(alerts.titles, ElementsAre("Application Error"));
    EXPECT_EQ(alerts.messages[0], "There was an error while setting up this application. Please either run this "
                                  "again or reinstall this application.\n\ncould not change directory (-1)");
    EXPECT_EQ(fs::current_path(), folder.Path());
    EXPECT_TRUE(fs::is_regular_file("Game"));
    EXPECT_TRUE(fs::is_regular_file("bundle"));
    // Two entries, the files written above: no link or temporary file was added.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST(Launcher, WithoutAnExecutableNothingIsLinked) {
    LogCapture log;
    AlertCapture alerts;
    EXPECT_FALSE(OBApplication::setUp(Host(7, 3), ""));
    // The build is chosen before the path is looked at, so its line still comes first.
    EXPECT_THAT(log.Lines(), ElementsAre("Loading binary PlayerI1", "executable URL not returned (0)"));
    EXPECT_THAT(alerts.titles, ElementsAre("Application Error"));
}

TEST(Launcher, ACopyOfTheProgramBecomesALinkToTheBuildForThisHost) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the copy is linked to PlayerI1 on x86_64";
#endif
    ScratchFolder folder;
    // The launcher replaces its own file with a link, so it runs as a copy to keep the built
    // program intact.
    fs::copy_file(LAUNCHER_PROGRAM, "launcher");
    NoDisplay headless;
    const std::string program = (folder.Path() / "launcher").string();
    // On a terminal the program's log lines go to stderr too, and headless its alert does.
    StartedProgram::Options options;
    options.terminal = true;
    StartedProgram launcher({program}, options);
    ASSERT_TRUE(launcher.Started()) << launcher.Error();
    const StartedProgram::End end = launcher.Wait(std::chrono::seconds(300));
    const std::string &output = launcher.Output();
    EXPECT_TRUE(end.inTime && end.status == 0) << end.status << ": " << output;
    // Looks at the link itself; its target doesn't exist in this folder, so a check that follows
    // links would fail.
    EXPECT_TRUE(fs::is_symlink(program));
    EXPECT_EQ(fs::read_symlink(program), "PlayerI1");
    // The terminal turns each newline into a carriage return and newline.
    EXPECT_THAT(output, ::testing::HasSubstr("Loading binary PlayerI1\r\n"));
    EXPECT_THAT(output, ::testing::HasSubstr("Current executable:" + program + "\r\n"));
    EXPECT_THAT(output, ::testing::HasSubstr("Current path:" + folder.Path().string() + "\r\n"));
    EXPECT_THAT(output, ::testing::HasSubstr("Setup Complete"));
}
