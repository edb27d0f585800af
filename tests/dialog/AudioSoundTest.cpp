/*
 * Plays short encoded tones through AudioSound and checks what reaches the emulated sound buffers:
 * volume, start and stop, looping, notification positions and the samples themselves. The
 * fixture's helpers run in a fixed order: MakeData writes and loads the tone, then MakeSound binds
 * a new AudioSound to that shared data and to a new playing controller. Most tests then change the
 * controller or the shared mix and call AudioSound::UpdateAll, after which each sound must be in
 * the state these ask for. The fixture holds sounds, controllers and data, and lets them go in
 * that order.
 */
#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundDupeBufferImp.h"
#include "dialog/AudioSound.h"
#include "tests/dialog/SoundFixture.h"

namespace {

class AudioSoundTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        OpenDevice();
        // With both volumes at 1 a sound's level depends on its contribution alone, so the
        // expected levels can be worked out from that one number.
        mix.mSFXVolume = 1.0f;
        mix.mMusicVolume = 1.0f;
    }
    void TearDown() override {
        // The sounds go first because they were given a raw pointer to the data and hold
        // references to the controllers; the data is freed only after them.
        sounds.clear();
        controllers.clear();
        PlaybackController::KillAll();
        data.reset();
        SoundFixture::TearDown();
    }

    void MakeData(float seconds) {
        // Both the samples and the encoded bytes stay in the fixture, as the last test decodes the
        // same bytes again for its reference.
        pcm = SoundEncoding::Tone(kRate, 1, seconds, 441.0f, 12000.0f);
        ogg = SoundEncoding::EncodeOgg(pcm, 1, kRate, 0.6f);
        ASSERT_TRUE(SoundEncoding::WriteAud(PathOf("sound.aud"), ogg, 1, kRate, seconds));
        data = std::make_unique<AudioData>();
        ASSERT_TRUE(Load("sound.aud", *data));
    }

    // A sound of the data on a new playing controller.
    AudioSound *MakeSound(float contribution = 1.0f, int32_t flags = 0) {
        auto *controller = new PlaybackController();
        // MakeData must have run before, since the controller takes its length from the loaded
        // data.
        controller->SetLength(data->mLength);
        controller->mContribution = contribution;
        // The flags are added to those the controller already has, so its defaults stay in force.
        controller->mFlags.mFlags |= flags;
        controller->Play();
        controllers.emplace_back(controller);
        sounds.push_back(std::make_unique<AudioSound>());
        AudioSound *sound = sounds.back().get();
        sound->SetAudioData(data.get());
        sound->SetPlaybackController(controller);
        return sound;
    }

    static Windows::LONG VolumeOf(AudioSound *sound) {
        // DirectSound volumes go no higher than 0, so the starting 1 shows up a GetVolume that
        // wrote nothing.
        Windows::LONG volume = 1;
        sound->mpSoundBuffer->GetVolume(&volume);
        return volume;
    }

    SoundMix mix;
    std::vector<int16_t> pcm;
    std::vector<uint8_t> ogg;
    std::unique_ptr<AudioData> data;
    std::vector<Ptr<PlaybackController>> controllers;
    std::vector<std::unique_ptr<AudioSound>> sounds;
};

TEST_F(AudioSoundTest, ContributionSetsTheVolumeAndQuietSoundsDoNotPlay) {
    MakeData(0.3f);
    struct Case {
        float contribution;
        bool plays;
        Windows::LONG volume;
    };
    // The levels fit 4000 * log10(contribution) in hundredths of a decibel with the fraction cut
    // off: 0.5 gives -1204.1 and so -1204, 0.002 gives -10795.9 and so -10795. The limit below
    // which a sound is not started lies between 0.0005 and 0.002.
    const Case cases[] = {
        {1.0f, true, 0},
        {0.5f, true, -1204},
        {0.002f, true, -10795}, // below DSBVOLUME_MIN, passed on as it is
        {0.0005f, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contribution);
        AudioSound *sound = MakeSound(c.contribution);
        AudioSound::UpdateAll(mix);
        EXPECT_EQ(sound->IsPlaying(), c.plays);
        EXPECT_EQ(sound->mbPlaying, c.plays);
        // A sound that was not started has no level to compare; the 0 in its table row is not
        // looked at.
        if (c.plays) {
            EXPECT_EQ(VolumeOf(sound), c.volume);
        }
        sound->Stop();
    }
}

TEST_F(AudioSoundTest, SlowTimeScalePauseAndInactiveStopTheSound) {
    MakeData(0.5f);
    AudioSound *sound = MakeSound();
    AudioSound *unsynced = MakeSound(1.0f, PlaybackController::kNoTimeSync);
    AudioSound::UpdateAll(mix);
    ASSERT_TRUE(sound->IsPlaying());
    // The scale is only a little below 1, yet the synced sound has to stop, not play on more
    // slowly.
    mix.mTimeScale = 0.85f;
    AudioSound::UpdateAll(mix);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(unsynced->IsPlaying()); // no time sync: time scale does not count
    mix.mTimeScale = 1.0f;
    AudioSound::UpdateAll(mix);
    EXPECT_TRUE(sound->IsPlaying());
    // The sound is playing again before each new reason to stop is tried, so each stop is due to
    // that one reason.
    sound->mpController->Pause();
    AudioSound::UpdateAll(mix);
    EXPECT_FALSE(sound->IsPlaying());
    sound->mpController->Play();
    AudioSound::UpdateAll(mix);
    EXPECT_TRUE(sound->IsPlaying());
    sound->mpController->SetActive(false);
    AudioSound::UpdateAll(mix);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(AudioSoundTest, LoopingFollowsTheControllersOwnFlag) {
    MakeData(0.1f);
    AudioSound *looping = MakeSound(1.0f, PlaybackController::kLooping);
    AudioSound *once = MakeSound();
    AudioSound::UpdateAll(mix);
    // The flag is read from the OpenAL source itself. The static_cast is not checked at run time
    // and holds only while the sound's buffer is a duplicate buffer. A failed query leaves -1,
    // which counts as not looping.
    auto looped = [](AudioSound *sound) {
        ALint value = -1;
        alGetSourcei(static_cast<IDirectSoundDupeBufferImp *>(sound->mpSoundBuffer)->GetALSource(), AL_LOOPING, &value);
        return value == AL_TRUE;
    };
    EXPECT_TRUE(looped(looping));
    EXPECT_FALSE(looped(once));
    // Two sounds of one data play together, each on its own source.
    EXPECT_TRUE(looping->IsPlaying());
    EXPECT_TRUE(once->IsPlaying());
}

TEST_F(AudioSoundTest, CompletionStopsAndLetsGoOfTheController) {
    MakeData(0.2f);
    AudioSound *sound = MakeSound();
    AudioSound::UpdateAll(mix);
    PlaybackController *controller = sound->mpController;
    // Taken while the sound is bound, so the count includes the sound's own reference besides the
    // one in controllers; Kill has to take away exactly that one.
    const int32_t references = controller->mRefCount;
    controller->Kill();
    EXPECT_EQ(sound->mpController.get(), nullptr);
    EXPECT_EQ(controller->mRefCount, references - 1);
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 0);
    EXPECT_FALSE(sound->IsPlaying());
    AudioSound::UpdateAll(mix); // unbound: nothing happens
    EXPECT_FALSE(sound->IsPlaying());

    // Without a buffer the sound lets go all the same: no reference keeps the controller alive.
    AudioSound silent;
    // This controller is kept out of controllers, so the sound's reference is the only one and the
    // count goes from 1 to 0. The count is read after Kill, so the test relies on the object still
    // being there.
    auto *other = new PlaybackController();
    other->SetLength(1.0f);
    silent.SetPlaybackController(other);
    EXPECT_EQ(other->mRefCount, 1);
    other->Kill();
    EXPECT_EQ(other->mRefCount, 0);
    EXPECT_EQ(silent.mpController.get(), nullptr);
}

// A buffer that offers position notifications and remembers the positions it was given.
class NotifyingBuffer : public Tovik::IDirectSoundBufferImp, public Windows::IDirectSoundNotify {
public:
    explicit NotifyingBuffer(const DSBUFFERDESC &desc) : Tovik::IDirectSoundBufferImp(desc) {}
    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override {
        if (!Windows::IsEqualGUID(iid, IID_IDirectSoundNotify))
            return Tovik::IDirectSoundBufferImp::QueryInterface(iid, object);
        ++notifyQueries;
        // By the rules of COM an interface is handed out with a reference that the caller must
        // release. The cast below is needed because the notify part lies at another address than
        // the buffer part, which a void pointer could not make good later.
        AddRef();
        *object = static_cast<Windows::IDirectSoundNotify *>(this);
        return 0;
    }
    // Both bases declare AddRef and Release. Sending them to the buffer's count gives the object
    // one lifetime, whichever interface it is held by.
    Windows::ULONG AddRef() override { return Tovik::IDirectSoundBufferImp::AddRef(); }
    Windows::ULONG Release() override { return Tovik::IDirectSoundBufferImp::Release(); }
    Windows::HRESULT SetNotificationPositions(Windows::DWORD count, const DSBPOSITIONNOTIFY *given) override {
        // The positions are copied, so the caller may change or free its array once the call
        // returns.
        positions.assign(given, given + count);
        return 0;
    }
    Windows::ULONG References() {
        // AddRef returns the raised count, so one less is the count before the call; Release then
        // restores it.
        const Windows::ULONG count = AddRef() - 1;
        Release();
        return count;
    }

    int notifyQueries = 0;
    std::vector<DSBPOSITIONNOTIFY> positions;
};

TEST_F(AudioSoundTest, NotificationsComeEveryTenthOfTheStreamLengthOnlyFromBuffersThatOfferThem) {
    MakeData(0.2f);
    AudioSound *sound = MakeSound();
    sound->SetupNotifications();
    EXPECT_EQ(sound->GetNotificationCount(), 0) << "the emulated buffers offer none";
    EXPECT_EQ(sound->GetNotificationPositions(), nullptr);

    // A buffer that offers them: 0.35 s of stream gives three positions, 0.11666 s apart.
    WAVEFORMATEX format = data->GetWaveFormat();
    // The description points at format and does not copy it, so format has to outlive it.
    DSBUFFERDESC desc{kDSBufferDescSize, 0, 4410, 0, &format, {}};
    auto *buffer = new NotifyingBuffer(desc);
    // The old buffer is released before its pointer is overwritten. The reference the new buffer
    // is born with passes to the sound, which is why the count is 1 further down.
    sound->mpSoundBuffer->Release();
    sound->mpSoundBuffer = buffer;
    // The number of positions is ten times the length, rounded down: 0.35 gives 3, and later 0.2
    // gives 2, 0.05 gives 0 and 1.0 gives 10. The length is then divided by that number, so the
    // step here is 0.1167 s and not 0.1 s.
    data->mStreamInfo.mStreamBufferSecs = 0.35f;
    sound->SetupNotifications();
    ASSERT_EQ(sound->GetNotificationCount(), 3);
    ASSERT_EQ(buffer->positions.size(), 3u);
    const float step = 0.35f / 3.0f;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The product is formed in float and cut to whole bytes. The comparison is exact, so
        // another order of rounding could put it one byte off.
        const auto offset = static_cast<Windows::DWORD>(float(i) * step * float(format.nAvgBytesPerSec));
        EXPECT_EQ(buffer->positions[i].dwOffset, offset);
        EXPECT_EQ(sound->GetNotificationPositions()[i].dwOffset, offset);
        EXPECT_EQ(sound->GetNotificationPositions()[i].hEventNotify, nullptr) << "the emulation makes no events";
        EXPECT_EQ(sound->GetNotificationStates()[i], 0);
    }
    EXPECT_EQ(buffer->notifyQueries, 1);
    EXPECT_EQ(buffer->References(), 1u) << "the notification interface was released";

    // A second set-up replaces the first; completion closes the events but keeps the positions.
    data->mStreamInfo.mStreamBufferSecs = 0.2f;
    sound->SetupNotifications();
    EXPECT_EQ(sound->GetNotificationCount(), 2);
    sound->mpController->Kill();
    EXPECT_EQ(sound->GetNotificationCount(), 2);
    EXPECT_EQ(sound->GetNotificationStates()[1], 0);
    sound->ClearNotifications();
    EXPECT_EQ(sound->GetNotificationCount(), 0);
    EXPECT_EQ(sound->GetNotificationStates(), nullptr);

    // Shorter than a tenth: no positions; releasing the sound forgets what there was.
    data->mStreamInfo.mStreamBufferSecs = 0.05f;
    sound->SetupNotifications();
    EXPECT_EQ(sound->GetNotificationCount(), 0);
    data->mStreamInfo.mStreamBufferSecs = 1.0f;
    sound->SetupNotifications();
    EXPECT_EQ(sound->GetNotificationCount(), 10);
    sound->ReleaseAll();
    EXPECT_EQ(sound->GetNotificationCount(), 0);
    EXPECT_EQ(sound->GetNotificationPositions(), nullptr);
}

TEST_F(AudioSoundTest, ACopyIsASoundOfItsOwnOnTheSameController) {
    MakeData(0.3f);
    AudioSound *sound = MakeSound();
    PlaybackController *controller = sound->mpController;
    const int32_t references = controller->mRefCount;
    const int32_t listed = AudioSound::GetList().mCount;
    {
        // Made through the description, as object data is.
        MetaClassDescription *description = MetaClassDescription_Typed<AudioSound>::GetMetaClassDescription();
        // The copy is built in raw bytes, aligned for the type. No destructor runs when the array
        // goes out of scope, so Destroy has to be called on it.
        alignas(AudioSound) unsigned char storage[sizeof(AudioSound)];
        description->CopyConstruct(storage, sound);
        auto *copy = reinterpret_cast<AudioSound *>(storage);
        EXPECT_EQ(controller->mRefCount, references + 1);
        EXPECT_EQ(AudioSound::GetList().mCount, listed + 1);
        ASSERT_NE(copy->mpSoundBuffer, nullptr);
        EXPECT_NE(copy->mpSoundBuffer, sound->mpSoundBuffer);
        AudioSound::UpdateAll(mix);
        EXPECT_TRUE(copy->IsPlaying());
        EXPECT_TRUE(sound->IsPlaying());
        // Stopping one leaves the other playing.
        copy->Stop();
        EXPECT_TRUE(sound->IsPlaying());
        description->Destroy(copy);
    }
    EXPECT_EQ(controller->mRefCount, references);
    EXPECT_EQ(AudioSound::GetList().mCount, listed);
    // The copy had its own completion callback; the one left belongs to the original sound.
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 1);
}

TEST_F(AudioSoundTest, WhatPlaysIsTheDecodedSound) {
    MakeData(0.3f);
    AudioSound *sound = MakeSound();
    AudioSound::UpdateAll(mix);
    ASSERT_TRUE(sound->IsPlaying());
    // The sound does not loop, so it ends by itself after about 0.3 seconds.
    ASSERT_TRUE(WaveCapture::WaitFor([&] { return !sound->IsPlaying(); }));
    ASSERT_TRUE(WaveCapture::WaitForOutput());
    // Sounds and data are let go before the device closes, and the device is closed before the
    // captured samples are read.
    sounds.clear();
    data.reset();
    CloseDevice();
    // The reference is the decoded Ogg data and not pcm, because the encoding is lossy. A sample
    // may differ by up to 3 steps of the 16-bit range.
    const std::vector<int16_t> decoded = ReferenceDecode(ogg);
    EXPECT_LE(WaveCapture::MaxDifference(capture.Samples(), decoded, 1.0f), 3);
}

} // namespace
