/*
 * Checks how a log channel gets its name, which messages its level lets through, and the exact
 * form of the lines written. Each test first builds a LoggingSetup, whose bundle defaults supply
 * the "logging" section, and only then creates channels and reads their output back through a
 * LogCapture. A level is a threshold: 1 lets all four kinds through, 2 starts at info, 4 leaves
 * only errors, and both 0 and 5 silence the channel.
 */
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/ReportAssertion.h"
#include "Shared/Elements/TovikExceptions.h"
#include "platform/Cocoa/Bundle.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A sandbox whose bundle defaults hold the given "logging" section.
struct LoggingSetup {
    // The members are built before this body runs, so the defaults are written with the sandbox in
    // place, and the bundle is then pointed at it.
    explicit LoggingSetup(std::initializer_list<std::pair<std::string, std::string>> levels) {
        PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", levels));
        Bundle::SetResourceFolder(sandbox.Path().string());
    }
    // Declared ahead of the sandbox, so it is constructed first and destroyed last, after the
    // sandbox is gone.
    const ResourceFolderGuard resources;
    PrefsSandbox sandbox;
};

void WriteAllLevels(LogChannel &channel) {
    channel.Debug("d");
    channel.Info("i");
    channel.Warning("w");
    channel.Error("e");
}

} // namespace

// Source and sub-name are joined with a dot and the last part is taken, so "code" and "Prefs" give
// "Prefs". When that part passes for an extension, the one before it stays: "code.dxImage.cpp"
// gives "dxImage.cpp", and "GDI" is treated the same way, giving "code.GDI".
TEST(LogChannel, NamesComeFromTheLastDottedPartUnlessItIsAnExtension) {
    LoggingSetup setup({});
    const struct {
        const char *source;
        const char *subName;
        const char *name;
    } cases[] = {
        {"code", "Prefs", "Prefs"},
        {"CardSettings", "info", "info"},
        {"com.Ostrevane.assert", nullptr, "assert"},
        {"code", "GDI", "code.GDI"},
        {"code", "dxImage.cpp", "dxImage.cpp"},
        {"plain", nullptr, "plain"},
    };
    for (const auto &c : cases) {
        LogChannel channel(c.source, c.subName, 4);
        EXPECT_EQ(channel.Name(), c.name) << c.source << " / " << (c.subName ? c.subName : "(none)");
    }
}

TEST(LogChannel, ByDefaultALevelFourChannelWritesOnlyItsErrors) {
    LoggingSetup setup({});
    LogCapture log;
    LogChannel prefs("code", "Prefs", 4);
    prefs.Debug("msg");
    prefs.Info("msg");
    prefs.Warning("msg");
    prefs.Error("msg");
    EXPECT_THAT(log.Lines(), ElementsAre("ERROR [Prefs] msg"));

    log.Clear();
    // With no section to consult, the level given to the constructor holds, here 2.
    LogChannel card("CardSettings", "info", 2);
    WriteAllLevels(card);
    EXPECT_THAT(log.Lines(), ElementsAre("INFO [info] i", "WARNING [info] w", "ERROR [info] e"));
}

TEST(LogChannel, TheLoggingSectionSetsTheDefaultAndEachChannelsOwnLevel) {
    // The section outranks the constructor: "Registry" asks for 4 but gets the default 1, while
    // "info" and "quiet" have entries of their own that silence them.
    LoggingSetup setup({{"default", "1"}, {"info", "5"}, {"quiet", "0"}});
    LogCapture log;
    LogChannel chatty("code", "Registry", 4);
    LogChannel info("CardSettings", "info", 2);
    LogChannel quiet("code", "quiet", 4);
    WriteAllLevels(chatty);
    WriteAllLevels(info);
    WriteAllLevels(quiet);
    // The store's own channel, at debug level now, tells of the lookup of "Registry", which the
    // section lacks: an absent setting is no fault, so it is no warning.
    const std::string missing =
        "DEBUG [Prefs] The setting \"logging\"/\"Registry\" is not set; its default holds.";
    EXPECT_THAT(log.Lines(), ElementsAre(missing, "DEBUG [Registry] d", "INFO [Registry] i", "WARNING [Registry] w",
                                         "ERROR [Registry] e"));
}

TEST(LogChannel, LevelZeroSilencesEveryChannelWithoutItsOwnEntry) {
    // An entry of its own beats the default of 0, so "stubs" still writes errors at level 4.
    LoggingSetup setup({{"default", "0"}, {"stubs", "4"}});
    LogCapture log;
    LogChannel silent("code", "Basics", 4);
    LogChannel own("code", "stubs", 4);
    WriteAllLevels(silent);
    WriteAllLevels(own);
    EXPECT_THAT(log.Lines(), ElementsAre("ERROR [stubs] e"));
}

TEST(LogChannel, LongMessagesAreCutAt3999Characters) {
    LoggingSetup setup({});
    LogCapture log;
    LogChannel channel("code", "Prefs", 4);
    const std::string message(5000, 'x');
    channel.Error("%s", message.c_str());
    // One line is expected: the rest of the message is dropped, not carried over to a second line.
    // The limit counts the message alone, without the "ERROR [Prefs] " in front.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "ERROR [Prefs] " + std::string(3999, 'x'));
}

TEST(LogChannel, ExceptionsAndAssertionsHaveTheirOwnLineForms) {
    LoggingSetup setup({});
    LogCapture log;
    LogChannel channel("code", "GameAppDelegate", 4);
    // The line gives the type, the text, the code in brackets, then the source and its line
    // number.
    channel.WriteException("ERROR", Tovik::osExcept("create target dictionary", 0, "Prefs", 263));
    channel.WriteException("WARNING", RegException()); // warnings are off at level 4
    // Only the last part of the source path is kept, so "/src/Shared/WindowsCompat/GDI" and 12 end
    // up as "(GDI:12)", written under the name "assert".
    ReportAssertion("index < count", "/src/Shared/WindowsCompat/GDI", 12);
    EXPECT_THAT(log.Lines(),
                ElementsAre("ERROR [GameAppDelegate] Tovik::osExcept:create target dictionary (0) Prefs:263",
                            "ERROR [assert] index < count (GDI:12)"));
}
