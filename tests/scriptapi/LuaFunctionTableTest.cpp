// Every native script function of the 31 categories, as the tables of the script API list them,
// against what the script manager registers; and the media categories' counts and texts.
#include <lua.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

// One row of the expected table: a category and the functions it must hold, kept as string
// literals, so the pointers stay valid for the whole run. The rows are the reference and the
// registered lists are what is tested, so a function added to the engine needs its name added here
// too.
struct Category {
    // Has to equal the mpCategory text of the registered objects exactly, case included, or ListOf
    // finds nothing and every function of the row is reported as not registered.
    const char *name;
    // The order is free, since names are looked up in sets. A name entered twice would pass those
    // lookups but raise the total by one.
    std::vector<const char *> functions;
};

// In the order of the script API's tables.
const std::vector<Category> kCategories = {
    {"LuaAgent",
     {"AgentCreate",
      "AgentDuplicate",
      "AgentDestroy",
      "AgentFind",
      "AgentExists",
      "AgentGetName",
      "AgentSetName",
      "AgentHide",
      "AgentIsHidden",
      "AgentRestore",
      "AgentInsert",
      "AgentGetScene",
      "AgentGetCamera",
      "AgentSetSelectable",
      "AgentEnableMover",
      "AgentGetProperties",
      "AgentGetSceneProperties",
      "AgentGetClassProperties",
      "AgentGetProperty",
      "AgentSetProperty",
      "AgentHasProperty",
      "AgentIsParentProperty",
      "AgentImportPropertyKeyValues",
      "AgentImportAgentPropertyKeyValues",
      "AgentRemovePropertyKeyValues",
      "AgentAttach",
      "AgentAttachToNode",
      "AgentDetach",
      "AgentGetChild",
      "AgentHasChild",
      "AgentGetParent",
      "AgentIsAncestor",
      "AgentGetPos",
      "AgentSetPos",
      "AgentGetRot",
      "AgentSetRot",
      "AgentGetWorldPos",
      "AgentSetWorldPos",
      "AgentGetWorldRot",
      "AgentSetWorldRot",
      "AgentIncYRot",
      "AgentGetForwardVec",
      "AgentFacePos",
      "AgentDistanceToAgent",
      "AgentGetScreenPos",
      "AgentGetSelectionScreenPos",
      "AgentGetWorldPosFromScreenPos",
      "AgentSetWorldPosFromCursorPos",
      "AgentGetPixelScale",
      "AgentCollide",
      "AgentAtScreenPos",
      "AgentAtCursorPos"}},
    {"LuaMisc",
     {"DoString",
      "Execute",
      "LoadScript",
      "ScriptManagerGetCurrentScriptName",
      "GarbageCollect",
      "Trace",
      "Print",
      "Test",
      "EngineQuit",
      "FullScreen",
      "EditorMode",
      "GameMode",
      "SetTimeScale",
      "DeveloperKeyPressed",
      "SaveGame",
      "SaveGameIncremental",
      "LoadGame",
      "SaveLoadGetRuntimeProperties",
      "SaveLoadClearRuntimeProperties",
      "GetFrameTime",
      "GetAverageFrameTime",
      "GetTotalTime",
      "GameSetName",
      "SetUserDirectory",
      "GetTextFileContents",
      "VectorNormalize",
      "ScriptEnumSetValues",
      "FontCreate",
      "ConvertWorkingMesh"}},
    {"LuaFile",
     {"FileCopy", "FileStripExtention", "FileGetFileName", "FileGetWorkingDirectory", "FileGetHomeDirectory",
      "FileDelete", "FileExists", "FileFindNext", "FileFindFirst", "FileCompleteName"}},
    {"LuaInput",
     {"InputMapperActivate", "InputMapperDeactivate", "InputMapperDeactivateAll", "InputMapperAddEvent",
      "InputMapperDeleteEvent", "InputMapperSetInput", "InputMapperSetEvent", "InputMapperSetCallback"}},
    {"LuaRules",
     {"RulesSetActive", "RuleGetActionProps", "RuleGetConditionProps", "RulePerformActions",
      "RuleTestCondition", "RuleExecute", "RulesExecute"}},
    {"LuaThread",
     {"ThreadStart", "GetCurrentThread", "Yield", "Sleep", "ThreadSleep", "ThreadWake", "ThreadSleepAll",
      "ThreadWakeAll", "ThreadKill", "ThreadIsRunning"}},
    {"LuaResource",
     {"Load", "Save", "Revert", "Create", "ResourceGetName", "ResourceSaveManifest", "ResourceLoadManifest"}},
    {"LuaContainer",
     {"ContainerGetNumElements", "ContainerGetElement", "ContainerInsertElement", "ContainerRemoveElement"}},
    {"LuaPropertySet",
     {"PropertyGet",
      "PropertySet",
      "PropertyCreate",
      "PropertyRemove",
      "PropertyExists",
      "PropertyKeys",
      "PropertyGetKeyType",
      "PropertyPrintKeys",
      "PropertyGetValuePropertySet",
      "PropertyGetKeyPropertySet",
      "PropertyMakeLocal",
      "PropertyIsLocal",
      "PropertyAddGlobal",
      "PropertyRemoveGlobal",
      "PropertyHasGlobal",
      "PropertyImportKeyValues",
      "PropertyAddKeyCallback",
      "PropertyRemoveKeyCallback",
      "PropertyAddMultiKeyCallback",
      "PropertyRemoveMultiKeyCallback",
      "PropertyDontSaveInSaveGames"}},
    {"LuaGameLogic", {"GameLogicGet", "GameLogicSet", "GameLogicClear", "GameLogicSetChangedCallback"}},
    {"LuaScene",
     {"SceneCreate", "SceneOpen", "SceneAdd", "SceneAddAgent", "SceneSetAgentStartPosition",
      "SceneSetAgentStartQuaternion", "SceneSetWalkBoxes", "SceneHide", "SceneIsHidden", "SceneGetCamera",
      "SceneGetSceneAgent", "SceneFind", "SceneGetAgentSceneProps", "SceneGetBottomScene",
      "SceneSetRenderPriority", "SceneRestoreAllAgents"}},
    {"LuaPath",
     {"PathAgentTo", "PathAgentSetMaxPathLength", "PathAgentGetUsePosition", "PathAgentSetSpeedScale",
      "PathAgentStop", "PathAgentIsPathing", "PathAgentFaceAgent", "PathAgentFaceCamera", "PathAgentWait",
      "PathAgentToAndWait"}},
    {"LuaWalkBoxes", {"WalkBoxesGetClickPos", "WalkBoxesPosOnWalkBoxes"}},
    {"LuaCamera",
     {"CameraActivate", "CameraPush", "CameraPop", "CameraSetFOV", "CameraGetFOV", "CameraSettle",
      "CameraGetSettled", "CameraSetNavMode", "CameraSetNavTarget", "CameraSetNavTargetOffset",
      "CameraSetNavHome", "CameraSetNavChore", "CameraSetNavResetOnActivate"}},
    {"LuaKyvHacks",
     {"KyvSetCamera1Pos", "KyvSetCamera1Rot", "KyvSetCamera2Pos", "KyvSetCamera2Rot", "KyvCaptureCamera1",
      "KyvCaptureCamera2", "KyvUpdateEnvCamera", "KyvGetCameraTValue", "KyvUpdateRegCamera",
      "KyvUpdateRegCameraDist", "KyvUpdateRegCameraRot", "KyvResetReg", "KyvHackDeskUnlocked"}},
    {"LuaCursor",
     {"CursorSet", "CursorReset", "CursorConfine", "CursorGetPos", "CursorSetPos", "CursorHide",
      "CursorSetTexture", "CursorSetOffset", "CursorGetTexture", "CursorSetSize", "CursorSetColor",
      "CursorGet3DOrigin", "CursorGet3DDirection", "CursorGetAgent", "CursorGetPointOnAgent"}},
    {"LuaRollover",
     {"RolloverSetRolledOnCallback", "RolloverSetRolledOffCallback", "RolloverEnableRolloverMesh",
      "RolloverEnableTextBackgroundColor", "RolloverEnableTextColor", "RolloverGetText"}},
    {"LuaRender", {"RenderDelay", "RenderEnable", "RenderLightmaps"}},
    {"LuaText",
     {"TextSetCurPage", "TextGetCurPage", "TextGetNumPages", "TextSetWidth", "TextSetScale",
      "TextSetMinWidth", "TextGetMinWidth", "TextSetKerning", "TextSetFont", "TextSetColor",
      "TextSetBackgroundColor", "TextGetBackgroundColor", "TextEnableBackground", "TextSet", "TextGet"}},
    {"LuaShader",
     {"ShaderAdjustAlphaBuffer", "ShaderGetAverageAlphaBuffer", "ShaderSetAlphaBuffer", "ShaderSwapTexture",
      "ShaderOverrideTexture", "ShaderHideTexture", "ShaderSetRotate", "ShaderSetScaleV", "ShaderSetScaleU",
      "ShaderSetMoveV", "ShaderSetMoveU", "ShaderSetLightGroup", "LightRemoveGroup", "LightAddGroup"}},
    {"LuaTexture", {"TextureSetMipMapping", "TextureSetFiltering", "TextureExport", "TextureReimport"}},
    {"LuaMesh", {"MeshGetVertCount"}},
    {"LuaPlaybackController",
     {"ControllerPlay", "ControllerPause", "ControllerStop", "ControllerWait", "ControllerFadeIn",
      "ControllerFadeOut", "ControllerFadeTo", "ControllerKill", "ControllerGetLength", "ControllerIsPlaying",
      "ControllerSetVolume", "ControllerSetLooping", "ControllerGetTime", "ControllerSetTime",
      "ControllerSetTimePercent", "ControllerGetContribution", "ControllerSetContribution",
      "ControllerDisableTimeSync", "ControllerSetMusic"}},
    {"LuaAudio", {"AudioPlay", "AudioPlayAndWait", "VoicePlay", "VoicePlayAndWait", "GetVoiceLength"}},
    {"LuaMovie", {"MoviePlay"}},
    {"LuaChore",
     {"ChorePlay",
      "ChorePlayAndWait",
      "ChoreGetLength",
      "ChoreGetResourcePriority",
      "ChoreExistsResource",
      "ChoreExistResource",
      "ChoreAddAgent",
      "ChoreRemoveAgent",
      "ChoreRenameAgent",
      "ChoreAddResource",
      "ChoreRemoveResource",
      "ChoreEnableResource",
      "ChoreSetResourceName",
      "ChoreSetResourceNoPose",
      "ChoreSetResourceFilterMoverData",
      "ChoreSetResourceFilterLipSyncAnimation",
      "ChoreSetResourcePriority",
      "ChoreSetResourceGroup",
      "ChoreResourceRemoveAnimatedValue",
      "ChoreAddBlock",
      "ChoreRemoveBlock",
      "ChoreSetLength",
      "ChoreInsertTime",
      "ChoreAddChore",
      "ChoreSetAttachmentAgent",
      "ChoreSetAttachmentPosition",
      "ChoreSetAttachmentRotation",
      "ChoreSetAttachmentQuaternion",
      "ChoreSetAttachmentPreserveWorldPos",
      "ChoreSetAttachmentLeaveAttached",
      "ChoreAddBlockingAnim",
      "ChoreRemoveBlockingAnim",
      "ChoreAutoAct",
      "ChoreAutoActAgent"}},
    {"LuaDialog",
     {"DialogRun",
      "DialogRunAndWait",
      "DialogContinue",
      "DialogContinueAndWait",
      "DialogStop",
      "DialogStopAll",
      "DialogExists",
      "DialogSetBranch",
      "DialogUISetNewChoiceCallback",
      "DialogUISetDlgBeginCallback",
      "DialogUISetDlgEndCallback",
      "DialogUISetDlgTestCallback",
      "DialogSelectChoice",
      "DialogGetNumChoices",
      "DialogGetChoiceDispText",
      "DialogGetChoiceFirstLine",
      "DialogIsRunning",
      "DialogGetInstanceActiveDlgName",
      "DialogGetText",
      "DialogClearRuntimeState",
      "DialogAdvanceCurrentLine"}},
    {"LuaSubtitle",
     {"SubtitleSetBeginSequenceCallback", "SubtitleGetAgentName", "SubtitleGetContribution",
      "AdvanceActiveSubtitles", "SubtitleAdvanceToEnd", "SubtitleGetDlgInstanceID",
      "SubtitleUnbindDisplayAgent", "SubtitleBindDisplayAgent", "SubtitleGetText", "SubtitleGetPrefix",
      "SubtitleSetDestroyCallback", "SubtitleSetCreateCallback", "SubtitleSetEndSequenceCallback"}},
    {"LuaAnimation",
     {"PlayAnimationLooping", "PlayAnimation", "PlayAnimationAndWait", "AnimationAddPropertyKey",
      "AnimationAddQuaternionKey", "AnimationAddPositionKey", "AnimationHomogenize", "AnimationFinalize",
      "AnimationClear", "AnimationGetLength", "AnimationGetName", "AnimationCreate"}},
    {"LuaSkeleton",
     {"SkeletonCreate", "SkeletonEntryAnimGlobalScale", "SkeletonEntryAnimLocalScale",
      "SkeletonEntrySetGroupMembership", "SkeletonResetAllGroupMembership", "SkeletonEntrySetRotation",
      "SkeletonEntrySetPosition", "SkeletonEntrySetParent", "SkeletonAddEntry", "SkeletonFindEntry",
      "SkeletonClear"}},
    {"LuaLanguage", {"LanguageCreateDatabase"}},
};

// THE ONE PLACE for functions of the tables that are not built yet. When one of them lands, the
// test says so: take it off this list.
// clang-format off
const std::set<std::string> kStillMissing = {
};
// clang-format on

LinkedList<LuaFunctionRegObject> *ListOf(const std::string &category) {
    // A walker is a function that returns the list of one category. The lists carry no name of
    // their own, so the search has to look into their objects.
    for (LuaFunctionCategory::Walker walker : LuaFunctionCategory::Walkers()) {
        LinkedList<LuaFunctionRegObject> *list = walker();
        // The first object speaks for its whole list; the categories of the objects after it are
        // not looked at. An empty list has no first object and so cannot be found by name. The
        // comparison is by text, because one side is a std::string.
        if (list->mpHead && category == list->mpHead->mpCategory)
            return list;
    }
    // Null stands for an unknown category and for an empty one alike. NamesIn turns it into an
    // empty set, and the media test stops on it.
    return nullptr;
}

// The names of one category as a set, so that lookups are simple and order plays no part. Without
// a list the set is empty, which makes the caller report each expected function by name instead of
// failing on a null pointer. A name registered twice in a category appears once, so duplicates do
// not show here.
std::set<std::string> NamesIn(const std::string &category) {
    std::set<std::string> names;
    if (LinkedList<LuaFunctionRegObject> *list = ListOf(category))
        for (LuaFunctionRegObject *function = list->mpHead; function; function = function->mpNext)
            names.insert(function->mpName);
    return names;
}

using LuaFunctionTableTest = ScriptTest;

// The table and the registration are compared in both directions: each listed name must be
// registered in its category and be callable from Lua, and each registered name must be listed.
// The two totals at the end cover what the loops cannot see, since the loops start from the table.
TEST_F(LuaFunctionTableTest, EveryFunctionOfTheTablesIsRegisteredInItsCategory) {
    size_t total = 0;
    for (const Category &category : kCategories) {
        // Names on kStillMissing count as well, so the total describes the tables and does not
        // change when a function lands.
        total += category.functions.size();
        // Collected once for the row, before the loop over its names, as each call searches the
        // walkers again.
        const std::set<std::string> registered = NamesIn(category.name);
        std::set<std::string> listed;
        for (const char *name : category.functions) {
            // Noted before the missing check can skip the rest, so that a function which has
            // landed is reported once, as landed, and not a second time as being in no table.
            listed.insert(name);
            const bool present = registered.count(name) != 0;
            // A function on the list must really be absent, otherwise the list would go stale
            // unnoticed. The continue also skips the lookup in Lua, which would fail for a
            // function that is not there. While the list is empty this branch is never taken.
            if (kStillMissing.count(name)) {
                EXPECT_FALSE(present) << name << " has landed: take it off kStillMissing";
                continue;
            }
            EXPECT_TRUE(present) << category.name << ": " << name << " is not registered";
            // Being in a registration list does not prove that the script manager gave the
            // function to this Lua state, so the global is looked up as well. A missing global is
            // pushed as nil and fails the check.
            lua_getglobal(L(), name);
            // True for native functions alone: a global of the same name that is written in Lua
            // would fail.
            EXPECT_TRUE(lua_iscfunction(L(), -1)) << name;
            // Each lookup leaves one value on the stack. Without the pop, hundreds of names would
            // pile up beyond the slots Lua guarantees.
            lua_pop(L(), 1);
        }
        // The other direction: a function registered under this category but absent from its row
        // is named here. A function put into the wrong category is reported twice, as not
        // registered in its own row and as being in no table in the other.
        for (const std::string &name : registered)
            EXPECT_TRUE(listed.count(name)) << category.name << ": " << name << " is in no table";
    }
    // Guards the table itself. If a name were dropped from the table and from the engine together,
    // both loops would still pass, and the total would be 380.
    EXPECT_EQ(total, 381u);
    // A category that is registered but has no row is never visited above, so the number of rows
    // is compared with the number of walkers.
    EXPECT_EQ(kCategories.size(), LuaFunctionCategory::Walkers().size());
}

// The counts are written out a second time, apart from the big table, so a change to one of these
// categories has to be made in both places. They add up as 5 + 34 + 1 + 21 + 1 + 11 + 13 + 12 + 19
// = 117.
TEST_F(LuaFunctionTableTest, TheMediaCategoriesHoldTheir117Functions) {
    const std::vector<std::pair<const char *, size_t>> counts = {
        {"LuaAudio", 5},     {"LuaChore", 34},     {"LuaMovie", 1},
        {"LuaDialog", 21},   {"LuaLanguage", 1},   {"LuaSkeleton", 11},
        {"LuaSubtitle", 13}, {"LuaAnimation", 12}, {"LuaPlaybackController", 19}};
    size_t total = 0;
    for (const auto &[category, count] : counts) {
        const LinkedList<LuaFunctionRegObject> *list = ListOf(category);
        // An assertion and not an expectation, because the next line reads through the pointer. It
        // ends the test at the first category that is not found, and the message names it.
        ASSERT_NE(list, nullptr) << category;
        // This checks the number the list keeps about itself. The walk below counts the linked
        // objects independently: a list that claims 5 but links 4 passes here and leaves the total
        // at 116.
        EXPECT_EQ(static_cast<size_t>(list->mCount), count) << category;
        for (LuaFunctionRegObject *function = list->mpHead; function; function = function->mpNext) {
            lua_getglobal(L(), function->mpName);
            // Adds 1 when the name leads to a native function in this state and 0 otherwise, so a
            // registered object whose global is missing lowers the total without a message of its
            // own.
            total += lua_iscfunction(L(), -1) ? 1 : 0;
            lua_pop(L(), 1);
        }
    }
    // One sum for all nine categories. If it is off while the separate counts hold, the fault lies
    // in the links or in the Lua globals, and the test above names the function.
    EXPECT_EQ(total, 117u);
}

// The texts are compared character for character, with line breaks, the tab, indentation and
// trailing spaces included, so tidying a description in the engine fails here until the expected
// text is changed too. An empty description, as for ChoreInsertTime, is expected as an empty text.
TEST_F(LuaFunctionTableTest, TextsAreKeptAsRegistered) {
    // Name, signature text and description text of a few functions whose texts are easy to get wrong.
    const std::map<std::string, std::pair<std::string, std::string>> wanted = {
        {"ChoreAddBlock",
         {"d_bool ChoreAddBlock(chore,resource_id,at_time)",
          "Add a block to a chore resource\noptional 3rd parameter sets the fade lengths, set to zero for no "
          "fades. "}},
        {"PlayAnimation",
         {"PlaybackController PlayAnimation(agent,animation)",
          "Play an animation\n   agent - agent object\n   animation - animation object\n   priotity "
          "(optional)"}},
        {"AnimationGetName", {"float AnimationGetName(animation)", "Get the name of an animation"}},
        {"ChoreInsertTime", {"nil ChoreInsertTime(_chore,_time)", ""}},
        {"DialogUISetDlgTestCallback",
         {"nil DialogUISetDlgTestCallback(callback)",
          "Sets the name of the lua function to call when the dialog test button is pressed.\nThe lua "
          "function "
          "must have the following prototype:\n\tfunction( dialogResourceName, dialogName )"}}};
    std::map<std::string, std::pair<std::string, std::string>> seen;
    // This goes over all registered objects without regard to category and keeps the wanted names.
    // If a name were registered twice, the later object would replace the earlier one in the map.
    for (LuaFunctionRegObject *function : LuaFunctionRegObject::RegisteredObjects())
        if (wanted.count(function->mpName))
            seen[function->mpName] = {function->mpSignature, function->mpDescription};
    // Comparing the maps whole also catches a wanted function that is not registered: it has no
    // entry in seen, so the maps differ in size. On failure both maps are printed, which shows the
    // text that differs.
    EXPECT_EQ(seen, wanted);
}

} // namespace
