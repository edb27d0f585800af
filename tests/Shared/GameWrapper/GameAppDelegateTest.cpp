#include "Shared/GameWrapper/GameAppDelegate.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/NoDisplay.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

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
    fs::current_path(sandbox.Path());
    Bundle::SetResourceFolder(resources.string());

    GameAppDelegate app;
    EXPECT_EQ(app.run(), 0);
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
