/*
 * Plays a voice line from a DirectSound buffer that is filled once, when SetVoiceData opens the
 * decoder and PrepareBuffer decodes the line. SetPlaybackController then ties the sound to a
 * controller, and UpdateAll has each listed sound compare that controller with its buffer to set
 * the volume, start or stop. Without a buffer or a controller, Update does nothing. The buffer's
 * own status tells whether sound is coming out, while mbPlaying remembers that a start succeeded
 * and no stop has followed.
 */
#include "dialog/VoiceSound.h"

#include <algorithm>
#include <cmath>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/WindowsCompat/WinDialogs.h"
#include "core/ConsoleBase.h"
#include "dialog/VoiceData.h"
#include "meta/MetaHelpers.h"
#include "resource/Method.h"

namespace {

using VoiceSoundCompletion = Method<VoiceSound, PlaybackController, VoiceSound *>;

// DirectSound refuses SetVolume on a buffer made without DSBCAPS_CTRLVOLUME, and
// DSBCAPS_GETCURRENTPOSITION2 makes the play position that GetTime reads more accurate.
constexpr Windows::DWORD kVoiceBufferFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                                             DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 |
                                             DSBCAPS_LOCDEFER;
static_assert(kVoiceBufferFlags == 0x501E0);

} // namespace

// The list is built on first use, so it exists before the first sound's constructor adds itself,
// even during static initialisation.
LinkedList<VoiceSound> &VoiceSound::GetList() {
    static LinkedList<VoiceSound> list;
    return list;
}

VoiceSound::VoiceSound() {
    GetList().AddTail(this);
}

VoiceSound::~VoiceSound() {
    GetList().Remove(this);
    // The callback holds a plain pointer to this sound, so it must go before the sound does: the
    // controller may live on and complete later.
    if (PlaybackController *controller = mpController)
        controller->mCompletedCallbacks.RemoveCallback(this, &VoiceSound::OnPlaybackComplete);
    mpController = nullptr;
    // Released here and not through ReleaseBuffer, which does nothing once the sound device is
    // gone.
    if (mpSoundBuffer) {
        mpSoundBuffer->Stop();
        mpSoundBuffer->Release();
    }
    mpSoundBuffer = nullptr;
    mDecoder.Close();
}

MetaClassDescription *VoiceSound::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<VoiceSound>([](MetaClassDescription &) {});
}

// The rate, the length and the open decoder must be in place before PrepareBuffer, which reads all
// three. Null data closes the decoder and, while there is a device, leaves the sound without a
// buffer.
void VoiceSound::SetVoiceData(Ptr<VoiceData> data) {
    mpData = data;
    mSampleRate = data ? data->mSampleRate : 0;
    mLength = data ? data->mLength : 0.0f;
    mDecoder.Open(data);
    PrepareBuffer();
}

void VoiceSound::PrepareBuffer() {
    IDirectSound8 *device = Tovik::IDirectSoundImp::Current();
    if (!device)
        return;
    ReleaseBuffer();
    VoiceData *data = mpData;
    if (!data || !mDecoder.IsOpen())
        return;
    mBufferSecs = mLength;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = static_cast<Windows::DWORD>(mSampleRate);
    format.nAvgBytesPerSec = static_cast<Windows::DWORD>(2 * mSampleRate);
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    // The buffer holds exactly the samples the decoder writes for the line.
    const auto samples = static_cast<int32_t>(std::max(0.0f, static_cast<float>(mSampleRate) * mBufferSecs));
    DSBUFFERDESC desc = {};
    desc.dwSize = kDSBufferDescSize;
    desc.dwFlags = kVoiceBufferFlags;
    // Two bytes for each mono sample: 2.5 seconds at 22050 Hz are 55125 samples and 110250 bytes.
    // Decode cuts the same product to a whole number in the same way, so it cannot write past the
    // end.
    desc.dwBufferBytes = static_cast<Windows::DWORD>(samples) * 2;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = Windows::GUID_NULL;
    if (desc.dwBufferBytes == 0 || device->CreateSoundBuffer(&desc, &mpSoundBuffer, nullptr) != 0 || !mpSoundBuffer) {
        mpSoundBuffer = nullptr;
        Windows::MessageBoxA(nullptr, "Unable to create audio buffer!.", "Quorvane Games", 0x2030);
        return;
    }
    void *memory = nullptr;
    Windows::DWORD locked = 0;
    // The lock starts at 0 and spans the whole buffer, so it never wraps and needs no second
    // region.
    if (mpSoundBuffer->Lock(0, desc.dwBufferBytes, &memory, &locked, nullptr, nullptr, 0) != 0 || !memory)
        return;
    mDecoder.Decode(0.0f, mBufferSecs, static_cast<int16_t *>(memory));
    mpSoundBuffer->Unlock(memory, locked, nullptr, 0);
}

void VoiceSound::SetPlaybackController(Ptr<PlaybackController> controller) {
    // Detached first, or the old controller's completion would stop a sound that now follows
    // another one. Passing null only detaches.
    if (PlaybackController *previous = mpController)
        previous->mCompletedCallbacks.RemoveCallback(this, &VoiceSound::OnPlaybackComplete);
    mpController = controller;
    if (PlaybackController *current = mpController)
        current->mCompletedCallbacks.AddCallback(
            new VoiceSoundCompletion(this, &VoiceSound::OnPlaybackComplete));
}

void VoiceSound::OnPlaybackComplete(PlaybackController *) {
    Stop();
    if (PlaybackController *controller = mpController) {
        // With no controller left, Update returns early and cannot start the finished sound again.
        mpController = nullptr;
        controller->mCompletedCallbacks.RemoveCallback(this, &VoiceSound::OnPlaybackComplete);
    }
}

bool VoiceSound::IsPlaying() {
    if (!mpSoundBuffer)
        return false;
    Windows::DWORD status = 0;
    mpSoundBuffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

// The buffer plays once, without looping. When it runs out, IsPlaying turns false but mbPlaying
// stays set until Stop or ReleaseBuffer, and this keeps Update from starting a finished line over.
void VoiceSound::Play() {
    if (!mpSoundBuffer || mbPlaying)
        return;
    // A Play that fails leaves the flag clear, so the next update tries again.
    if (mpSoundBuffer->Play(0, 0, 0) == 0)
        mbPlaying = true;
}

void VoiceSound::Stop() {
    if (!mpSoundBuffer)
        return;
    // DirectSound keeps the play position on a stop, so a paused voice line later goes on from
    // where it was.
    mpSoundBuffer->Stop();
    mbPlaying = false;
}

float VoiceSound::GetTime() {
    if (!mpSoundBuffer || mSampleRate <= 0)
        return 0.0f;
    Windows::DWORD play = 0;
    mpSoundBuffer->GetCurrentPosition(&play, nullptr);
    // The position is in bytes, two per sample: 44100 at 22050 Hz is 1 second.
    return static_cast<float>(play) / static_cast<float>(2 * mSampleRate);
}

void VoiceSound::SetTime(float seconds) {
    if (mpSoundBuffer)
        mpSoundBuffer->SetCurrentPosition(
            static_cast<Windows::DWORD>(std::max(0.0f, static_cast<float>(2 * mSampleRate) * seconds)));
}

void VoiceSound::ReleaseBuffer() {
    if (!Tovik::IDirectSoundImp::Current())
        return;
    if (mpSoundBuffer)
        mpSoundBuffer->Release();
    mpSoundBuffer = nullptr;
    mbPlaying = false;
}

void VoiceSound::Update(const SoundMix &mix) {
    PlaybackController *c = mpController;
    if (!mpSoundBuffer || !c)
        return;
    const int32_t flags = c->mFlags.mFlags;
    const bool line = (flags & PlaybackController::kVoice) != 0;
    const float contribution = c->GetContribution();
    const float time = c->GetTime();
    // The contribution is scaled by one game volume, with kVoice tested before kMusic and effects
    // as the rest: 0.5 on a voice line with voice volume 0.8 gives 0.4.
    float volume = contribution;
    if (line)
        volume *= mix.mVoiceVolume;
    else if (flags & PlaybackController::kMusic)
        volume *= mix.mMusicVolume;
    else
        volume *= mix.mSFXVolume;
    if (!(flags & PlaybackController::kNoTimeSync) && mix.mTimeScale < SoundMix::kMinTimeScale)
        volume = 0.0f;
    const bool audible = c->GetActive() && time >= 0.0f && time <= mLength && volume > kMinAudibleVolume;
    // Read once before anything is started or stopped, so the choices below rest on the state at
    // the start of the update.
    const bool playingNow = IsPlaying();

    bool goOn = audible;
    if (line && playingNow) {
        // A line that is playing keeps the voice volume itself.
        goOn = true;
        volume = mix.mVoiceVolume;
    } else if (line) {
        // A line that is not playing may start even while inaudible, if its controller has
        // kStarted set.
        goOn = audible || (flags & PlaybackController::kStarted);
    }

    if (goOn && !c->GetPaused()) {
        mpSoundBuffer->SetVolume(SoundMix::ToBufferVolume(volume));
        if (playingNow) {
            // Only a playing voice line gets here inaudible, since goOn was forced on for it. It
            // is stopped unless kNoTimeSync lets it run on.
            if (!(flags & PlaybackController::kNoTimeSync) && !audible)
                Stop();
        } else {
            // Other sounds are moved to the controller's time, so one that starts 1.5 seconds late
            // begins 1.5 seconds in. A voice line keeps its buffer position, which is what lets it
            // resume after a pause.
            if (!line)
                SetTime(time);
            if (!mbPlaying)
                Play();
        }
        return;
    }
    // Reached when the controller is paused or the sound should not go on. A looping controller's
    // sound is stopped with a console message, any other silently below.
    if ((flags & PlaybackController::kLooping) && IsPlaying()) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Killing audible voice line!" << "\n";
        Stop();
    }
    if (!(flags & PlaybackController::kLooping) && playingNow)
        Stop();
}

void VoiceSound::UpdateAll(const SoundMix &mix) {
    for (VoiceSound *sound = GetList().mpHead; sound;) {
        // Taken before Update, so the walk can continue even if the sound leaves the list during
        // its update.
        VoiceSound *next = sound->mpNext;
        sound->Update(mix);
        sound = next;
    }
}
