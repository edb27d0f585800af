#pragma once
// What the sound updates read of the game each frame: the voice, sound-effect and music volumes
// (the preferences "Volume Voice", "Volume Sound" and "Volume Music") and the engine's time scale.
// The engine's frame hands its values to VoiceSound::UpdateAll and AudioSound::UpdateAll.
#include <cmath>
#include <cstdint>

struct SoundMix {
    float mVoiceVolume = 1.0f;
    float mSFXVolume = 0.5f;
    float mMusicVolume = 0.5f;
    float mTimeScale = 1.0f;

    // Sounds of controllers without the no-time-sync flag fall silent below this time scale.
    static constexpr float kMinTimeScale = 0.9f;

    // A linear volume as a buffer volume in hundredths of a decibel: trunc(4000 × log10(v)) from
    // 0.0001 on, else -10000. Quiet volumes go below -10000 and are passed on as they are.
    static int32_t ToBufferVolume(float volume) {
        if (volume >= 0.0001f)
            return static_cast<int32_t>(std::log10(volume) * 40.0f * 100.0f);
        return -10000;
    }
};
