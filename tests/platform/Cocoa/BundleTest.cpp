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
