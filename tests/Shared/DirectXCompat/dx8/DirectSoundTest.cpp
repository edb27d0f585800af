/*
 * Checks the DirectSound emulation by playing real buffers and looking at what reaches OpenAL: the
 * state of its sources, buffers and listener, or the samples that WaveCapture collects. Sound data
 * is written between Lock and Unlock, and Unlock hands it to OpenAL, so Play fails after a refused
 * Unlock. Tests that compare samples must wait for the sound and the output to finish, then
 * release the buffer and close the device before they read the capture. One test runs without the
 * fixture to see the emulation with no audio device, and the last two check the debugging helpers,
 * which need no device.
 */
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "Shared/DirectXCompat/dx8/IDirectSound3DBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSound3DListenerImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundDupeBufferImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "tests/support/WaveCapture.h"
#include "tests/support/EnvironmentGuard.h"

using Tovik::IDirectSoundBufferImp;
using Tovik::IDirectSoundImp;

namespace {

constexpr int kRate = 22050;

// The derived fields follow from the arguments: two channels of 16 bits make blocks of 4 bytes,
// and at 22050 Hz that is 88200 bytes per second.
WAVEFORMATEX Format(Windows::WORD channels, Windows::WORD bits, Windows::DWORD rate = kRate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.wBitsPerSample = bits;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = static_cast<Windows::WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// A device on the wave writer, released at the end, so that the wave file is complete.
class DirectSoundTest : public ::testing::Test {
protected:
    // The emulation plays through OpenAL: a machine where it opens no audio device skips these tests.
    void SetUp() override {
        // Creation succeeds even where no audio device opens, so its result says nothing about
        // sound and readiness is asked for separately below.
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), 0);
        if (!IDirectSoundImp::IsOpenALReady())
            GTEST_SKIP() << "no audio device opens on this machine";
    }
    void TearDown() override { CloseDevice(); }
    // A test may call this early to finish the wave file. Clearing the pointer makes the later
    // call from TearDown do nothing instead of releasing the device twice.
    void CloseDevice() {
        if (device)
            device->Release();
        device = nullptr;
    }

    // The format is taken by value so that the description can point at it for the length of the
    // call; the pointer must not be used after the return.
    IDirectSoundBuffer8 *MakeBuffer(WAVEFORMATEX format, Windows::DWORD bytes, Windows::DWORD flags = 0) {
        DSBUFFERDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer8 *buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), 0);
        return buffer;
    }

    // A mono 16-bit buffer holding the samples, unlocked.
    IDirectSoundBuffer8 *MakeFilled(const std::vector<int16_t> &samples) {
        const auto bytes = static_cast<Windows::DWORD>(samples.size() * 2);
        IDirectSoundBuffer8 *buffer = MakeBuffer(Format(1, 16), bytes);
        void *memory = nullptr;
        Windows::DWORD size = 0;
        // Offset 0 with 0 bytes locks the whole buffer in one piece, so the second span can be
        // left out. The size that comes back equals the sample data, as the buffer was made with
        // two bytes per sample.
        EXPECT_EQ(buffer->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
        std::memcpy(memory, samples.data(), size);
        EXPECT_EQ(buffer->Unlock(memory, size, nullptr, 0), 0);
        return buffer;
    }

    static bool Playing(IDirectSoundBuffer8 *buffer) {
        Windows::DWORD status = 0;
        buffer->GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    static float SourceGain(ALuint source) {
        // OpenAL gains are never negative, so a result of -1 shows that the query failed.
        float gain = -1.0f;
        alGetSourcef(source, AL_GAIN, &gain);
        return gain;
    }

    // As a member it is built before SetUp opens the device and destroyed after TearDown has
    // released it.
    WaveCapture capture{kRate};
    IDirectSound8 *device = nullptr;
};

TEST_F(DirectSoundTest, LockHandsOutTheMemoryWrappingPastTheEnd) {
    IDirectSoundBuffer8 *buffer = MakeBuffer(Format(1, 16), 4096);
    // The second span starts with values that are neither null nor 0, so the checks below prove
    // that Lock cleared them rather than left them alone.
    void *p1 = nullptr, *p2 = reinterpret_cast<void *>(1);
    Windows::DWORD s1 = 0, s2 = 7;
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &s1, &p2, &s2, 0), 0);
    EXPECT_EQ(s1, 4096u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(s2, 0u);
    void *start = p1;
    // The span ends at 5000, which is 904 bytes past the end of 4096. The first part therefore
    // gets 4096 - 3000 = 1096 bytes and the second the remaining 904 from the start of the memory.
    ASSERT_EQ(buffer->Lock(3000, 2000, &p1, &s1, &p2, &s2, 0), 0);
    EXPECT_EQ(p1, static_cast<char *>(start) + 3000);
    EXPECT_EQ(s1, 1096u);
    EXPECT_EQ(p2, start);
    EXPECT_EQ(s2, 904u);
    // Spans the buffer cannot hold are refused rather than handed out past its memory.
    EXPECT_EQ(buffer->Lock(4096, 1, &p1, &s1, &p2, &s2, 0), Windows::kGenericFailure);
    // The offset 4096 above is the first byte outside the buffer, and 4097 is one byte more than
    // it holds, so both refusals sit right at the limit.
    EXPECT_EQ(buffer->Lock(0, 4097, &p1, &s1, &p2, &s2, 0), Windows::kGenericFailure);
    buffer->Release();
}

TEST_F(DirectSoundTest, UnlockTakesEightAndSixteenBitMonoAndStereoOnly) {
    EXPECT_EQ(IDirectSoundBufferImp::ALFormat(1, 8), AL_FORMAT_MONO8);
    EXPECT_EQ(IDirectSoundBufferImp::ALFormat(1, 16), AL_FORMAT_MONO16);
    EXPECT_EQ(IDirectSoundBufferImp::ALFormat(2, 8), AL_FORMAT_STEREO8);
    EXPECT_EQ(IDirectSoundBufferImp::ALFormat(2, 16), AL_FORMAT_STEREO16);
    struct Case {
        Windows::WORD channels, bits;
        Windows::HRESULT result;
        // What OpenAL should report for the uploaded data; not looked at in the rows that Unlock
        // refuses.
        ALint alBits, alChannels;
    };
    const Case cases[] = {
        {1, 8, 0, 8, 1},
        {2, 16, 0, 16, 2},
        {6, 16, Windows::kGenericFailure, 0, 0},
        {2, 24, Windows::kGenericFailure, 0, 0}, // 24-bit data would be played as noise
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        // 1200 bytes hold whole blocks in all four formats, whose blocks take 1, 4, 12 and 6
        // bytes, so a refusal cannot come from a partial block. Creation succeeds for each of
        // them: the format is judged at Unlock.
        IDirectSoundBuffer8 *buffer = MakeBuffer(Format(c.channels, c.bits), 1200);
        void *memory = nullptr;
        Windows::DWORD size = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
        std::memset(memory, 0, size);
        EXPECT_EQ(buffer->Unlock(memory, size, nullptr, 0), c.result);
        const ALuint alBuffer = IDirectSoundBufferImp::FromInterface(buffer)->GetALBuffer();
        if (c.result == 0) {
            ALint bits = 0, channels = 0;
            alGetBufferi(alBuffer, AL_BITS, &bits);
            alGetBufferi(alBuffer, AL_CHANNELS, &channels);
            EXPECT_EQ(bits, c.alBits);
            EXPECT_EQ(channels, c.alChannels);
        } else {
            // A refused Unlock leaves no OpenAL buffer behind, which is why Play has nothing to
            // start and fails too.
            EXPECT_EQ(alBuffer, 0u);
            EXPECT_EQ(buffer->Play(0, 0, 0), Windows::kGenericFailure);
            EXPECT_FALSE(Playing(buffer));
        }
        buffer->Release();
    }
}

TEST_F(DirectSoundTest, VolumesBecomeGains) {
    struct Case {
        Windows::LONG volume;
        float gain;
    };
    // Volumes count hundredths of a decibel, so the gain is 10 to the power of volume / 2000: -600
    // gives 10^-0.3 = 0.501187 and -2000 gives 0.1. Anything above 0 is held at full gain, as 500
    // shows.
    const Case cases[] = {{0, 1.0f}, {-600, 0.501187f}, {-2000, 0.1f}, {-10000, 0.00001f}, {500, 1.0f}};
    for (const Case &c : cases)
        EXPECT_NEAR(IDirectSoundImp::VolumeToGain(c.volume), c.gain, c.gain * 1e-4f) << c.volume;

    IDirectSoundBuffer8 *buffer = MakeFilled(WaveCapture::Tone(kRate, 0.05f, 440.0f, 8000.0f));
    // Set before there is anything playing, the volume has to be stored and applied when Play
    // starts the source.
    EXPECT_EQ(buffer->SetVolume(-10000), 0);
    Windows::LONG stored = 0;
    buffer->GetVolume(&stored);
    EXPECT_EQ(stored, -10000);
    ASSERT_EQ(buffer->Play(0, 0, 0), 0);
    const ALuint source = IDirectSoundBufferImp::FromInterface(buffer)->GetALSource();
    EXPECT_NEAR(SourceGain(source), 0.00001f, 1e-9f);
    // This time the source already exists, so the new volume must reach it at once, without
    // another Play.
    EXPECT_EQ(buffer->SetVolume(-600), 0);
    EXPECT_NEAR(SourceGain(source), 0.501187f, 1e-5f);
    buffer->Release();
}

TEST_F(DirectSoundTest, StatusFollowsTheSourceAndPositionsReadZero) {
    IDirectSoundBuffer8 *buffer = MakeFilled(WaveCapture::Tone(kRate, 0.1f, 440.0f, 8000.0f));
    EXPECT_FALSE(Playing(buffer));
    ASSERT_EQ(buffer->Play(0, 0, 0), 0);
    EXPECT_TRUE(Playing(buffer));
    // Both start at 9, so the zeros below are written by the call. Positions read 0 even while the
    // buffer plays, so callers cannot follow progress with them.
    Windows::DWORD play = 9, write = 9;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), 0);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    // A sound played once ends by itself, and the status has to notice that without a call to
    // Stop.
    EXPECT_TRUE(WaveCapture::WaitFor([&] { return !Playing(buffer); }));
    // A looping sound does not end by itself, so the change of status after this can come only
    // from Stop.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), 0);
    EXPECT_EQ(buffer->Stop(), 0);
    EXPECT_FALSE(Playing(buffer));
    buffer->Release();
}

TEST_F(DirectSoundTest, WhatPlaysIsWhatWasUnlocked) {
    const std::vector<int16_t> tone = WaveCapture::Tone(kRate, 0.15f, 441.0f, 12000.0f);
    IDirectSoundBuffer8 *loud = MakeFilled(tone);
    ASSERT_EQ(loud->Play(0, 0, 0), 0);
    ASSERT_TRUE(WaveCapture::WaitFor([&] { return !Playing(loud); }));
    // The source may stop before its last samples have been written, so the output is waited for
    // separately. Releasing the device afterwards completes the wave file that the comparison
    // reads.
    ASSERT_TRUE(WaveCapture::WaitForOutput());
    loud->Release();
    CloseDevice();
    // The scale of 1 expects the samples unchanged; a difference of up to 3 steps is allowed for
    // mixing and rounding.
    EXPECT_LE(WaveCapture::MaxDifference(capture.Samples(), tone, 1.0f), 3);
}

TEST_F(DirectSoundTest, PlayedVolumeScalesTheSamples) {
    const std::vector<int16_t> tone = WaveCapture::Tone(kRate, 0.15f, 441.0f, 12000.0f);
    IDirectSoundBuffer8 *quiet = MakeFilled(tone);
    quiet->SetVolume(-600);
    ASSERT_EQ(quiet->Play(0, 0, 0), 0);
    ASSERT_TRUE(WaveCapture::WaitFor([&] { return !Playing(quiet); }));
    ASSERT_TRUE(WaveCapture::WaitForOutput());
    quiet->Release();
    CloseDevice();
    // The expected samples are scaled by the same gain: one of 12000 should come out near 12000 *
    // 0.501187 = 6014. The SourceGain checks in VolumesBecomeGains see only the number OpenAL
    // stores, this one what is heard.
    EXPECT_LE(WaveCapture::MaxDifference(capture.Samples(), tone, IDirectSoundImp::VolumeToGain(-600)), 3);
}

TEST_F(DirectSoundTest, DuplicatesPlayOnSourcesOfTheirOwn) {
    IDirectSoundBuffer8 *original = MakeFilled(WaveCapture::Tone(kRate, 0.5f, 440.0f, 4000.0f));
    IDirectSoundBuffer8 *first = nullptr, *second = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &first), 0);
    ASSERT_EQ(device->DuplicateSoundBuffer(first, &second), 0); // a duplicate of a duplicate shares the original
    EXPECT_EQ(IDirectSoundBufferImp::FromInterface(second), IDirectSoundBufferImp::FromInterface(original));
    // The duplicates keep the original alive.
    original->Release();
    // The caller's reference to the original is gone by now, so playing works only if the
    // duplicates hold on to its data.
    ASSERT_EQ(first->Play(0, 0, 0), 0);
    ASSERT_EQ(second->Play(0, 0, 0), 0);
    EXPECT_TRUE(Playing(first));
    EXPECT_TRUE(Playing(second));
    EXPECT_NE(static_cast<IDirectSoundDupeBufferImp *>(first)->GetALSource(),
              static_cast<IDirectSoundDupeBufferImp *>(second)->GetALSource());
    // Volume belongs to the duplicate, not to the shared data: the first keeps its gain of 1 while
    // the second is turned down.
    second->SetVolume(-600);
    EXPECT_NEAR(SourceGain(static_cast<IDirectSoundDupeBufferImp *>(first)->GetALSource()), 1.0f, 1e-6f);
    // Stopping one duplicate must leave the other playing, which a shared source could not do.
    first->Stop();
    EXPECT_FALSE(Playing(first));
    EXPECT_TRUE(Playing(second));
    first->Release();
    second->Release();
}

TEST_F(DirectSoundTest, ThreeDPositionSetBeforePlayReachesTheSource) {
    IDirectSoundBuffer8 *buffer = MakeFilled(WaveCapture::Tone(kRate, 0.2f, 440.0f, 4000.0f));
    IDirectSound3DBuffer *buffer3D = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void **>(&buffer3D)), 0);
    ASSERT_NE(buffer3D, nullptr);
    // There is no playing source yet, so the position is kept until Play. Positions are divided by
    // 10000 and z changes sign, which makes (10000, 0, 20000) into (1, 0, -2).
    EXPECT_EQ(buffer3D->SetPosition(10000.0f, 0.0f, 20000.0f, DS3D_IMMEDIATE), 0);
    EXPECT_EQ(buffer3D->SetMinDistance(5.0f, DS3D_IMMEDIATE), 0);
    DS3DBUFFER parameters = {};
    buffer3D->GetAllParameters(&parameters);
    EXPECT_EQ(parameters.dwSize, 64u);
    EXPECT_EQ(parameters.vPosition.z, 20000.0f);
    // SetMinDistance returns success, but the distance does not appear in the parameters, so
    // callers cannot read it back.
    EXPECT_EQ(parameters.flMinDistance, 0.0f);
    ASSERT_EQ(buffer->Play(0, 0, 0), 0);
    float position[3] = {};
    alGetSourcefv(IDirectSoundBufferImp::FromInterface(buffer)->GetALSource(), AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[1], 0.0f);
    EXPECT_FLOAT_EQ(position[2], -2.0f);
    buffer3D->Release();
    buffer->Release();
}

TEST_F(DirectSoundTest, ListenerTurnsHandednessAndScalesPositions) {
    IDirectSoundBuffer8 *buffer = MakeBuffer(Format(1, 16), 64);
    IDirectSound3DListener *listener = nullptr;
    // The listener is asked for through an ordinary buffer, which needs no sound data for that.
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void **>(&listener)), 0);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->SetPosition(0.0f, 0.0f, 10000.0f, DS3D_IMMEDIATE), 0);
    // The first three numbers point forward and the last three up. Direct3D looks along +z and
    // OpenAL along -z, so only the z of the forward vector changes sign, and directions are not
    // scaled as positions are.
    EXPECT_EQ(listener->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, DS3D_IMMEDIATE), 0);
    float position[3] = {}, orientation[6] = {};
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(position[2], -1.0f);
    EXPECT_FLOAT_EQ(orientation[2], -1.0f);
    // OpenAL returns forward in elements 0 to 2 and up in 3 to 5, so index 4 is the y of the up
    // vector.
    EXPECT_FLOAT_EQ(orientation[4], 1.0f);
    {
        LogCapture log;
        alGetString(0x7FFF); // leaves an unrelated AL error pending
        // OpenAL keeps an error until it is asked for. The listener has to fetch and log the old
        // one first, or it would take it for a failure of its own call.
        EXPECT_EQ(listener->SetDopplerFactor(2.0f, DS3D_IMMEDIATE), 0);
        bool eaten = false;
        for (const std::string &line : log.Lines())
            eaten = eaten || line.find("eating pre-alDopplerFactor err") != std::string::npos;
        EXPECT_TRUE(eaten);
    }
    // Releasing more often than asked never ends the program's listener.
    listener->Release();
    listener->Release();
    IDirectSound3DListener *again = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void **>(&again)), 0);
    // The same pointer comes back although it was released twice, and the call below shows that it
    // still works.
    EXPECT_EQ(again, listener);
    EXPECT_EQ(again->SetPosition(0.0f, 0.0f, 0.0f, DS3D_IMMEDIATE), 0);
    again->Release();
    buffer->Release();
}

TEST_F(DirectSoundTest, OpenALLivesUntilTheLastDeviceGoes) {
    IDirectSound8 *second = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &second, nullptr), 0);
    // The newest device becomes the current one; once it is released, the older device takes its
    // place again.
    EXPECT_EQ(IDirectSoundImp::Current(), second);
    EXPECT_TRUE(IDirectSoundImp::IsOpenALReady());
    second->Release();
    EXPECT_EQ(IDirectSoundImp::Current(), device);
    // The first device still needs the OpenAL context, so it must survive the release of the
    // second.
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    // Closing the last device ends the context. TearDown then finds a null pointer and does
    // nothing more.
    CloseDevice();
    EXPECT_EQ(IDirectSoundImp::Current(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

// With no audio device the device still exists and its buffers lock, but no sound is made: Unlock and
// Play fail, nothing reports playing, and the log holds the one line of the failed start, not an error
// per sound.
TEST(DirectSoundWithoutAudio, BuffersFailQuietlyWhenNoAudioDeviceOpens) {
    // OpenAL reads its driver list once per process, on its first use.
    const EnvironmentGuard environment{"ALSOFT_DRIVERS"};
    // Must come before the first DirectSoundCreate8 in the process, since a later change would
    // have no effect.
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    LogCapture log;
    IDirectSound8 *device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), 0);
    // With OpenAL already open the failure cannot be brought about, so the test is skipped. There
    // is no fixture here, so the device has to be released by hand first.
    if (IDirectSoundImp::IsOpenALReady()) {
        device->Release();
        GTEST_SKIP() << "OpenAL was opened earlier in this process";
    }
    // The sound libraries' own complaints come as debug lines of their own; the engine's is one line.
    std::vector<std::string> engineLines;
    for (const std::string &line : log.Lines())
        if (line.find("[OpenAL]") == std::string::npos && line.find("[ALSA]") == std::string::npos)
            engineLines.push_back(line);
    ASSERT_EQ(engineLines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the line's
    // beginning and leaves the reason after it open.
    EXPECT_EQ(engineLines[0].rfind("DEBUG [IDirectSoundImp] alutInit: ", 0), 0u) << engineLines[0];
    log.Clear();

    WAVEFORMATEX format = Format(1, 16);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwBufferBytes = 20000;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer8 *buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), 0);
    // The second pass shows that a failed Unlock and Play leave the buffer usable: it locks again
    // and fails in the same way.
    for (int pass = 0; pass < 2; ++pass) {
        void *memory = nullptr;
        Windows::DWORD size = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
        std::memset(memory, 0, size);
        EXPECT_EQ(buffer->Unlock(memory, size, nullptr, 0), Windows::kGenericFailure);
        EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), Windows::kGenericFailure);
        // Starts at 7 so that the 0 below must come from GetStatus, which succeeds even though
        // nothing can play.
        Windows::DWORD status = 7;
        EXPECT_EQ(buffer->GetStatus(&status), 0);
        EXPECT_EQ(status, 0u);
    }
    ALuint name = 0;
    const int16_t samples[4] = {};
    EXPECT_EQ(IDirectSoundBufferImp::MakeALBuffer(&name, samples, sizeof(samples), 1, 16, kRate),
              Windows::kGenericFailure);
    // The name must stay 0 on failure, so that callers do not go on with a buffer that was never
    // made.
    EXPECT_EQ(name, 0u);
    buffer->Release();
    device->Release();
    // The log was cleared after the start, so every line here comes from the buffer calls, and
    // only the sound libraries themselves may have written it.
    for (const std::string &line : log.Lines())
        EXPECT_TRUE(line.find("[OpenAL]") != std::string::npos || line.find("[ALSA]") != std::string::npos)
            << "no line per sound: " << line;
}

} // namespace

TEST(DirectSoundDebugging, AnAIFFDumpIsABigEndianHeaderBeforeTheDataAsGiven) {
    ScratchFolder folder;
    const uint8_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Without the folder the dump is dropped silently; the function neither creates it nor stops
    // the program.
    Tovik::DumpAIFF(7, samples, 2, 16, 8, 22050.0);
    EXPECT_FALSE(std::filesystem::exists("sounds/00007.aiff")) << "the folder is the caller's to make";
    std::filesystem::create_directory("sounds");
    Tovik::DumpAIFF(7, samples, 2, 16, 8, 22050.0);
    const std::string file = ScratchFolder::Read("sounds/00007.aiff");
    // A header of 54 bytes and the 8 bytes of sample data.
    ASSERT_EQ(file.size(), 62u);
    // The length 54 is passed because the text contains zero bytes, where a plain C string would
    // end. The literals are split after hex escapes because a following letter such as the A of
    // AIFF would be read as another hex digit.
    const std::string expected("FORM\0\0\0\x36" "AIFFCOMM\0\0\0\x12" "\0\x02" "\0\0\0\x02" "\0\x10"
                               "\x40\x0D\xAC\x44\0\0\0\0\0\0" "SSND\0\0\0\x10" "\0\0\0\0" "\0\0\0\0",
                               54);
    EXPECT_EQ(file.substr(0, 54), expected);
    EXPECT_EQ(file.substr(54), std::string(reinterpret_cast<const char *>(samples), 8));

    // Index 0 numbers the dumps; a header without whole bytes per sample counts no frames.
    Tovik::DumpAIFF(0, samples, 1, 4, 8, 0.0);
    std::vector<std::filesystem::path> dumps;
    for (const auto &entry : std::filesystem::directory_iterator("sounds"))
        dumps.push_back(entry.path().filename());
    ASSERT_EQ(dumps.size(), 2u);
    // A directory is listed in no fixed order, so the new dump is found as the one that is not
    // 00007.aiff.
    const std::filesystem::path numbered = dumps[0] == "00007.aiff" ? dumps[1] : dumps[0];
    const std::string second = ScratchFolder::Read("sounds/" + numbered.string());
    ASSERT_EQ(second.size(), 62u);
    // Bytes 22 to 25 hold the frame count. 4 bits make 4 / 8 = 0 whole bytes per sample, so
    // dividing the data by the frame size has to be avoided and the count stays 0.
    EXPECT_EQ(second.substr(22, 4), std::string(4, '\0'));
    EXPECT_EQ(second.substr(28, 10), std::string(10, '\0')) << "a rate of 0 is all zeros";
}

TEST(DirectSoundDebugging, VectorsBecomePitchYawAndLength) {
    constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;
    struct Case {
        D3DVECTOR vector;
        float pitch, yaw, length;
    };
    // Yaw turns from +z towards +x, so (3,0,0) gives a quarter turn. The pitch of (1,1,1) is pi/4,
    // which sets y against z alone; against the horizontal length it would be about 0.615. The
    // zero vector must give three zeros and not a NaN.
    const Case cases[] = {
        {{0, 0, 2}, 0.0f, 0.0f, 2.0f},
        {{3, 0, 0}, 0.0f, kQuarter, 3.0f},
        {{-3, 0, 0}, 0.0f, -kQuarter, 3.0f},
        {{0, 4, 0}, kQuarter, 0.0f, 4.0f},
        {{0, -4, 0}, -kQuarter, 0.0f, 4.0f},
        {{0, 0, -1}, std::numbers::pi_v<float> - kQuarter, std::numbers::pi_v<float>, 1.0f},
        {{1, 1, 1}, kQuarter / 2.0f, kQuarter / 2.0f, std::sqrt(3.0f)},
        {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vector.x << "," << c.vector.y << "," << c.vector.z);
        const Tovik::VectorAngles angles = Tovik::VectorToAngles(c.vector);
        EXPECT_NEAR(angles.pitch, c.pitch, 1e-6f);
        EXPECT_NEAR(angles.yaw, c.yaw, 1e-6f);
        EXPECT_NEAR(angles.length, c.length, 1e-6f);
    }
}
