#pragma once
// One playing instance of an AudioData: a duplicate of the data's sound buffer that follows its
// playback controller every frame: volume from the controller's contribution and the game's
// volumes, start, stop, pause and looping, and the play cursor kept within 0.25 s of the
// controller's time. Every live sound is on one list, updated once per frame.
#include <cstdint>

#include "Shared/DirectXCompat/dx8/DSoundInterfaces.h"
#include "chore/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "dialog/AudioData.h"
#include "dialog/SoundMix.h"

class AudioSound : public ListNode<AudioSound> {
public:
    // A cursor further than this from the controller's time is moved to it.
    static constexpr float kMaxDrift = 0.25f;
    // Sounds this quiet or quieter are stopped.
    static constexpr float kMinAudibleVolume = 0.001f;

    AudioSound();
    ~AudioSound();
    // A sound of its own on the same data and controller: a further buffer duplicate, a further
    // controller reference and its own completion callback.
    AudioSound(const AudioSound &other);
    AudioSound &operator=(const AudioSound &) = delete;

    // Stores the data and, with an audio device, duplicates its sound buffer.
    void SetAudioData(Ptr<AudioData> data);
    // Holds the controller and asks it to call OnPlaybackComplete when it completes.
    void SetPlaybackController(Ptr<PlaybackController> controller);
    // Starts the buffer unless this sound started it already, looping when the controller itself loops.
    void Play();
    void Stop();
    bool IsPlaying();
    // The play cursor in seconds.
    float GetTime();
    void SetTime(float seconds);
    void Update(const SoundMix &mix);
    // Stops the sound and lets go of the controller, with or without a buffer.
    void OnPlaybackComplete(PlaybackController *controller);
    // Refills the streaming region the play cursor has left.
    void UpdateStream();
    // Stops and releases the buffer and forgets the data and the notifications.
    void ReleaseAll();

    // Asks the buffer to signal an event every 0.1 s of its streaming length; nothing when the
    // buffer offers no notifications (the emulated ones do not).
    void SetupNotifications();
    // Closes the notification events and forgets the positions.
    void ClearNotifications();
    int32_t GetNotificationCount() const { return mNotificationCount; }
    const DSBPOSITIONNOTIFY *GetNotificationPositions() const { return mpNotificationPositions; }
    const int32_t *GetNotificationStates() const { return mpNotificationStates; }

    // Update on every live sound, oldest first.
    static void UpdateAll(const SoundMix &mix);
    static LinkedList<AudioSound> &GetList();

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<AudioData> mpData;
    Ptr<PlaybackController> mpController;
    bool mbPlaying = false;
    Windows::IDirectSoundBuffer8 *mpSoundBuffer = nullptr;

private:
    // Closes the events (each once) and clears the states; the positions stay.
    void CloseNotificationEvents();

    // The data's bytes per second, kept so that the sound never reads a purged resource.
    uint32_t mBytesPerSecond = 0;
    int32_t mNotificationCount = 0;
    DSBPOSITIONNOTIFY *mpNotificationPositions = nullptr;
    int32_t *mpNotificationStates = nullptr;
};
