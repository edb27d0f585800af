#include "platform/Cocoa/Bundle.h"

#include <gtest/gtest.h>

#include "tests/support/ResourceFolderGuard.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Bundle, LocalizedStringsReadTheTableAndFallBackToTheKey) {
    fs::path dir = fs::temp_directory_path() / ("bundle_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "GameWrapper.strings") << "/* buttons */\n\"ok\" = \"Fine\";\n\"yes\"=\"Sure \\\"really\\\"\";\n";
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder(dir.string());
    EXPECT_EQ(Bundle::LocalizedString("GameWrapper", "ok"), "Fine");
    EXPECT_EQ(Bundle::LocalizedString("GameWrapper", "yes"), "Sure \"really\"");
    EXPECT_EQ(Bundle::LocalizedString("GameWrapper", "cancel"), "cancel");
    EXPECT_EQ(Bundle::LocalizedString("Elements", "userDataPath"), "userDataPath");
    EXPECT_EQ(Bundle::LocalizedString("Elements", "x", "dflt"), "dflt");
    fs::remove_all(dir);
}

// A folder given relative to the working folder names the same place after the working folder
// changes (the game makes the resource folder its working folder).
TEST(Bundle, ARelativeResourceFolderIsTheFolderItNamedWhenSet) {
    const fs::path top = fs::temp_directory_path() / ("bundle_relative_" + std::to_string(getpid()));
    fs::create_directories(top / "mygame");
    std::ofstream(top / "mygame" / "Elements.strings") << "\"quit_title\" = \"Leave the inn?\";\n";
    const fs::path previous = fs::current_path();
    const ResourceFolderGuard resources;
    fs::current_path(top);
    const fs::path named = fs::current_path() / "mygame";
    Bundle::SetResourceFolder("mygame");
    fs::current_path(named);
    EXPECT_EQ(Bundle::ResourceFolder(), named.string());
    EXPECT_EQ(Bundle::LocalizedString("Elements", "quit_title"), "Leave the inn?");
    fs::current_path(previous);
    fs::remove_all(top);
}
