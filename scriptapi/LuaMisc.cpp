// The category "LuaMisc": script functions that run and steer the engine and its scripts (Lua text,
// script loads, tracing, quitting, the time scale), save and load games, read the clock, and small
// utilities (text files, vectors, script enumerations, the project name, the user directory), and
// two authoring tools that write resource files: a font from a system face, a mesh from a working mesh.
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Shared/WindowsCompat/WinMessages.h"
#include "Shared/WindowsCompat/WinRegistry.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "Shared/WindowsCompat/WinDialogs.h"
#include "core/ConsoleBase.h"
#include "core/DCArray.h"
#include "core/HeldForScripts.h"
#include "core/Vector3.h"
#include "meta/FileInterface.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "platform/Cocoa/Workspace.h"
#include "render/D3DMesh.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "render/WorkingMesh.h"
#include "render/WorkingMeshConversion.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "resource/SaveGame.h"
#include "scene/GameWindowHooks.h"
#include "script/FrameTime.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ProjectName.h"
#include "script/ScriptEnum.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/ScriptApiHooks.h"

LUA_SCRIPT_FUNCTION(LuaMisc, DoString, "nil DoString(lua_code)", "Execute the lua code");
LUA_SCRIPT_FUNCTION(
    LuaMisc, Execute, "nil Execute(file)",
    "Performs an operation on the specified file.\nThe optional 2nd parameter is a string specifying "
    "the parameters to be passed to an executable file.\nThe optional 3rd parameter is a string "
    "specifying the verb, or action to be performed.\nCommon verbs are \"open\" (default), \"edit,\" "
    "\"find,\" \"print,\" and \"properties.\"");
LUA_SCRIPT_FUNCTION(LuaMisc, LoadScript, "nil LoadScript(scriptName)", "Load a script.");
LUA_SCRIPT_FUNCTION(
    LuaMisc, ScriptManagerGetCurrentScriptName, "name ScriptManagerGetCurrentScriptName()",
    "Gets the name of the script called with 'LoadScript'.  (Function written to create default save "
    "files for Kyv.)");
LUA_SCRIPT_FUNCTION(LuaMisc, GarbageCollect, "nil GarbageCollect()", "");
LUA_SCRIPT_FUNCTION(LuaMisc, Trace, "nil Trace(apiFunction,onOff)",
                    "Report when and where an API function is getting called");
LUA_SCRIPT_FUNCTION(
    LuaMisc, Print, "nil Print(text)",
    "Print a text string to the console.\nOptional 2nd parameter is the verbosity level of the text.");
LUA_SCRIPT_FUNCTION(LuaMisc, Test, "float Test()", "");
LUA_SCRIPT_FUNCTION(LuaMisc, EngineQuit, "nil EngineQuit()", "Exit the program.");
LUA_SCRIPT_FUNCTION(LuaMisc, FullScreen, "nil FullScreen()",
                    "Put the engine into fullscreen or windowed mode.\nThe optional parameter is a boolean; if "
                    "true (default), use full screen; if false, use a window.");
LUA_SCRIPT_FUNCTION(LuaMisc, EditorMode, "nil EditorMode()", "Put the engine into editor mode.");
LUA_SCRIPT_FUNCTION(LuaMisc, GameMode, "nil GameMode()", "Put the engine into game mode.");
LUA_SCRIPT_FUNCTION(LuaMisc, SetTimeScale, "nil SetTimeScale(scale)", "");
LUA_SCRIPT_FUNCTION(LuaMisc, DeveloperKeyPressed, "d_bool DeveloperKeyPressed()", "");
LUA_SCRIPT_FUNCTION(LuaMisc, SaveGame, "nil SaveGame(name)", "");
LUA_SCRIPT_FUNCTION(LuaMisc, SaveGameIncremental, "string SaveGameIncremental(name)", "");
LUA_SCRIPT_FUNCTION(LuaMisc, LoadGame, "nil LoadGame(name)", "");
LUA_SCRIPT_FUNCTION(
    LuaMisc, SaveLoadGetRuntimeProperties, "propertySet SaveLoadGetRuntimeProperties(propFileName)",
    "Gets a runtime property set from the save load manager.\npropFileName must be a name, not a "
    "script object");
LUA_SCRIPT_FUNCTION(
    LuaMisc, SaveLoadClearRuntimeProperties, "nil SaveLoadClearRuntimeProperties()",
    "Clears all runtime properties.  (Function written to create default save files for Kyv.)");
LUA_SCRIPT_FUNCTION(LuaMisc, GetFrameTime, "float GetFrameTime()",
                    "Get the number of seconds the last frame lasted");
LUA_SCRIPT_FUNCTION(LuaMisc, GetAverageFrameTime, "float GetAverageFrameTime()",
                    "Get the average number of seconds the last frame lasted");
LUA_SCRIPT_FUNCTION(LuaMisc, GetTotalTime, "float GetTotalTime()",
                    "Get the number of seconds the game has been running");
LUA_SCRIPT_FUNCTION(LuaMisc, GameSetName, "nil GameSetName(name)",
                    "sets the name of the project currently worked on");
LUA_SCRIPT_FUNCTION(LuaMisc, SetUserDirectory, "nil SetUserDirectory(project)",
                    "Set the current quorvane user directory");
LUA_SCRIPT_FUNCTION(LuaMisc, GetTextFileContents, "string GetTextFileContents(name)",
                    "returns a string containing the contents of a .txt file");
LUA_SCRIPT_FUNCTION(LuaMisc, VectorNormalize, "Vector3 VectorNormalize(vecIndex)",
                    "Normalize a Vector3 value.");
LUA_SCRIPT_FUNCTION(LuaMisc, ScriptEnumSetValues, "nil ScriptEnumSetValues(stringSetName,valueName1)",
                    "Add a String Set Value");
LUA_SCRIPT_FUNCTION(LuaMisc, FontCreate, "nil FontCreate(face_name,point_size,weight)",
                    "Create a .font file from a system resource\nweight:  0 = normal, 1 = bold");
LUA_SCRIPT_FUNCTION(LuaMisc, ConvertWorkingMesh, "fileList ConvertWorkingMesh(wmesh_file,d3dmesh_file)",
                    "Convert a wmesh to a d3d file");

namespace {

// The lowest time scale: at 0 no frame update would run, so no script or input could raise it again.
constexpr float kMinTimeScale = 0.01f;
constexpr float kMaxTimeScale = 10.0f;
// A text file read whole by a script is refused beyond this size.
constexpr int64_t kMaxTextFileSize = 64 * 1024 * 1024;

// Point sizes a system font is made in; beyond them the glyph sizes the font computes overflow.
constexpr int32_t kMinFontPointSize = 1;
constexpr int32_t kMaxFontPointSize = 1000;
constexpr int32_t kNormalWeight = 400;
constexpr int32_t kBoldWeight = 700;

// Whether a path holds a ".." component (between '/' or '\\' separators).
bool HoldsParentStep(const String &path) {
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of("\\/", start);
        if (end == String::npos)
            end = path.size();
        if (end - start == 2 && path[start] == '.' && path[start + 1] == '.')
            return true;
        start = end + 1;
    }
    return false;
}

void PushMiscText(lua_State *L, const String &text) {
    lua_pushlstring(L, text.data(), text.size());
}

// Writes the object as a meta stream file of that name; true once the file is in place.
template <class T> bool WriteResource(T &object, const String &name, String *writtenTo = nullptr) {
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr, MetaOp_Serialize,
                         &Meta::MetaOperation_Serialize, &stream);
    if (writtenTo)
        *writtenTo = stream.mFileName;
    return stream.Close();
}

} // namespace

// ---- Engine control ----

static int luaDoString(lua_State *L) {
    LuaCallFrame frame(L, sDoStringReg);
    frame.Trace();
    const String text = LuaArguments::ReadString(L, 1);
    const DCArray<String> results = ScriptManager::ExecuteCommand(text);
    lua_settop(L, 0);
    if (!lua_checkstack(L, results.mSize + 1))
        return 0;
    for (int32_t i = 0; i < results.mSize; ++i)
        PushMiscText(L, results.mpStorage[i]);
    return results.mSize;
}

static int luaExecute(lua_State *L) {
    LuaCallFrame frame(L, sExecuteReg);
    frame.Trace();
    const int count = lua_gettop(L);
    const String file = LuaArguments::ReadString(L, 1);
    const String parameters = LuaArguments::ReadString(L, 2);
    const String verb = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    // The emulation opens web addresses only, through the platform layer: never a shell.
    const Windows::HINSTANCE result =
        Windows::ShellExecute(nullptr, count >= 3 ? verb.c_str() : nullptr, file.c_str(),
                              count >= 2 ? parameters.c_str() : nullptr, nullptr, 1);
    const auto code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    if (code < 33) {
        if (ConsoleBase *console = ScriptManager::Console(nullptr))
            *console << "Error: " << static_cast<int32_t>(code) << "\n";
        // A game opens web addresses within the opener's bounds: past them the hand-off is refused.
        const bool opening = count < 3 || verb == "open";
        if (opening && Cocoa::Workspace::LastOutcome() == Cocoa::Workspace::Outcome::kTooSoon)
            LuaCallFrame::WarnArgument(L, 1, "\"%s\" is not opened: a game opens at most one web address a second",
                                       file.c_str());
        else if (opening && Cocoa::Workspace::LastOutcome() == Cocoa::Workspace::Outcome::kTooMany)
            LuaCallFrame::WarnArgument(
                L, 1, "\"%s\" is not opened: at most four web addresses are being opened at once", file.c_str());
    }
    return frame.Return(0);
}

static int luaLoadScript(lua_State *L) {
    LuaCallFrame frame(L, sLoadScriptReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    ScriptManager::SetPendingScript(name);
    return frame.Return(0);
}

static int luaScriptManagerGetCurrentScriptName(lua_State *L) {
    LuaCallFrame frame(L, sScriptManagerGetCurrentScriptNameReg);
    if (!frame.Expect(0))
        return 0;
    PushMiscText(L, ScriptManager::GetCurrentScriptName());
    return frame.Return(1);
}

static int luaGarbageCollect(lua_State *L) {
    LuaCallFrame frame(L, sGarbageCollectReg);
    if (!frame.Expect(0))
        return 0;
    ScriptManager::CollectGarbage();
    return frame.Return(0);
}

static int luaTrace(lua_State *L) {
    LuaCallFrame frame(L, sTraceReg);
    if (!frame.Expect(2))
        return 0;
    if (lua_isstring(L, 1))
        ScriptManager::SetFunctionTrace(lua_tostring(L, 1), lua_toboolean(L, 2) != 0);
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaPrint(lua_State *L) {
    LuaCallFrame frame(L, sPrintReg);
    frame.Trace();
    // Scripts write through Lua's own print, which reaches "ScriptOutput".
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaTest(lua_State *L) {
    LuaCallFrame frame(L, sTestReg);
    if (!frame.Expect(0))
        return 0;
    return frame.Return(1);
}

static int luaEngineQuit(lua_State *L) {
    LuaCallFrame frame(L, sEngineQuitReg);
    if (!frame.Expect(0))
        return 0;
    Windows::PostQuitMessage(1);
    return frame.Return(0);
}

static int luaFullScreen(lua_State *L) {
    LuaCallFrame frame(L, sFullScreenReg);
    frame.Trace();
    const bool full = lua_gettop(L) < 1 || lua_toboolean(L, 1);
    lua_settop(L, 0);
    // The device is made again for the new mode at the end of the next present.
    if (full && RenderDevice::mbWindowed) {
        RenderDevice::ToggleWindowed();
    } else if (!full && !RenderDevice::mbWindowed) {
        RenderDevice::ToggleWindowed();
        GameWindowHooks::ApplyWindowPosition();
    }
    return frame.Return(0);
}

static int luaEditorMode(lua_State *L) {
    LuaCallFrame frame(L, sEditorModeReg);
    if (!frame.Expect(0))
        return 0;
    // The game window has no editor mode: the game mode stays current.
    return frame.Return(0);
}

static int luaGameMode(lua_State *L) {
    LuaCallFrame frame(L, sGameModeReg);
    if (!frame.Expect(0))
        return 0;
    // The game mode is always the current one (there is no editor mode to leave).
    return frame.Return(0);
}

static int luaSetTimeScale(lua_State *L) {
    LuaCallFrame frame(L, sSetTimeScaleReg);
    if (!frame.Expect(1))
        return 0;
    const float scale = LuaArguments::ReadFloat(L, 1);
    lua_settop(L, 0);
    gTimeScale = scale > kMaxTimeScale ? kMaxTimeScale : (scale > kMinTimeScale ? scale : kMinTimeScale);
    gbResetFrameTimeHistory = true;
    return frame.Return(0);
}

static int luaDeveloperKeyPressed(lua_State *L) {
    LuaCallFrame frame(L, sDeveloperKeyPressedReg);
    if (!frame.Expect(0))
        return 0;
    // The chord Alt, Caps Lock and Q, asked in that order.
    bool pressed = true;
    for (Windows::INT key : {0x12, 0x14, 0x51})
        if (!(Windows::GetAsyncKeyState(key) & 0x8000)) {
            pressed = false;
            break;
        }
    lua_pushboolean(L, pressed);
    return frame.Return(1);
}

// ---- Saving and loading ----

static int luaSaveGame(lua_State *L) {
    LuaCallFrame frame(L, sSaveGameReg);
    frame.Trace();
    const String given = LuaArguments::ReadString(L, 1);
    // The save goes under the name's last part, in the save folder, whatever folders precede it;
    // a name that climbs out of a folder ("..") means another place than that one: nothing is
    // saved, and the line is named.
    if (HoldsParentStep(given)) [[unlikely]] {
        ScriptArguments::WarnExpected(L, 1, "a save name with no \"..\" in it");
        lua_settop(L, 0);
        lua_pushboolean(L, false);
        return frame.Return(1);
    }
    String name = String::GetFileName(given);
    lua_settop(L, 0);
    if (!name.empty()) {
        if (gpFileSys)
            gpFileSys->ResetWorkingDirectory();
        // A save that could not be written answers false, so that the script can tell; a written one
        // answers nothing, as the function always has.
        if (!SaveGame::Save(name)) {
            lua_pushboolean(L, false);
            return frame.Return(1);
        }
    }
    return frame.Return(0);
}

static int luaSaveGameIncremental(lua_State *L) {
    LuaCallFrame frame(L, sSaveGameIncrementalReg);
    frame.Trace();
    const String base = LuaArguments::ReadString(L, 1);
    // As for SaveGame: a name that climbs out of a folder ("..") saves nothing, and the line is named.
    if (HoldsParentStep(base)) [[unlikely]] {
        ScriptArguments::WarnExpected(L, 1, "a save name with no \"..\" in it");
        lua_settop(L, 0);
        PushMiscText(L, String());
        return frame.Return(1);
    }
    lua_settop(L, 0);
    String name = base.empty() ? String() : SaveGame::GetIncrementalSaveName(base);
    // The name of a save that could not be written is not handed out: the script gets "", as for
    // nothing saved.
    if (!name.empty() && !SaveGame::Save(name))
        name.clear();
    PushMiscText(L, name);
    return frame.Return(1);
}

static int luaLoadGame(lua_State *L) {
    LuaCallFrame frame(L, sLoadGameReg);
    frame.Trace();
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    if (!name.empty()) {
        // The next three frames are drawn but not shown, while the load replaces the world.
        RenderDevice::AddRenderDelay(3);
        SaveGame::RequestLoad(name);
    }
    return frame.Return(0);
}

static int luaSaveLoadGetRuntimeProperties(lua_State *L) {
    LuaCallFrame frame(L, sSaveLoadGetRuntimePropertiesReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    Handle<PropertySet> set = SaveGame::GetRuntimeProperties(name);
    if (set.GetObject())
        ScriptManager::PushValue(L, &set,
                                 MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaSaveLoadClearRuntimeProperties(lua_State *L) {
    LuaCallFrame frame(L, sSaveLoadClearRuntimePropertiesReg);
    if (!frame.Expect(0))
        return 0;
    SaveGame::ClearRuntimeProperties();
    return frame.Return(0);
}

// ---- The clock ----

static int luaGetFrameTime(lua_State *L) {
    LuaCallFrame frame(L, sGetFrameTimeReg);
    if (!frame.Expect(0))
        return 0;
    lua_pushnumber(L, gFrameTime);
    return frame.Return(1);
}

static int luaGetAverageFrameTime(lua_State *L) {
    LuaCallFrame frame(L, sGetAverageFrameTimeReg);
    if (!frame.Expect(0))
        return 0;
    lua_pushnumber(L, gAverageFrameTime);
    return frame.Return(1);
}

static int luaGetTotalTime(lua_State *L) {
    LuaCallFrame frame(L, sGetTotalTimeReg);
    if (!frame.Expect(0))
        return 0;
    lua_pushnumber(L, gTotalTime);
    return frame.Return(1);
}

// ---- Utilities ----

static int luaGameSetName(lua_State *L) {
    LuaCallFrame frame(L, sGameSetNameReg);
    if (!frame.Expect(1))
        return 0;
    ProjectName() = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaSetUserDirectory(lua_State *L) {
    // A path longer than any folder's is the script's mistake, raised at its line before anything of
    // the call is set up (the error leaves this function at once). It would be kept in the settings
    // every game of the engine shares.
    constexpr size_t kMaxUserDirectory = 4096;
    size_t given = 0;
    if (lua_type(L, 1) == LUA_TSTRING && (lua_tolstring(L, 1, &given), given > kMaxUserDirectory))
        return luaL_argerror(L, 1, "a path of at most 4096 bytes expected");
    LuaCallFrame frame(L, sSetUserDirectoryReg);
    if (!frame.Expect(1))
        return 0;
    const String directory = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    Windows::HKEY key = nullptr;
    if (Windows::RegCreateKeyEx(Windows::HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, 0x2001F, nullptr,
                                &key, nullptr) == 0) {
        Windows::RegSetValueEx(key, "QUORVANE_USER_DIRECTORY", 0, Windows::REG_SZ,
                               reinterpret_cast<const Windows::BYTE *>(directory.c_str()),
                               static_cast<Windows::DWORD>(directory.size() + 1));
        Windows::RegCloseKey(key);
        Windows::SendMessageTimeout(reinterpret_cast<Windows::HWND>(static_cast<uintptr_t>(0xFFFF)), 0x1A, 0,
                                    0, 0, 100, nullptr);
    }
    return frame.Return(0);
}

static int luaGetTextFileContents(lua_State *L) {
    LuaCallFrame frame(L, sGetTextFileContentsReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    String text;
    // Only files inside the search directories are read.
    if (gpFileSys && SaveGame::IsSafeName(name) && gpFileSys->FileExists(name)) {
        if (FileInterface *file = gpFileSys->OpenFile(name, FileInterface::kModeRead)) {
            const int64_t size = file->GetSize();
            // The text becomes a string the scripts hold: a file is read only when it fits both the
            // cap and the room left under the scripts' memory limit.
            const size_t limit = ScriptMemory::Limit();
            const size_t used = ScriptMemory::InUse() + HeldForScripts::Bytes();
            const int64_t spare = used < limit ? static_cast<int64_t>(limit - used) : 0;
            const int64_t room = spare < kMaxTextFileSize ? spare : kMaxTextFileSize;
            if (size > room) [[unlikely]]
                LuaCallFrame::WarnArgument(L, 1,
                                           "names a file of %lld bytes, more than a script may read whole "
                                           "(%lld): the result is \"\"",
                                           static_cast<long long>(size), static_cast<long long>(room));
            else if (size > 0) {
                std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
                file->Seek(0, FileInterface::kSeekBegin);
                const int32_t read = file->Read(buffer.data(), static_cast<int32_t>(size));
                buffer[read > 0 ? static_cast<size_t>(read) : 0] = '\0';
                // The text ends at the file's first zero byte.
                text = String(buffer.data());
                String::TrimWhitespace(text);
            }
            // Closing also frees the file.
            file->Close();
        }
    }
    PushMiscText(L, text);
    return frame.Return(1);
}

static int luaVectorNormalize(lua_State *L) {
    LuaCallFrame frame(L, sVectorNormalizeReg);
    frame.Trace();
    Vector3 vector(0.0f, 0.0f, 0.0f);
    ScriptManager::GetVector3(L, 1, vector);
    const float target = lua_gettop(L) >= 2 ? LuaArguments::ReadFloat(L, 2) : 1.0f;
    lua_settop(L, 0);
    const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    if (!(length < 1e-20f)) {
        const float factor = target / length;
        vector = Vector3(vector.x * factor, vector.y * factor, vector.z * factor);
    }
    ScriptManager::PushVector3(L, vector);
    return frame.Return(1);
}

static int luaScriptEnumSetValues(lua_State *L) {
    {
        LuaCallFrame frame(L, sScriptEnumSetValuesReg);
        frame.Trace();
        const String listName = LuaArguments::ReadString(L, 1);
        DCArray<String> values;
        for (int i = 2; i <= lua_gettop(L); ++i)
            values.Push_Back(LuaArguments::ReadString(L, i));
        lua_settop(L, 0);
        // A new list is kept for the program's life: the scripts' memory limit counts it for good.
        const size_t bytes = ScriptEnum::NewListBytes(listName, values);
        if (ScriptMemory::MayHold(L, bytes)) {
            ScriptEnum::GetListDescription(listName, values);
            HeldForScripts::Charge(bytes);
            return frame.Return(0);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

// ---- Authoring tools ----

static int luaFontCreate(lua_State *L) {
    LuaCallFrame frame(L, sFontCreateReg);
    if (!frame.Expect(3))
        return 0;
    const String face = LuaArguments::ReadString(L, 1);
    const int32_t pointSize = LuaArguments::ReadIndex(L, 2);
    const int32_t weight = LuaArguments::ReadIndex(L, 3) == 0 ? kNormalWeight : kBoldWeight;
    lua_settop(L, 0);
    if (pointSize < kMinFontPointSize || pointSize > kMaxFontPointSize) {
        if (ConsoleBase *console = frame.Error())
            *console << "Point size " << pointSize << " is out of range!\n";
        return frame.Return(0);
    }
    // The font's name, of which its file and page names are made, comes from the face: it must
    // stay inside the game's folders before anything is made.
    char fontName[512];
    std::snprintf(fontName, sizeof fontName, weight == kBoldWeight ? "%s_%d_bold" : "%s_%d", face.c_str(), pointSize);
    if (!LuaArguments::StaysInside(frame, String(fontName)))
        return frame.Return(0);

    Font font;
    font.CreateFromSystemFont(face, pointSize, weight);
    if (gpFileSys)
        gpFileSys->ChangeDirectory(String(".\\Fonts\\"));
    String fileName = font.mName;
    String::SetExtension(fileName, "font");
    String written;
    if (WriteResource(font, fileName, &written))
        if (ConsoleBase *console = ScriptManager::Console("FileSystem"))
            *console << "Created \"" << written << "\".\n";
    return frame.Return(0);
}

// Checks no count. A third to fifth argument (a flag and two numbers) may follow the two names;
// no conversion reads them.
static int luaConvertWorkingMesh(lua_State *L) {
    LuaCallFrame frame(L, sConvertWorkingMeshReg);
    frame.Trace();
    String workingName = LuaArguments::ReadString(L, 1);
    String meshName = LuaArguments::ReadString(L, 2);
    String::SetExtension(meshName, "d3dmesh");
    lua_settop(L, 0);

    if (gpFileSys)
        gpFileSys->CompleteName(workingName);
    WorkingMesh working;
    {
        MetaStream stream;
        // The stream reports a file it cannot open or read.
        if (!stream.Open(String::GetFileName(workingName), MetaStream::eMode_Read))
            return frame.Return(1);
        PerformMetaOperation(&working, MetaClassDescription_Typed<WorkingMesh>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        if (stream.HasFailed())
            return frame.Return(1);
    }
    if (!LuaArguments::StaysInside(frame, meshName))
        return frame.Return(1);

    // The mesh's buffers are the render device's: the game window makes it.
    ScriptApiHooks::CreateGameWindow();
    D3DMesh mesh;
    mesh.mName = String::GetFileName(meshName);
    // A mesh that cannot be converted (with the conversion's own line) is not written as if it had been.
    if (!WorkingMeshConversion::Convert(mesh, working) || !WriteResource(mesh, meshName))
        return frame.Return(1);
    if (ConsoleBase *console = ScriptManager::Console(nullptr))
        *console << "Saved to:\"" << meshName << "\"\n";
    const Set<String> textures = mesh.GetTextureNames();
    if (!lua_checkstack(L, static_cast<int>(textures.size()) + 1))
        return frame.Return(1);
    PushMiscText(L, meshName);
    for (const String &texture : textures)
        PushMiscText(L, texture);
    return frame.Return(1);
}
