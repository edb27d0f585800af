/*
 * Stops the current OpenAL device and keeps it with its resume function for Resume, both under one
 * mutex.
 */
#include "platform/Audio/AudioDevicePause.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>

namespace AudioDevicePause {
namespace {

// The device Pause paused, and how it is resumed; null while none is paused.
std::mutex gPausedMutex;
ALCdevice *gPausedDevice = nullptr;
LPALCDEVICERESUMESOFT gResume = nullptr;

ALCdevice *CurrentDevice() {
    ALCcontext *context = alcGetCurrentContext();
    return context ? alcGetContextsDevice(context) : nullptr;
}

} // namespace

void Pause() {
    std::lock_guard<std::mutex> lock(gPausedMutex);
    if (gPausedDevice)
        return;
    ALCdevice *device = CurrentDevice();
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device"))
        return;
    const auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    const auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    // Checked before pausing, so a device is not stopped without a way to start it again.
    if (!pause || !resume)
        return;
    // Drops an older error, which would otherwise be taken for a failure of pause.
    alcGetError(device);
    pause(device);
    if (alcGetError(device) != ALC_NO_ERROR)
        return;
    gPausedDevice = device;
    gResume = resume;
}

void Resume() {
    std::lock_guard<std::mutex> lock(gPausedMutex);
    if (!gPausedDevice)
        return;
    if (CurrentDevice() == gPausedDevice)
        gResume(gPausedDevice);
    // Forgotten even when the device was not resumed, so a later Pause can act on a new one.
    gPausedDevice = nullptr;
    gResume = nullptr;
}

} // namespace AudioDevicePause
