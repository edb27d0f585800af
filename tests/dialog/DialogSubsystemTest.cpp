// What the dialog subsystem installs while it runs: here, its agent module prototypes.
#include <filesystem>

#include "scene/AgentModules.h"
#include "tests/dialog/DialogRuntimeFixture.h"

namespace {

using DialogSubsystemTest = DialogRuntimeFixture;

// The fixture has already started the subsystem, so the first call writes the dialog prototypes;
// after Shutdown the same call must leave module_dialog.prop unwritten.
TEST_F(DialogSubsystemTest, TheDialogModulePrototypeIsWrittenWithTheOthersOnlyWhileTheSubsystemRuns) {
    // The home directory is the scratch folder, which keeps its files at its top.
    const std::filesystem::path modules = mFolder.Path();
    CreateDefaultModuleProperties();
    ASSERT_TRUE(std::filesystem::exists(modules / "module_dialog.prop"));
    EXPECT_TRUE(std::filesystem::exists(modules / "module_dialog_choice.prop"));

    Handle<PropertySet> prototype{String("module_dialog.prop")};
    ASSERT_NE(prototype.GetObject(), nullptr);
    Set<String> keys;
    prototype->GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 2u);
    String name;
    EXPECT_TRUE(prototype->GetKeyValue("Dialog Name", name, false));
    EXPECT_EQ(name, "default");
    // Starts with a name, so the empty result below can only come from the prototype's value.
    Handle<DialogResource> resource(String("unset.dlg"));
    EXPECT_TRUE(prototype->GetKeyValue("Dialog Resource", resource, false));
    EXPECT_TRUE(resource.GetObjectName().empty()) << "the prototype names no dialog";
    // Let go before the purge, or this handle would still hold the prototype.
    prototype = Handle<PropertySet>();
    mManager.FindCache("prop")->PurgeCachedObjects();

    DialogSubsystem::Shutdown();
    // The first call's file must go, or the check below would find it.
    std::filesystem::remove(modules / "module_dialog.prop");
    CreateDefaultModuleProperties();
    EXPECT_FALSE(std::filesystem::exists(modules / "module_dialog.prop")) << "the writer left with the subsystem";
    // Started again because the fixture's destructor shuts it down.
    DialogSubsystem::Initialize();
}

} // namespace
