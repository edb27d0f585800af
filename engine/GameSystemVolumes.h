#pragma once
// The sound volumes that the sound updates read, set by the callbacks of the preference keys
// "Volume Voice", "Volume Sound" and "Volume Music".
class GameSystemVolumes {
public:
    static void SetVoiceVolume(float volume) { sVoiceVolume = volume; }
    static void SetSFXVolume(float volume) { sSFXVolume = volume; }
    static void SetMusicVolume(float volume) { sMusicVolume = volume; }

    static float GetVoiceVolume() { return sVoiceVolume; }
    static float GetSFXVolume() { return sSFXVolume; }
    static float GetMusicVolume() { return sMusicVolume; }

private:
    static inline constinit float sMusicVolume = 0.5f;
    static inline constinit float sSFXVolume = 0.5f;
    static inline constinit float sVoiceVolume = 1.0f;
};
