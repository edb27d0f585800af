#pragma once
// While the game is parked (the quit question up, the application hidden) nothing it plays moves on,
// yet OpenAL Soft's mixer would keep waking its thread every few milliseconds for the whole park.
// Pause stops the device of the current OpenAL context (ALC_SOFT_pause_device) and Resume starts it
// again: its sources keep their state and play on from where they stood.

namespace AudioDevicePause {

// Any thread. Pauses the current context's device when it can be paused and is not already; does
// nothing without a current context or where the library lacks the extension.
void Pause();
// Any thread. Resumes the device Pause paused, while it is still the current context's (one closed
// meanwhile is not touched); does nothing when none is paused.
void Resume();

} // namespace AudioDevicePause
