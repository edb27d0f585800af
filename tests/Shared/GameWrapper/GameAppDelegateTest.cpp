#include "Shared/GameWrapper/GameAppDelegate.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/NoDisplay.h"
#include "tests/support/PrefsSandbox.h"

#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>

namespace fs = std::filesystem;

TEST(GameAppDelegate, SettlesInTheResourceFolderCreatesTheDataDirsAndRunsTheEngine) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    const fs::path resources = sandbox.Path() / "Game" / "Resources";
    fs::create_directories(resources);
    fs::current_path(resources);
    PrefsSandbox::WriteDefaults("<key>dataDirs</key>\n<array>\n<string>Save</string>\n"
                                "<string>Meta/Cache</string>\n</array>\n");
    std::FILE *boot = std::fopen("_boot.lua", "w");
    ASSERT_NE(boot, nullptr);
    std::fputs("print('booted')\n", boot);
    std::fclose(boot);
    fs::current_path(sandbox.Path());
    Bundle::SetResourceFolder(resources.string());

    LogCapture log;
    GameAppDelegate app;
    EXPECT_EQ(app.run(), 0);
    EXPECT_THAT(log.Lines(), ::testing::Contains("INFO [ScriptOutput] booted"))
        << "the shell's console listener";
    EXPECT_EQ(fs::current_path(), resources);
    EXPECT_TRUE(fs::is_directory(resources / "Save"));
    EXPECT_TRUE(fs::is_directory(resources / "Meta" / "Cache"));
    EXPECT_TRUE(fs::exists(resources / "prefs.prop")) << "the engine ran in the resource folder";
}

TEST(GameAppDelegate, AMissingResourceFolderEndsTheGameThread) {
    PrefsSandbox sandbox;
    Bundle::SetResourceFolder((sandbox.Path() / "nowhere").string());
    GameAppDelegate app;
    EXPECT_EQ(app.run(), 1);
}

TEST(GameAppDelegate, AMissingBootScriptEndsTheRunWithStatusOne) {
    NoDisplay headless;
    PrefsSandbox sandbox;
    Bundle::SetResourceFolder(sandbox.Path().string());
    LogCapture log;
    GameAppDelegate app;
    EXPECT_EQ(app.run(), 1);
    EXPECT_THAT(log.Lines(),
                ::testing::Contains(::testing::HasSubstr("cannot read _boot.lua: No such file")));
}
