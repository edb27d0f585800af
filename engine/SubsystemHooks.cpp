/*
 * Fills the engine's table of steps with functions of the input, property, save, script and render
 * subsystems. The table is constant-initialised, so it is complete before any dynamic initialiser
 * runs and needs no registration calls. Slots not named here keep the null default from their
 * declaration.
 */
#include "engine/SubsystemHooks.h"

#include "engine/StandInRenderDevice.h"
#include "resource/PropertySet.h"
#include "resource/SaveGame.h"
#include "script/GameLogic.h"
#include "script/InputMapper.h"
#include "script/ScriptManager.h"

namespace {

bool HasScriptThreads() {
    return ScriptManager::GetThreads().mCount > 0;
}

// The slot takes plain integers and a function pointer must match its signature exactly, so this
// adapter casts to the mapper's enum types.
void QueueRawEvent(int32_t code, int32_t type, float x, float y, Agent *agent) {
    InputMapper::QueueRawEvent(static_cast<InputCode>(code), static_cast<InputMapper::EventType>(type), x, y,
                               agent);
}

} // namespace

// Designated initialisers must follow declaration order, so a new entry goes where its slot stands
// in the struct.
constinit SubsystemHooks gSubsystemHooks = {
    .mpProcessInputEvents = &InputMapper::ProcessEvents,
    .mpCallPendingCallbacks = &PropertySet::CallPendingCallbacks,
    .mpProcessPendingLoad = &SaveGame::ProcessPendingLoad,
    .mpUpdateScriptThreads = &ScriptManager::Update,
    .mpBeginScene = &StandInRenderDevice::BeginScene,
    .mpClear = &StandInRenderDevice::Clear,
    .mpEndScene = &StandInRenderDevice::EndScene,
    .mpPresent = &StandInRenderDevice::Present,
    .mpCreateDevice = &StandInRenderDevice::CreateDevice,
    .mpIsWindowed = &StandInRenderDevice::IsWindowed,
    // No key-code mapping: the play mode hands virtual-key codes to the input mapper unchanged.
    .mpEnableInput = &InputMapper::EnableInput,
    .mpQueueRawEvent = &QueueRawEvent,
    .mpInitGameLogic = &InitGameLogic,
    .mpShutdownGameLogic = &ShutdownGameLogic,
    .mpShutdownRenderDevice = &StandInRenderDevice::Shutdown,
    .mpHasScriptThreads = &HasScriptThreads,
};
