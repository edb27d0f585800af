#pragma once
// Where start-up, the frame update and shutdown reach the subsystems: one slot per step, so that the
// order of the steps is fixed by the engine whatever fills them. A subsystem installs its operation
// in its slot; an empty slot is a step with nothing to do. Tests install recorders.
#include <cstdint>

class Agent;
class Scene;

struct SubsystemHooks {
    // ---- The world update, in frame order ----
    void (*mpUpdatePlaybackControllers)(float frameTime) = nullptr;
    void (*mpUpdateVoiceSounds)() = nullptr;
    void (*mpUpdateAudioSounds)() = nullptr;
    // Queued scene opens and additions, agent set-up callbacks and queued agent destruction.
    void (*mpUpdateScenes)() = nullptr;
    void (*mpProcessInputEvents)() = nullptr;
    // Pending property-set key callbacks.
    void (*mpCallPendingCallbacks)() = nullptr;
    void (*mpProcessPendingLoad)() = nullptr;
    void (*mpUpdateScriptThreads)(float frameTime) = nullptr;
    void (*mpUpdateDialogs)() = nullptr;
    void (*mpUpdateChoreInstances)() = nullptr;
    // Bit 0 of the mask selects the skeleton poses.
    void (*mpUpdateAnimationManagers)(uint32_t targetMask) = nullptr;
    void (*mpUpdateNavCams)() = nullptr;
    void (*mpUpdateMovers)(float frameTime) = nullptr;
    void (*mpUpdateTriggers)() = nullptr;
    void (*mpUpdateWalkAnimators)(float frameTime) = nullptr;

    // ---- Drawing the frame ----
    bool (*mpIsRenderEnabled)() = nullptr;
    void (*mpBeginScene)() = nullptr;
    void (*mpClear)() = nullptr;
    // The active scenes in render-priority order.
    Scene *(*mpFirstActiveScene)() = nullptr;
    Scene *(*mpNextActiveScene)(Scene *scene) = nullptr;
    bool (*mpIsSceneHidden)(Scene *scene) = nullptr;
    void (*mpRenderScene)(Scene *scene) = nullptr;
    void (*mpDrawLines)() = nullptr;
    void (*mpClearZBuffer)() = nullptr;
    void (*mpDrawCursor)() = nullptr;
    void (*mpEndScene)() = nullptr;
    void (*mpPresent)() = nullptr;

    // ---- The render device and the game window ----
    // Creates the Direct3D device for the game window; false ends the program.
    bool (*mpCreateDevice)() = nullptr;
    bool (*mpIsWindowed)() = nullptr;
    void (*mpToggleWindowed)() = nullptr;
    void (*mpShowSplashScreens)() = nullptr;
    // The agent of the selectable at a client pixel, or null.
    Agent *(*mpPickAtScreenPos)(int32_t x, int32_t y, int32_t selectionMask) = nullptr;

    // ---- Input events ----
    void (*mpEnableInput)(bool enable) = nullptr;
    void (*mpQueueRawEvent)(int32_t code, int32_t type, float x, float y, Agent *agent) = nullptr;
    int32_t (*mpMapKeyCode)(uintptr_t virtualKey) = nullptr;

    // ---- Start-up, run and shutdown ----
    // Create keyframed value, create animation mixer, cached-object info for Animation.
    void (*mpInstallAnimationMetaOps)() = nullptr;
    void (*mpInitGameLogic)() = nullptr;
    // The default dialog property sets and the dialog user interface.
    void (*mpInitDialogs)() = nullptr;
    void (*mpResetGameWorld)() = nullptr;
    void (*mpKillAllControllers)() = nullptr;
    void (*mpFlushControllers)() = nullptr;
    void (*mpReleaseRenderResources)() = nullptr;
    // Timed texts of the dialog user interface and the dialog manager.
    void (*mpShutdownDialogs)() = nullptr;
    void (*mpShutdownGameLogic)() = nullptr;
    void (*mpShutdownRenderDevice)() = nullptr;
    // Whether any scene is active; a run without a display ends once none is and no script runs.
    bool (*mpIsAnySceneActive)() = nullptr;
    bool (*mpHasScriptThreads)() = nullptr;
};

extern SubsystemHooks gSubsystemHooks;
