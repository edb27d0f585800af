#include "engine/GameEngine.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/WindowsCompat/LaunchClock.h"
#include "Shared/WindowsCompat/WinDialogs.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "core/Color.h"
#include "core/PerfCounter.h"
#include "core/Random.h"
#include "core/Polar.h"
#include "core/Rect.h"
#include "core/Vector3.h"
#include "engine/CGameWinMessageMap.h"
#include "engine/GameEngineCommand.h"
#include "engine/GameEngineObjects.h"
#include "engine/GameSystemVolumes.h"
#include "engine/GameWindow.h"
#include "meta/ContainerDescriptions.h"
#include "meta/GameSystem.h"
#include "meta/InterpolateIntrinsic.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription.h"
#include "meta/NameTable.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationMetaOperations.h"
#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationSubsystem.h"
#include "animation/KeyframedValue.h"
#include "animation/ProceduralEyes.h"
#include "animation/ProceduralEyes_EyeLid_Value.h"
#include "animation/ProceduralEyes_Eye_Value.h"
#include "animation/Procedural_LookAt.h"
#include "animation/Procedural_LookAt_Value.h"
#include "animation/StyleGuideRef.h"
#include "animation/WalkAnimator.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreSubsystem.h"
#include "chore/PlaybackController.h"
#include "dialog/AudioData.h"
#include "dialog/AudioSound.h"
#include "dialog/DialogBase.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogSubsystem.h"
#include "dialog/SoundMix.h"
#include "dialog/Subtitle.h"
#include "dialog/VoiceSound.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/GameShell/GameThread.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "render/RenderDevice.h"
#include "scriptapi/MoviePlayback.h"
#include "scriptapi/ScriptApiHooks.h"
#include "render/RenderObject_Mesh.h"
#include "render/RenderObject_Text.h"
#include "resource/CachedObjInterface.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/Preferences.h"
#include "resource/PropertySet.h"
#include "resource/ResourceSubsystem.h"
#include "resource/SaveGame.h"
#include "scene/GameWindowHooks.h"
#include "scene/Camera.h"
#include "scene/LightType.h"
#include "scene/Mover.h"
#include "scene/NavCam.h"
#include "scene/Scene.h"
#include "scene/SceneSubsystem.h"
#include "scene/Trigger.h"
#include "script/FrameTime.h"
#include "script/GameLogic.h"
#include "script/InputMapper.h"
#include "script/LuaCallFrame.h"
#include "script/LuaCompat.h"
#include "script/Periodic.h"
#include "script/Rule.h"
#include "script/ScriptGuard.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptSandbox.h"
#include "script/ScriptMemory.h"

GameEngineObjects *gpEngineObjects = nullptr;
constinit bool gbApplicationActive = false;

namespace {

constexpr const char *kBootCommandLine = "LoadScript _boot.lua";
constexpr float kFrameCapSeconds = 1.0f / 24.0f;
// On a display frames wait for its refresh when presented; headless frames keep that pace.
constexpr double kHeadlessFrameMilliseconds = 1000.0 / 60.0;
// When the next headless frame is due, on the frame clock; 0 before the first.
constinit double gNextHeadlessFrame = 0.0;

String gExePath;
constinit bool gbAssertEnabled = false;
constinit bool gbAssertReporting = false;
// Whether the loop last asked for the system cursor to show.
constinit bool gbCursorShown = true;
// Whether the current run has advanced the world at least once.
constinit bool gbWorldAdvanced = false;
// Whether the scripts were idle at the end of the frame before.
constinit bool gbScriptsIdleBefore = false;
// Whether a scene was open at any frame of the current run, and whether the run was found unable to
// go on (it is said once).
constinit bool gbSceneWasOpen = false;
constinit bool gbStuckReported = false;
// Whether the frame before found the run unable to do more by itself: it is said only once a whole
// frame has passed so, since a quit the scripts asked for in that frame ends the run at its end.
constinit bool gbStuckBefore = false;
using StuckHandler = void (*)(bool afterError, bool sceneWasOpen);
constinit StuckHandler gpStuckHandler = nullptr;
// The system log's error count when the engine started: a headless run that logged an error ends as
// soon as its scripts are idle.
constinit unsigned gErrorsAtStart = 0;
using ConsoleListenerFactory = FunctionBase *(*)();
constinit ConsoleListenerFactory gpConsoleListenerFactory = nullptr;

void DrivePlatformCursor(bool show) {
    if (show) {
        while (Windows::ShowCursor(Windows::TRUE) < 0) {
        }
    } else {
        while (Windows::ShowCursor(Windows::FALSE) > 0) {
        }
    }
}

// The program directory: the absolute module path cut after its last '\'.
String ProgramDirectory() {
    char module[1024] = {};
    Windows::GetModuleFileName(Windows::GetModuleHandle("quorvane.mll"), module, sizeof(module));
    char full[1024] = {};
    if (!Windows::_fullpath(full, module, sizeof(full)))
        std::snprintf(full, sizeof(full), "%s", module);
    String directory(full);
    const size_t separator = directory.rfind('\\');
    if (separator != String::npos)
        directory.resize(separator + 1);
    return directory;
}

// Makes the folder the process's working directory; when it cannot be entered the program stays
// where it started.
void EnterFolder(const String &folder) {
    if (chdir(FixPathSeparators(folder.c_str())) != 0)
        return;
}

void AddSearchDirectory(const String &path, bool home) {
    auto *directory = new DirectoryWin32();
    gpEngineObjects->mDirectories.push_back(directory);
    directory->SetPath(path, true);
    gpEngineObjects->mpFileSys->AddDirectory(directory);
    if (home) {
        gpEngineObjects->mpFileSys->SetHomeDirectory(directory);
        directory->Refresh();
    }
}

void InstallIntrinsicMetaOperations() {
    RegisterIntrinsicSerializers();
    RegisterIntrinsicToString();
    RegisterIntrinsicFromString();
    RegisterIntrinsicMouseWheel();
    RegisterIntrinsicObjectState();
    RegisterCreateKeyFramedValueMetaOps();
    RegisterCreateAnimMixerMetaOps();
    Animation::RegisterAllocCachedObjectInfo();
    RegisterIntrinsicEquivalence();
    RegisterInterpolateMetaOps();
}

// The descriptions that start-up builds ahead of their first use, in start-up order.
void BuildStartupDescriptions() {
    MetaClassDescription_Typed<Rect>::GetMetaClassDescription();
    MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
    MetaClassDescription_Typed<Color>::GetMetaClassDescription();
    MetaClassDescription_Typed<Polar>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<d_bool>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<float>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Vector3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Quaternion>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Color>>::GetMetaClassDescription();
    // Compressed keys and Animation join here as they land.
    MetaClassDescription_Typed<LightType>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes_Eye_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes_EyeLid_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<NavCam::EnumMode>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Handle<PropertySet>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Vector3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Rule>::GetMetaClassDescription();
    MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, StyleGuideRef>>::GetMetaClassDescription();
    MetaClassDescription_Typed<StyleGuideRef>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Handle<AudioData>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Set<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
}

// The script named by the preference "LUA System File", when it names a file the search finds.
void RunSystemScript() {
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    String name;
    if (!prefs || !prefs->GetKeyValue("LUA System File", name, true) || name.empty())
        return;
    if (!gpFileSys || !gpFileSys->FileExists(name))
        return;
    if (lua_State *L = ScriptManager::GetLuaState()) {
        // Timed from here: the engine's start-up before it is no script's time.
        ScriptGuard::NewFrame();
        LuaCompat::DoFile(L, name.c_str());
    }
}

// Whether no script thread is left and nothing waits for the next update to start one: no script,
// scene or saved game to be loaded.
bool ScriptsIdle() {
    return ScriptManager::GetThreads().mCount == 0 && !ScriptManager::HasPendingScript() &&
           !Scene::IsAnySceneQueued() && !SaveGame::IsLoadPending();
}

// A controller that reaches its end by itself (a walk, a chore or a sound played once, a fade-out):
// its end may start a script (a trigger reached, a callback). Looping, paused, empty and outside-driven
// controllers play on or stand still for ever.
bool EndsByItself(const PlaybackController &controller) {
    const int32_t flags = controller.mFlags.mFlags;
    if (flags & PlaybackController::kEnded)
        return true;
    if (!controller.GetActive() || controller.GetPaused() || (flags & PlaybackController::kDrivenFromOutside) ||
        controller.mLength < 0.0001f)
        return false;
    return !(flags & PlaybackController::kLooping) || (flags & PlaybackController::kFadingOut);
}

// Whether anything of the world can still start a script without input: a conversation (running,
// waiting to begin), a subtitle (its callbacks), or a controller that ends by itself. The walk over the
// controllers stops at the first that ends.
bool WorldCanStartAScript() {
    const DialogManager &dialogs = DialogManager::Get();
    if (!dialogs.mRunning.empty() || !dialogs.mPending.empty() || dialogs.mQueuedID != -1)
        return true;
    if (Subtitle::List().mCount > 0)
        return true;
    for (const PlaybackController *controller = PlaybackController::GetList().mpHead; controller;
         controller = controller->mpNext)
        if (EndsByItself(*controller))
            return true;
    return false;
}

// Whether the scripts are idle now and were at the end of the frame before. Agents of an active scene
// get their set-up call at the update after they were made: with a scene, the scripts must have been
// idle at the end of the frame before too.
bool ScriptsSettled() {
    const bool idleBefore = gbScriptsIdleBefore;
    gbScriptsIdleBefore = ScriptsIdle();
    return gbScriptsIdleBefore && (idleBefore || !Scene::IsAnySceneActive());
}

// Says once that the run can do nothing more by itself when the boot opened no scene and left nothing
// to run: an empty boot script, or one that only printed.
void ReportNothingStarted(bool headless) {
    if (gbStuckReported || gbSceneWasOpen)
        return;
    gbStuckReported = true;
    if (ConsoleBase *console = WarningConsoleFor("GameEngine"))
        *console << "The boot script opened no scene, left no script thread and queued nothing to load: nothing "
                 << (headless ? "more can happen, and the headless run ends." : "can happen in the game window.")
                 << "\n";
}

// Without a display no input can arrive, and a run ends once nothing more can happen: the world has
// advanced, the scripts are idle, and either an error was logged since the engine started (the run has
// failed, and no script is left to go on) or nothing of the world can start a script.
//
// On a display the player's input keeps a game going while a scene is open or an input mapper is
// active. A windowed game with neither, its scripts idle and nothing of the world that could start a
// script, after an error or after a boot that never opened a scene, can never go on: the shell is
// told once, and shows why.
bool NothingLeftToRun() {
    if (!gbWorldAdvanced)
        return false;
    // A game asked to end (a signal, the alert's Quit, the end limit) unwinds its scripts: that it
    // then has nothing left to run is its way out, not a game that cannot go on, and goes unsaid.
    if (ScriptGuard::Quitting())
        return !Cocoa::Display::Available();
    if (!Cocoa::Display::Available()) {
        if (Scene::IsAnySceneActive())
            gbSceneWasOpen = true;
        if (!ScriptsSettled() || (SystemLog::ErrorCount() == gErrorsAtStart && WorldCanStartAScript())) {
            gbStuckBefore = false;
            return false;
        }
        if (SystemLog::ErrorCount() != gErrorsAtStart || gbSceneWasOpen)
            return true;
        if (!std::exchange(gbStuckBefore, true))
            return false;
        ReportNothingStarted(true);
        return true;
    }
    if (gbStuckReported)
        return false;
    if (Scene::IsAnySceneActive()) {
        gbSceneWasOpen = true;
        gbScriptsIdleBefore = false;
        gbStuckBefore = false;
        return false;
    }
    if (!ScriptsSettled() || InputMapper::IsAnyActive() || WorldCanStartAScript()) {
        gbStuckBefore = false;
        return false;
    }
    const bool failed = SystemLog::ErrorCount() != gErrorsAtStart;
    if ((!failed && gbSceneWasOpen) || !std::exchange(gbStuckBefore, true))
        return false;
    if (!failed)
        ReportNothingStarted(false);
    gbStuckReported = true;
    if (gpStuckHandler)
        gpStuckHandler(failed, gbSceneWasOpen);
    return false;
}

// The agent under the cursor of the game window, for the input mapper's rollovers.
bool PickAgentUnderCursor(Agent *&agent, float &x, float &y) {
    agent = nullptr;
    x = 0.0f;
    y = 0.0f;
    GameWindow *window = gpGameWindow;
    if (!window)
        return false;
    window->GetCursorNormalizedPos(x, y);
    // Game-selectable objects only.
    agent = window->PickAgentAtCursor(1).get();
    return true;
}

// The game window's client size, for the cameras' projections; false while there is no window.
bool GameWindowClientSize(int32_t &width, int32_t &height) {
    GameWindow *window = gpGameWindow;
    Windows::RECT rect;
    if (!window || !window->m_hWnd || !Windows::GetClientRect(window->m_hWnd, &rect))
        return false;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return true;
}

// A camera cut: the frame drawn next is not shown.
void SkipNextPresent() { RenderDevice::AddRenderDelay(1); }

// The game window back where its preferences keep it.
void GameWindowApplyPosition() {
    if (GameWindow *window = gpGameWindow)
        window->ApplyWindowPosition();
}

// The cursor in client pixels, for the script functions' screen space.
bool GameWindowCursorClientPos(int32_t &x, int32_t &y) {
    GameWindow *window = gpGameWindow;
    if (!window || !window->m_hWnd)
        return false;
    const Windows::POINT point = window->GetCursorClientPos();
    x = point.x;
    y = point.y;
    return true;
}

Agent *GameWindowPickAgentAt(int32_t x, int32_t y, int32_t selectionMask) {
    GameWindow *window = gpGameWindow;
    return window ? window->PickAgentAt(x, y, selectionMask).get() : nullptr;
}

// The window's flag for a mouse away from it (the system cursor shows then).
bool GameWindowMouseOutside() {
    GameWindow *window = gpGameWindow;
    return !window || window->mbShowSystemCursor;
}

void GameWindowSetCursorClientPos(int32_t x, int32_t y) {
    if (GameWindow *window = gpGameWindow)
        window->SetCursorClientPos(Windows::POINT{x, y});
}

void GameWindowConfineCursor(bool confine) {
    if (GameWindow *window = gpGameWindow)
        window->ConfineCursor(confine);
}

void GameWindowClipCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (GameWindow *window = gpGameWindow)
        window->ClipCursorToRect(Windows::POINT{left, top}, Windows::POINT{right, bottom});
}

// The seams of the layers below that the engine fills: filled at start-up, cleared at shutdown.
void InstallEngineSeams() {
    GameWindowHooks &window = GameWindowHooks::Get();
    window.clientSize = &GameWindowClientSize;
    window.cursorClientPos = &GameWindowCursorClientPos;
    window.pickAgentAt = &GameWindowPickAgentAt;
    window.applyWindowPosition = &GameWindowApplyPosition;
    window.mouseOutside = &GameWindowMouseOutside;
    window.setCursorClientPos = &GameWindowSetCursorClientPos;
    window.confineCursor = &GameWindowConfineCursor;
    window.clipCursorToRect = &GameWindowClipCursorToRect;
    ScriptHooks::Get().isExecutingCommandLine = &IsExecutingCommandLine;
    ScriptHooks::Get().pickAgentUnderCursor = &PickAgentUnderCursor;
    Camera::SetClientSizeSource(&GameWindowClientSize);
    NavCam::SetPresentSkipHook(&SkipNextPresent);
    ScriptApiHooks::Get().createGameWindow = &CreateGameWindow;
    // A script that runs without yielding still answers the main thread's parks.
    ScriptGuard::SetCheckIn(&GameThreadCheckIn);
}

void RemoveEngineSeams() {
    GameWindowHooks::Get() = GameWindowHooks();
    ScriptHooks::Get().isExecutingCommandLine = nullptr;
    ScriptHooks::Get().pickAgentUnderCursor = nullptr;
    Camera::SetClientSizeSource(nullptr);
    NavCam::SetPresentSkipHook(nullptr);
    ScriptApiHooks::Get() = ScriptApiHooks();
    ScriptGuard::SetCheckIn(nullptr);
    // The game has ended: a quit it was given does not carry over to a later one in this process.
    ScriptGuard::Reset();
}

// The world update of one frame, in its fixed order: controllers, sounds, scenes, input, scripts, then the
// animated world. Steps of subsystems that do not exist yet are named where their call goes.
void AdvanceWorld() {
    PlaybackController::UpdateAll(gFrameTime);
    const SoundMix mix{GameSystemVolumes::GetVoiceVolume(), GameSystemVolumes::GetSFXVolume(),
                       GameSystemVolumes::GetMusicVolume(), gTimeScale};
    VoiceSound::UpdateAll(mix);
    AudioSound::UpdateAll(mix);
    Scene::UpdateAll();
    InputMapper::ProcessEvents();
    PropertySet::CallPendingCallbacks();
    SaveGame::ProcessPendingLoad();
    ScriptManager::Update(gFrameTime);
    PropertySet::CallPendingCallbacks();
    DialogManager::Get().Update();
    PropertySet::CallPendingCallbacks();
    ChoreInst::UpdateAll();
    AnimationManager::UpdateAll(~int32_t(1));
    PropertySet::CallPendingCallbacks();
    NavCam::UpdateAll();
    Mover::UpdateAll(gFrameTime);
    Trigger::UpdateAll();
    Periodic::UpdateAll();
    WalkAnimator::UpdateAll(gFrameTime);
    AnimationManager::UpdateAll(1);
    PropertySet::CallPendingCallbacks();
}

// The frame's drawing: the active scenes in render-priority order, then the window mode's own.
void DrawFrame() {
    GameWindow *window = gpGameWindow;
    if (!window)
        return;
    if (RenderDevice::mbRenderEnabled) {
        RenderDevice::BeginScene();
        RenderDevice::Clear();
        for (Scene *scene = Scene::GetFirstActiveScene(); scene; scene = Scene::GetNextActiveScene(scene)) {
            if (scene->IsHidden())
                continue;
            scene->Render();
            RenderDevice::DrawLines();
            RenderDevice::ClearZBuffer();
        }
        if (window->mpCurrentMode)
            window->mpCurrentMode->Draw();
        RenderDevice::EndScene();
        RenderDevice::Present();
    }
    if (window->mpCurrentMode)
        window->mpCurrentMode->AfterFrame();
}

} // namespace

// ---- Entry and start-up ----

bool InitMovieToolbox() {
    return true;
}

int32_t GameThreadMain() {
    NameTable::Enable();
    return WinMain(nullptr, nullptr, "", 0);
}

int32_t WinMain(Windows::HINSTANCE instance, Windows::HINSTANCE previous, const char *commandLine,
                int32_t show) {
    char path[1024] = {};
    Windows::GetModuleFileName(nullptr, path, sizeof(path));
    GameEngine_SetExePath(path);
    return GameEngine_Start(instance, previous, commandLine, show);
}

void GameEngine_SetExePath(const char *path) {
    gExePath = path;
}

const char *GameEngine_GetExePath() {
    return gExePath.c_str();
}

int32_t GameEngine_Start(Windows::HINSTANCE, Windows::HINSTANCE, const char *, int32_t) {
    GameEngine_Initialize();
    const int32_t result = GameEngine_RunCommand(kBootCommandLine);
    GameEngine_Shutdown();
    return result;
}

void GameEngine_Initialize() {
    if (gpEngineObjects)
        return;
    gpEngineObjects = new GameEngineObjects;
    // Every start draws the random numbers (eyes, idles, acting) that a program's first start draws.
    Random::Restart();
    gErrorsAtStart = SystemLog::ErrorCount();
    gpEngineObjects->mpFileSys = new FileSysBase;
    GameEngine_EnableAssert(true);
    gpConsole = &gpEngineObjects->mConsole;
    ResourceSubsystem::Initialize();
    if (gpConsoleListenerFactory)
        if (FunctionBase *listener = gpConsoleListenerFactory())
            gpConsole->AddCallback(listener);

    const String programDirectory = ProgramDirectory();
    InstallIntrinsicMetaOperations();
    BuildStartupDescriptions();
    gpEngineObjects->mCaches.RegisterCaches(gpEngineObjects->mCacheMgr);

    // The user directory, when there is one, is searched before the program directory; only the
    // program directory's archives are opened now.
    if (const char *user = std::getenv("QUORVANE_USER_DIRECTORY"))
        AddSearchDirectory(String(user) + "\\", false);
    EnterFolder(programDirectory);
    AddSearchDirectory(programDirectory, true);

    GameEngine_InitPrefs();
    InstallEngineSeams();
    // Nobody can answer a headless run's stuck script: past the end limit it ends the run.
    ScriptGuard::SetLimitsFromEnvironment(!Cocoa::Display::Available());
    // The whole debug library only for an author who asks for it.
    ScriptSandbox::SetDebugLibraryFromEnvironment();
    ScriptMemory::SetLimitFromEnvironment();
    PlaybackController::Init();
    ScriptManager::Initialize();
    SceneSubsystem::Initialize();
    AnimationSubsystem::Initialize();
    RenderObject_Mesh::Initialize();
    RenderObject_Text::Initialize();
    ChoreSubsystem::Initialize();
    RunSystemScript();
    gbMillisecondFrameClock = true;
    RegisterEngineCommands();
    InitGameLogic();
    CreateDefaultDialogProps();
    DialogSubsystem::Initialize();
    CreateGameWindow();
    DoneWaitState();
}

void GameEngine_SetStuckHandler(void (*handler)(bool afterError, bool sceneWasOpen)) {
    gpStuckHandler = handler;
}

void GameEngine_SetConsoleListenerFactory(FunctionBase *(*factory)()) {
    gpConsoleListenerFactory = factory;
}

void GameEngine_InitPrefs() {
    if (!gpEngineObjects)
        return;
    Preferences::Load(gpEngineObjects->mhPrefs);
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    if (!prefs)
        return;
    prefs->AddCallback("Volume Voice", &GameSystemVolumes::SetVoiceVolume);
    prefs->AddCallback("Volume Sound", &GameSystemVolumes::SetSFXVolume);
    prefs->AddCallback("Volume Music", &GameSystemVolumes::SetMusicVolume);
    prefs->AddCallback("Notebook Mode", &GameEngine_SetNotebookMode);
    prefs->AddCallback("Compress Animations", &GameSystem::SetCompressAnimations);
    prefs->AddCallback("Enable Subtitles", &Subtitle::Enable);
    // The shell writes this copy when the game thread does not end after a quit.
    Preferences::KeepCopy(*prefs);
}

int32_t GameEngine_GetResultCount() {
    return gpEngineObjects ? gpEngineObjects->mResults.mSize : 0;
}

const char *GameEngine_GetResult(int32_t index) {
    return gpEngineObjects->mResults.mpStorage[index].c_str();
}

bool GameEngine_PreTranslateMessage(Windows::MSG *) {
    // The engine installs no message filter: no message is taken before its dispatch.
    return false;
}

void GameEngine_EnableAssert(bool enable) {
    gbAssertEnabled = enable;
}

int32_t GameEngine_AssertFailed(const char *expression, const char *file, int32_t line, const char *message) {
    if (!gbAssertEnabled || gbAssertReporting)
        return 4;
    gbAssertReporting = true;
    Windows::OutputDebugString("ASSERTION FAILED\n");
    if (expression) {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", static_cast<int>(line));
        Windows::OutputDebugString(expression);
        Windows::OutputDebugString("\nFile: ");
        Windows::OutputDebugString(file ? file : "*unknown*");
        Windows::OutputDebugString("   Line: ");
        Windows::OutputDebugString(number);
        Windows::OutputDebugString("\n");
    }
    if (message) {
        Windows::OutputDebugString("MSG: ");
        Windows::OutputDebugString(message);
        Windows::OutputDebugString("\n");
    }
    Windows::MessageBoxA(nullptr, "A fatal error has occurred.", GameWindow::kDefaultTitle,
                         Windows::MB_ICONEXCLAMATION | Windows::MB_TASKMODAL);
    _exit(1);
}

void GameEngine_FatalStartupError(int32_t kind) {
    if (kind == 0)
        Windows::MessageBoxA(nullptr,
                             "Could not initialize Direct3D.\nMake sure you have current video drivers and\n"
                             "close any other applications that might be running.\n",
                             "Error", Windows::MB_OK | Windows::MB_TASKMODAL);
    else if (kind == 1)
        Windows::MessageBoxA(nullptr,
                             "Could not initialize Audio Hardware.\nMake sure you have current audio drivers "
                             "and\nclose any other applications that might be running.\n",
                             "Error", Windows::MB_OK | Windows::MB_TASKMODAL);
    Windows::MessageBoxA(nullptr, "Unfortunately, this error cannot be recovered.", "Error",
                         Windows::MB_OK | Windows::MB_TASKMODAL);
    _exit(1);
}

bool GameEngine_SetNotebookMode(d_bool on) {
    gbFrameCap = on;
    gbMillisecondFrameClock = on;
    return on;
}

// ---- Run and shutdown ----

int32_t GameEngine_RunCommand(const char *commandLine) {
    const bool ownThread = GetCommandThreadFlag(commandLine);
    if (!gpEngineObjects)
        return 1;
    gpEngineObjects->mbRunning = true;
    if (!ownThread)
        return GameEngine_Main(commandLine);
    // The caller waits for the run on its own thread to end.
    std::thread run([commandLine] { GameEngine_Main(commandLine); });
    run.join();
    return gpEngineObjects ? gpEngineObjects->mExitCode : 1;
}

int32_t GameEngine_Main(const char *commandLine) {
    if (!gpEngineObjects)
        return 1;
    gpEngineObjects->mModule.Init(Windows::GetModuleHandle(nullptr));
    if (commandLine && std::strlen(commandLine) >= 2) {
        if (!ExecuteCommandLine(commandLine, gpEngineObjects->mResults))
            Windows::MessageBoxA(nullptr, commandLine, "Command Line Error", Windows::MB_ICONEXCLAMATION);
        // A command may have ended the engine.
        if (!gpEngineObjects)
            return 1;
    } else {
        CreateGameWindow();
        Windows::ShowWindow(gpEngineObjects->mGameWindow.m_hWnd, 1);
        GameEngine_SetCursorVisible(false);
        RenderDevice::ShowSplashScreens();
    }

    gbWorldAdvanced = false;
    gbScriptsIdleBefore = false;
    gbSceneWasOpen = false;
    gbStuckReported = false;
    gbStuckBefore = false;
    // A nested run of a command has no command line of its own: the loop sees the empty one.
    const int32_t result = MainMessageLoop(gpEngineObjects->mModule, String(nullptr));
    Scene::ResetGameWorld();
    if (Windows::HWND window = gpEngineObjects->mGameWindow.m_hWnd)
        Windows::DestroyWindow(window);
    gpEngineObjects->mExitCode = result;
    gpEngineObjects->mbRunning = false;
    return result;
}

void GameEngine_StartWindow() {
    if (!gpEngineObjects)
        return;
    CreateGameWindow();
    Windows::ShowWindow(gpEngineObjects->mGameWindow.m_hWnd, 1);
    GameEngine_SetCursorVisible(false);
    RenderDevice::ShowSplashScreens();
}

void GameEngine_Shutdown() {
    // A movie a script still plays at quit ends here, while the shell's player is still there.
    MoviePlayback::StopAll();
    PlaybackController::KillAll();
    RenderDevice::ReleaseResources();
    DestroyEngineCommands();
    Scene::ResetGameWorld();
    ChoreSubsystem::Shutdown();
    RenderObject_Text::Shutdown();
    RenderObject_Mesh::Shutdown();
    AnimationSubsystem::Shutdown();
    SceneSubsystem::Shutdown();
    ScriptManager::Shutdown();
    ScriptGuard::Shutdown();
    ScriptManager::ForgetScriptNames();
    LuaCallFrame::EndRun();
    DialogSubsystem::Shutdown();
    ShutdownGameLogic();
    ReleaseDefaultDialogProps();
    PlaybackController::FlushAll();

    if (ObjCacheMgr *caches = ObjCacheMgr::Instance()) {
        if (gpEngineObjects) {
            // The preferences are written back whether or not a value changed.
            Preferences::SaveAtQuit(gpEngineObjects->mhPrefs);
            Preferences::ForgetKeptCopy();
            gpEngineObjects->mhPrefs.ClearHandle();
        }
        caches->PurgeCachedObjects();
    }

    if (GameEngineObjects *objects = gpEngineObjects) {
        objects->mModule.Term();
        GameEngine_EnableAssert(false);
        delete objects->mpFileSys;
        objects->mpFileSys = nullptr;
        for (FileSys_Directory *directory : objects->mDirectories)
            delete directory;
        objects->mDirectories.clear();
        // The console goes with the block: nothing may write to it afterwards.
        if (gpConsole == &objects->mConsole)
            gpConsole = nullptr;
        delete objects;
    }
    gpEngineObjects = nullptr;
    PlaybackController::FlushAll();
    PlaybackController::Shutdown();
    RemoveEngineSeams();
    ResourceSubsystem::Shutdown();
    RenderDevice::Shutdown();
    ReleaseAudioDevice();
    FreeDynamicMetaClassDescriptions();
    // An engine started again counts its time from nothing, as the first one did, and is not
    // active before its window is: the window went without telling it.
    ResetFrameTime();
    gNextHeadlessFrame = 0.0;
    gbApplicationActive = false;
}

// ---- The main loop and the frame ----

namespace {

// Without a device nothing waits for a display's refresh: the frame waits here for the rest of its
// period, read on the frame clock (a clock that already moved a period on, as a test's fixed clock
// does, waits for nothing).
void PaceHeadlessFrame() {
    const uint32_t now = gFrameClockSource.mpMilliseconds();
    const double sinceNext =
        static_cast<double>(static_cast<int32_t>(now - static_cast<uint32_t>(gNextHeadlessFrame)));
    if (sinceNext < 0.0 && sinceNext > -kHeadlessFrameMilliseconds) {
        Windows::Sleep(static_cast<Windows::DWORD>(-sinceNext));
        gNextHeadlessFrame += kHeadlessFrameMilliseconds;
    } else {
        // Late, or the first frame: the pace starts again from now.
        gNextHeadlessFrame = static_cast<double>(now) + kHeadlessFrameMilliseconds;
    }
    if (gNextHeadlessFrame >= 4294967296.0)
        gNextHeadlessFrame -= 4294967296.0;
}

} // namespace

int32_t MainMessageLoop(CAppModule &, const String &) {
    bool quit = false;
    while (!quit) {
        if (!GameEngine_Loop() || NothingLeftToRun())
            Windows::PostQuitMessage(1);
        if (!RenderDevice::mpDevice)
            PaceHeadlessFrame();

        // The system cursor hides over the active window when the window asks for it.
        bool show = true;
        GameWindow *window = gpGameWindow;
        if (window && window->mbActive) {
            float x = 0.0f, y = 0.0f;
            window->GetCursorNormalizedPos(x, y);
            if (x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)
                show = window->mbShowSystemCursor;
        }
        if (show != gbCursorShown) {
            gbCursorShown = show;
            DrivePlatformCursor(show);
        }

        if ((gpGameWindow && gpGameWindow->mbActive) || gbApplicationActive)
            Windows::Sleep(0);
        else
            Windows::WaitMessage();

        Windows::MSG message;
        while (Windows::PeekMessage(&message, nullptr, 0, 0, Windows::PM_REMOVE)) {
            if (message.message == Windows::WM_QUIT) {
                quit = true;
                break;
            }
            // Auto-repeated key presses are dropped.
            if ((message.message == Windows::WM_KEYDOWN || message.message == Windows::WM_SYSKEYDOWN) &&
                (message.lParam & GameWindow::kKeyRepeatBit))
                continue;
            if (GameEngine_PreTranslateMessage(&message))
                continue;
            Windows::TranslateMessage(&message);
            Windows::DispatchMessage(&message);
        }
    }
    return 1;
}

bool GameEngine_Loop() {
    static PerfCounter sLoopCounter("GameEngine_Loop");
    ScriptGuard::NewFrame();
    UpdateFrameTime();
    if (gFrameTime > 0.0f) {
        AdvanceWorld();
        gbWorldAdvanced = true;
        DrawFrame();
    }
    // The cap measures the real frame: a slowed or stopped game clock does not stretch it. It
    // measures this frame alone, from its reading of the clock: the interval since the frame before
    // holds that frame's wait, and would let every second frame through unstretched.
    if (gbFrameCap) {
        const float spent = GetSecondsIntoFrame();
        if (spent < kFrameCapSeconds)
            Windows::Sleep(static_cast<Windows::DWORD>((kFrameCapSeconds - spent) * 1000.0f));
    }
    PerfCounter::Tick();
    GameWindow *window = gpGameWindow;
    return window && window->m_hWnd && Windows::IsWindow(window->m_hWnd);
}

bool GameEngine_SetCursorVisible(bool show) {
    gbCursorShown = show;
    DrivePlatformCursor(show);
    return show;
}
