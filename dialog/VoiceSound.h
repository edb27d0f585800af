#pragma once
// Plays one spoken line: given its data it decodes the whole line into one 16-bit mono sound
// buffer, and every frame it follows its playback controller: volume from the controller's
// contribution and the game's volumes, start when the controller plays, stop when it stops, pauses
// or ends. Every live voice sound is on one list, updated once per frame before the audio sounds.
#include <cstdint>

#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "chore/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "dialog/SoundMix.h"
#include "dialog/VoiceDecoder.h"

class VoiceData;

class VoiceSound : public ListNode<VoiceSound> {
public:
    // Voices at or below this volume are not audible.
    static constexpr float kMinAudibleVolume = 1e-7f;

    VoiceSound();
    ~VoiceSound();
    VoiceSound(const VoiceSound &) = delete;
    VoiceSound &operator=(const VoiceSound &) = delete;

    // Stores the data, opens the decoder and decodes the line into a new buffer.
    void SetVoiceData(Ptr<VoiceData> data);
    // Makes the buffer for the line and decodes the whole line into it.
    void PrepareBuffer();
    // Holds the controller and asks it to call OnPlaybackComplete when it completes.
    void SetPlaybackController(Ptr<PlaybackController> controller);
    // Stops the buffer and lets go of the controller.
    void OnPlaybackComplete(PlaybackController *controller);
    void Update(const SoundMix &mix);
    bool IsPlaying();
    void Play();
    void Stop();
    float GetTime();
    void SetTime(float seconds);
    void ReleaseBuffer();

    // Update on every live voice sound, oldest first.
    static void UpdateAll(const SoundMix &mix);
    static LinkedList<VoiceSound> &GetList();

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<VoiceData> mpData;
    VoiceDecoder mDecoder;
    Windows::IDirectSoundBuffer8 *mpSoundBuffer = nullptr;
    bool mbPlaying = false;
    float mBufferSecs = 0.0f;
    Ptr<PlaybackController> mpController;

private:
    // The line's sample rate and length, kept so that the sound never reads a purged resource.
    int32_t mSampleRate = 0;
    float mLength = 0.0f;
};
