/*
 * Drives one duplicated DirectSound buffer from a PlaybackController. The constructors put a sound
 * on a static list and the destructor takes it off; UpdateAll walks that list, and Update turns
 * the controller's state into Play or Stop, a volume and a cursor position. SetAudioData must have
 * produced a buffer first, since the playback methods do nothing without one. ReleaseAll tears
 * down the buffer side only; the controller reference and its callback are handled apart, in
 * SetPlaybackController, OnPlaybackComplete and the destructor.
 */
#include "dialog/AudioSound.h"

#include <cmath>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/WindowsCompat/FileHandles.h"
#include "Shared/WindowsCompat/WinStubs.h"
#include "meta/MetaHelpers.h"
#include "resource/Method.h"

namespace {

using AudioSoundCompletion = Method<AudioSound, PlaybackController, AudioSound *>;

} // namespace

// The list is built on first use, so a sound constructed during static initialisation already
// finds it ready.
LinkedList<AudioSound> &AudioSound::GetList() {
    static LinkedList<AudioSound> list;
    return list;
}

AudioSound::AudioSound() {
    GetList().AddTail(this);
}

// The list node base is default-built, so the copy does not take over the other sound's links.
// Cursor and playing state are not taken over either: the copy starts out stopped.
AudioSound::AudioSound(const AudioSound &other) : ListNode<AudioSound>() {
    GetList().AddTail(this);
    SetAudioData(other.mpData);
    SetPlaybackController(other.mpController);
}

AudioSound::~AudioSound() {
    GetList().Remove(this);
    ReleaseAll();
    // The callback holds a raw pointer to this sound, so it has to go before the sound does, or a
    // later completion would call into freed memory.
    if (PlaybackController *controller = mpController)
        controller->mCompletedCallbacks.RemoveCallback(this, &AudioSound::OnPlaybackComplete);
    mpController = nullptr;
}

MetaClassDescription *AudioSound::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<AudioSound>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<AudioData>> data;
        static MetaHelpers::MemberStorage<Ptr<PlaybackController>> controller;
        MetaHelpers::AddMember(description, data, "mpData", MetaHelpers::MemberOffset<AudioSound>(&AudioSound::mpData))
            .mFlags |= MetaMemberDescription::kNotSerialized;
        MetaHelpers::AddMember(description, controller, "mpController",
                               MetaHelpers::MemberOffset<AudioSound>(&AudioSound::mpController));
    });
}

void AudioSound::SetAudioData(Ptr<AudioData> data) {
    // The parameter holds a reference of its own, so clearing mpData here cannot drop the data,
    // even when the same data is set again.
    ReleaseAll();
    mpData = data;
    if (!data)
        return;
    mBytesPerSecond = data->GetWaveFormat().nAvgBytesPerSec;
    IDirectSound8 *device = Tovik::IDirectSoundImp::Current();
    // A duplicate shares the sample memory but has its own cursor and volume. On failure the
    // pointer is null again, and the sound then acts as one without a device.
    if (device && data->GetSoundBuffer() &&
        device->DuplicateSoundBuffer(data->GetSoundBuffer(), &mpSoundBuffer) != 0)
        mpSoundBuffer = nullptr;
}

void AudioSound::SetPlaybackController(Ptr<PlaybackController> controller) {
    // Unregistering first means that setting the same controller twice still leaves a single
    // callback.
    if (PlaybackController *previous = mpController)
        previous->mCompletedCallbacks.RemoveCallback(this, &AudioSound::OnPlaybackComplete);
    mpController = controller;
    if (PlaybackController *current = mpController)
        current->mCompletedCallbacks.AddCallback(
            new AudioSoundCompletion(this, &AudioSound::OnPlaybackComplete));
}

void AudioSound::Play() {
    // The flag stays set after a non-looping buffer has run out, so the next Update does not start
    // the sound over.
    if (!mpSoundBuffer || mbPlaying)
        return;
    if (IsPlaying())
        return;
    const bool looping = mpController && (mpController->mFlags.mFlags & PlaybackController::kLooping);
    // A Play that fails leaves the flag clear, so the next update tries again.
    if (mpSoundBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0) == 0)
        mbPlaying = true;
}

void AudioSound::Stop() {
    if (!mpSoundBuffer)
        return;
    mpSoundBuffer->Stop();
    mbPlaying = false;
}

bool AudioSound::IsPlaying() {
    if (!mpSoundBuffer)
        return false;
    // Starting from 0 makes a failed status query count as not playing.
    Windows::DWORD status = 0;
    mpSoundBuffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

float AudioSound::GetTime() {
    if (!mpSoundBuffer || mBytesPerSecond == 0)
        return 0.0f;
    Windows::DWORD play = 0;
    mpSoundBuffer->GetCurrentPosition(&play, nullptr);
    return static_cast<float>(play) / static_cast<float>(mBytesPerSecond);
}

// Negative times go to the start of the buffer. At 176400 bytes per second, 0.5 s becomes byte
// 88200, which GetTime turns back into 0.5.
void AudioSound::SetTime(float seconds) {
    if (mpSoundBuffer)
        mpSoundBuffer->SetCurrentPosition(
            static_cast<Windows::DWORD>(std::max(0.0f, static_cast<float>(mBytesPerSecond) * seconds)));
}

void AudioSound::Update(const SoundMix &mix) {
    PlaybackController *c = mpController;
    if (!mpSoundBuffer || !c)
        return;
    const int32_t flags = c->mFlags.mFlags;
    float volume = c->GetContribution();
    // Voice is tested before music, so a controller with both flags gets the voice volume. One
    // with neither counts as a sound effect.
    if (flags & PlaybackController::kVoice)
        volume *= mix.mVoiceVolume;
    else if (flags & PlaybackController::kMusic)
        volume *= mix.mMusicVolume;
    else
        volume *= mix.mSFXVolume;
    // Time-synced sounds fall silent when game time almost stands still. The zero volume sends
    // them to the Stop branch below.
    if (!(flags & PlaybackController::kNoTimeSync) && mix.mTimeScale < SoundMix::kMinTimeScale)
        volume = 0.0f;

    if (c->GetActive() && volume > kMinAudibleVolume && !c->GetPaused()) {
        Play();
        mpSoundBuffer->SetVolume(SoundMix::ToBufferVolume(volume));
        if (!(flags & PlaybackController::kNoTimeSync)) {
            const float time = c->GetTime();
            // With the controller at 2.0 s, a cursor at 1.8 s is left alone and one at 1.7 s is
            // moved. Small drift is tolerated because each jump of the cursor can be heard.
            if (std::fabs(time - GetTime()) > kMaxDrift)
                SetTime(time);
        }
    } else {
        Stop();
    }
}

void AudioSound::UpdateAll(const SoundMix &mix) {
    for (AudioSound *sound = GetList().mpHead; sound;) {
        // The link is read before the call, so the walk does not need this node afterwards.
        AudioSound *next = sound->mpNext;
        sound->Update(mix);
        sound = next;
    }
}

void AudioSound::OnPlaybackComplete(PlaybackController *) {
    if (mpSoundBuffer)
        CloseNotificationEvents();
    Stop();
    // Also without a buffer: the sound is object data of the controller, and a reference kept here
    // would keep both alive for good.
    if (PlaybackController *controller = mpController) {
        mpController = nullptr;
        controller->mCompletedCallbacks.RemoveCallback(this, &AudioSound::OnPlaybackComplete);
    }
}

void AudioSound::UpdateStream() {
    AudioData *data = mpData;
    if (!mpSoundBuffer || !data)
        return;
    Windows::DWORD play = 0;
    mpSoundBuffer->GetCurrentPosition(&play, nullptr);
    // A negative size would become a huge unsigned number, so it is cut to 0.
    const auto regionSize = static_cast<Windows::DWORD>(std::max(data->mStreamInfo.mStreamRegionSize, 0));
    const int32_t last = data->mStreamInfo.mLastRegion;
    // With a region size of 1000, a last region of 0 refills at cursor 400, and any other value
    // refills at 1500. A cursor at exactly 1000 refills in neither case.
    if ((last == 0 && play < regionSize) || (last != 0 && play > regionSize))
        data->RefillRegion(mpSoundBuffer, true);
}

void AudioSound::ReleaseAll() {
    if (mpSoundBuffer) {
        Stop();
        mpSoundBuffer->Release();
    }
    mpSoundBuffer = nullptr;
    mpData = nullptr;
    ClearNotifications();
}

void AudioSound::SetupNotifications() {
    AudioData *data = mpData;
    if (!mpSoundBuffer || !data)
        return;
    ClearNotifications();
    Windows::IDirectSoundNotify *notify = nullptr;
    if (mpSoundBuffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)) != 0 || !notify)
        return;
    const float seconds = data->mStreamInfo.mStreamBufferSecs;
    // A length of 0.25 s gives 2 positions, 0.125 s apart: at 88200 bytes per second, offsets 0
    // and 11025. Below 0.1 s the count is 0 and no arrays are made.
    const int32_t count = seconds > 0.0f ? static_cast<int32_t>(seconds / 0.1f) : 0;
    if (count > 0) {
        mNotificationCount = count;
        mpNotificationPositions = new DSBPOSITIONNOTIFY[count];
        mpNotificationStates = new int32_t[count]();
        const float step = seconds / static_cast<float>(count);
        for (int32_t i = 0; i < count; ++i) {
            mpNotificationPositions[i].dwOffset = static_cast<Windows::DWORD>(
                static_cast<float>(i) * step * static_cast<float>(mBytesPerSecond));
            mpNotificationPositions[i].hEventNotify = Windows::CreateEvent(nullptr, Windows::FALSE, Windows::FALSE, nullptr);
        }
        notify->SetNotificationPositions(static_cast<Windows::DWORD>(count), mpNotificationPositions);
    }
    // Gives back the reference that QueryInterface added.
    notify->Release();
}

void AudioSound::CloseNotificationEvents() {
    for (int32_t i = 0; i < mNotificationCount; ++i) {
        if (mpNotificationPositions[i].hEventNotify)
            Windows::CloseHandle(mpNotificationPositions[i].hEventNotify);
        // A null handle marks the event as closed, so ClearNotifications can run after
        // OnPlaybackComplete without closing it twice.
        mpNotificationPositions[i].hEventNotify = nullptr;
        mpNotificationStates[i] = 0;
    }
}

void AudioSound::ClearNotifications() {
    // Has to come first, because it still needs the count and both arrays.
    CloseNotificationEvents();
    mNotificationCount = 0;
    delete[] mpNotificationPositions;
    delete[] mpNotificationStates;
    mpNotificationPositions = nullptr;
    mpNotificationStates = nullptr;
}
