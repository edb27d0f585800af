#include "engine/SubsystemHooks.h"

#include "engine/StandInRenderDevice.h"
#include "resource/PropertySet.h"
#include "script/ScriptManager.h"

namespace {

bool HasScriptThreads() {
    return ScriptManager::GetThreads().mCount > 0;
}

} // namespace

constinit SubsystemHooks gSubsystemHooks = {
    .mpCallPendingCallbacks = &PropertySet::CallPendingCallbacks,
    .mpUpdateScriptThreads = &ScriptManager::Update,
    .mpBeginScene = &StandInRenderDevice::BeginScene,
    .mpClear = &StandInRenderDevice::Clear,
    .mpEndScene = &StandInRenderDevice::EndScene,
    .mpPresent = &StandInRenderDevice::Present,
    .mpCreateDevice = &StandInRenderDevice::CreateDevice,
    .mpIsWindowed = &StandInRenderDevice::IsWindowed,
    .mpShutdownRenderDevice = &StandInRenderDevice::Shutdown,
    .mpHasScriptThreads = &HasScriptThreads,
};
