/*
 * Follows a voice line from Speex packets made by the test, through a written "line.vox", to the
 * decoded samples and the sound that plays. MakeLine fills packets, frameSize and data, so it has
 * to run before DirectDecode, which decodes those packets without the engine as the reference, and
 * before MakeSound, which ties data to a controller and a sound. The tests that need an output
 * device return early when OpenDevice fails. The others work on files, VoiceData and VoiceDecoder
 * alone, and damage headers or packet sizes on purpose.
 */
#include <speex/speex.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "dialog/VoiceData.h"
#include "dialog/VoiceDecoder.h"
#include "dialog/VoiceSound.h"
#include "meta/Blowfish.h"
#include "tests/dialog/SoundFixture.h"
#include "tests/support/ThreadCpuTimer.h"

namespace {

using Packets = std::vector<std::vector<uint8_t>>;

class VoiceTest : public SoundFixture {
protected:
    // The sound goes first because it was given pointers to the controller and to data. The
    // fixture's own reference is dropped before KillAll, and the base class is torn down last.
    void TearDown() override {
        sound.reset();
        controller = nullptr;
        PlaybackController::KillAll();
        SoundFixture::TearDown();
    }

    // A wideband tone of the seconds as Speex packets, written (enciphered) as "line.vox" and loaded.
    void MakeLine(float seconds) {
        const std::vector<int16_t> tone = SoundEncoding::Tone(kRate, 1, seconds, 300.0f, 14000.0f);
        packets = SoundEncoding::EncodeSpeex(tone, 1, 8, &frameSize);
        ASSERT_EQ(frameSize, 320);
        ASSERT_TRUE(SoundEncoding::WriteVox(PathOf("line.vox"), packets, 1, kRate, frameSize, true));
        ASSERT_TRUE(Load("line.vox", data));
    }

    // The samples of the packets decoded straight through Speex, as the engine keeps them.
    std::vector<int16_t> DirectDecode() const {
        void *decoder = speex_decoder_init(speex_mode_list[1]);
        // The enhancer changes the decoded samples, so the reference has to switch it on to match
        // the engine's buffer byte for byte.
        int enhance = 1;
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<float> frame(static_cast<size_t>(frameSize));
        std::vector<int16_t> samples;
        // One decoder state runs through the packets in order: Speex predicts each frame from the
        // ones before it, so a packet decoded on its own would give other samples.
        for (const auto &packet : packets) {
            speex_bits_read_from(&bits, reinterpret_cast<const char *>(packet.data()), static_cast<int>(packet.size()));
            EXPECT_EQ(speex_decode(decoder, &bits, frame.data()), 0);
            // The floats are already on the 16-bit scale. They are limited to 32000 either way and
            // then cut toward zero: 32500.7 becomes 32000 and -3.9 becomes -3.
            for (float s : frame)
                samples.push_back(static_cast<int16_t>(std::clamp(s, -32000.0f, 32000.0f)));
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
        return samples;
    }

    // Length and flags are set before Play, and the controller is already playing when the sound
    // receives it. The sound is not audible yet: the tests start it with VoiceSound::UpdateAll.
    VoiceSound *MakeSound(int32_t flags) {
        controller = new PlaybackController();
        controller->SetLength(data.mLength);
        controller->mFlags.mFlags |= flags;
        controller->Play();
        sound = std::make_unique<VoiceSound>();
        sound->SetVoiceData(&data);
        sound->SetPlaybackController(controller);
        return sound.get();
    }
    Windows::LONG Volume() const {
        // DirectSound volumes run from -10000 to 0, so a 1 that comes back means GetVolume wrote
        // nothing.
        Windows::LONG volume = 1;
        sound->mpSoundBuffer->GetVolume(&volume);
        return volume;
    }

    Packets packets;
    int32_t frameSize = 0;
    VoiceData data;
    SoundMix mix;
    Ptr<PlaybackController> controller;
    std::unique_ptr<VoiceSound> sound;
};

TEST_F(VoiceTest, CipherCoversWholeBlocksOfEverySixtyFourthPacket) {
    // Packet 0 of 13 bytes, 64 of exactly 8 and 128 of 20; the others 3 bytes each.
    packets.assign(130, std::vector<uint8_t>(3, 0x11));
    packets[0] = std::vector<uint8_t>(13, 0x22);
    packets[64] = std::vector<uint8_t>(8, 0x33);
    packets[128] = std::vector<uint8_t>(20, 0x44);
    ASSERT_TRUE(SoundEncoding::WriteVox(PathOf("cipher.vox"), packets, 0, 8000, 160, true));
    std::ifstream in(PathOf("cipher.vox"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 422 bytes in all. The packets are the last thing in the file, so counting back from its end
    // finds packet 0 without knowing the header's length.
    const size_t total = 13 + 8 + 20 + 127 * 3;
    const auto *stored = reinterpret_cast<const uint8_t *>(file.data() + file.size() - total);

    Blowfish cipher;
    cipher.Initialize();
    // Takes its bytes by value, so packets stays plain for the comparison with the loaded file
    // further down.
    auto enciphered = [&](std::vector<uint8_t> bytes, int32_t length) {
        cipher.Encrypt(bytes.data(), length);
        return bytes;
    };
    const std::vector<uint8_t> p0 = enciphered(packets[0], 8);
    const std::vector<uint8_t> p128 = enciphered(packets[128], 16);
    EXPECT_TRUE(std::equal(p0.begin(), p0.end(), stored));                       // 8 enciphered, 5 plain
    EXPECT_EQ(stored[13 + 3], 0x11);                                             // packet 1 plain
    // Byte 202. Packet 64 has an index that is a multiple of 64 but is exactly one cipher block
    // long, and it is expected to stay plain, while the 13 bytes of packet 0 have their first
    // block enciphered.
    const size_t at64 = 13 + 63 * 3;
    EXPECT_TRUE(std::all_of(stored + at64, stored + at64 + 8, [](uint8_t b) { return b == 0x33; }));
    const size_t at128 = at64 + 8 + 63 * 3;
    EXPECT_TRUE(std::equal(p128.begin(), p128.end(), stored + at128));          // 16 enciphered, 4 plain

    VoiceData loaded;
    ASSERT_TRUE(Load("cipher.vox", loaded));
    EXPECT_TRUE(loaded.mbEncrypted);
    EXPECT_EQ(loaded.GetPacketCount(), 130);
    VoiceDecoder decoder;
    decoder.Open(&loaded);
    // Reads back both enciphered packets, the plain one of 8 bytes, an ordinary one and the last.
    // GetPacket must return the original bytes for each, and null for index 130, one past the end.
    for (int32_t i : {0, 1, 64, 128, 129}) {
        const uint8_t *packet = decoder.GetPacket(i);
        ASSERT_NE(packet, nullptr);
        EXPECT_TRUE(std::equal(packets[static_cast<size_t>(i)].begin(), packets[static_cast<size_t>(i)].end(), packet))
            << "packet " << i;
    }
    EXPECT_EQ(decoder.GetPacket(130), nullptr);
}

TEST_F(VoiceTest, DecodedLineEqualsADirectSpeexDecode) {
    if (!OpenDevice())
        return;
    MakeLine(0.4f); // 20 packets of 320 samples: 12800 bytes, a buffer that keeps its memory
    EXPECT_EQ(data.mMode, 1);
    EXPECT_EQ(data.mSampleRate, kRate);
    MakeSound(PlaybackController::kVoice);
    ASSERT_NE(sound->mpSoundBuffer, nullptr);
    void *memory = nullptr;
    Windows::DWORD size = 0;
    ASSERT_EQ(sound->mpSoundBuffer->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
    const std::vector<int16_t> reference = DirectDecode();
    ASSERT_EQ(size, reference.size() * 2);
    EXPECT_EQ(std::memcmp(memory, reference.data(), size), 0);

    // Spans decode only their samples: [0, 0.1 s) also decodes packet 5 (where 0.1 s starts) and keeps
    // it, so the next span goes on from there; one past the last packet is silence.
    VoiceDecoder decoder;
    decoder.Open(&data);
    // The 7s make a sample that Decode left unwritten stand out. At 16000 samples a second 0.1 s
    // is 1600 samples, exactly five packets, and 0.03 s is 480: packet 5 and the first half of
    // packet 6.
    std::vector<int16_t> first(1600, 7), span(480, 7);
    decoder.Decode(0.0f, 0.1f, first.data());
    decoder.Decode(0.1f, 0.03f, span.data());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), reference.begin()));
    EXPECT_TRUE(std::equal(span.begin(), span.end(), reference.begin() + 1600));
    std::vector<int16_t> beyond(160, 7);
    decoder.Decode(0.4f, 0.01f, beyond.data());
    EXPECT_TRUE(std::all_of(beyond.begin(), beyond.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(VoiceTest, WhatPlaysIsTheDecodedLine) {
    if (!OpenDevice())
        return;
    MakeLine(0.6f);
    MakeSound(PlaybackController::kVoice);
    VoiceSound::UpdateAll(mix);
    ASSERT_TRUE(sound->IsPlaying());
    ASSERT_TRUE(WaveCapture::WaitFor([&] { return !sound->IsPlaying(); }));
    ASSERT_TRUE(WaveCapture::WaitForOutput());
    // The sound's buffer was made on the device, so it is released before the device closes.
    sound.reset();
    CloseDevice();
    EXPECT_LE(WaveCapture::MaxDifference(capture.Samples(), DirectDecode(), 1.0f), 3);
}

TEST_F(VoiceTest, VolumesFollowTheVoiceVolumeAndSlowTimeStopsTheLine) {
    if (!OpenDevice())
        return;
    MakeLine(0.4f);
    EXPECT_EQ(SoundMix::ToBufferVolume(1.0f), 0);
    // In hundredths of a decibel, -1204 fits 4000 * log10(0.5). The same formula gives about
    // -16183 for 0.00009, so that case must stop at the floor of -10000.
    EXPECT_EQ(SoundMix::ToBufferVolume(0.5f), -1204);
    EXPECT_EQ(SoundMix::ToBufferVolume(0.00009f), -10000);
    MakeSound(PlaybackController::kVoice);
    mix.mVoiceVolume = 0.5f;
    VoiceSound::UpdateAll(mix);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(Volume(), -1204);
    // A playing line keeps the voice volume itself, whatever its contribution.
    controller->mContribution = 0.1f;
    mix.mVoiceVolume = 1.0f;
    VoiceSound::UpdateAll(mix);
    EXPECT_EQ(Volume(), 0);
    mix.mTimeScale = 0.85f;
    VoiceSound::UpdateAll(mix);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_FALSE(sound->mbPlaying);
    // Killing the controller must also empty the sound's own reference to it, not just stop the
    // line.
    controller->Kill();
    EXPECT_EQ(sound->mpController.get(), nullptr);
}

TEST_F(VoiceTest, PauseStopsAndLoopingLinesAreKilledOnce) {
    if (!OpenDevice())
        return;
    MakeLine(0.4f);
    // This line is made with kLooping and without kVoice, so the test sets the effects volume and
    // leaves the voice volume alone.
    mix.mSFXVolume = 1.0f;
    MakeSound(PlaybackController::kLooping);
    VoiceSound::UpdateAll(mix);
    ASSERT_TRUE(sound->IsPlaying());
    controller->Pause();
    VoiceSound::UpdateAll(mix);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(console.LinesAboveDebug(), std::vector<std::string>{"Killing audible voice line!"});
    VoiceSound::UpdateAll(mix); // already stopped: nothing more to say
    EXPECT_EQ(console.LinesAboveDebug().size(), 1u);
    // Despite the message the sound stays attached to its controller: playing the controller again
    // restarts it at the next update.
    controller->Play();
    VoiceSound::UpdateAll(mix);
    EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(VoiceTest, DamagedHeadersFailTheLoad) {
    struct Case {
        const char *name;
        std::function<void(VoiceData &)> damage;
        const char *message;
    };
    // The file has five packets of 10 bytes in mode 0, whose frame is 160 samples. Swapping two
    // positions breaks their rising order, and a position one past the total size points outside
    // the packets. The 320 is a real Speex frame size, but that of mode 1.
    const Case cases[] = {
        {"mode", [](VoiceData &d) { d.mMode = 3; }, "names no Speex mode"},
        {"order", [](VoiceData &d) { std::swap(d.mPacketPositions.mpStorage[1], d.mPacketPositions.mpStorage[2]); },
         "out of order"},
        {"beyond", [](VoiceData &d) { d.mPacketPositions.mpStorage[3] = d.mAllPacketsSize + 1; }, "outside its packets"},
        {"rate", [](VoiceData &d) { d.mSampleRate = 0; }, "no usable sample rate"},
        // One damaged byte turned 160 into this; each packet would then fill that many sample slots.
        {"packet size", [](VoiceData &d) { d.mPacketSamples = 687866016; }, "other than its Speex mode's frame size"},
        {"other mode's size", [](VoiceData &d) { d.mPacketSamples = 320; }, "other than its Speex mode's frame size"},
    };
    packets.assign(5, std::vector<uint8_t>(10, 0x55));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so damage never adds up. The load that must succeed next
        // shows that the later failure comes from the damage alone.
        ASSERT_TRUE(SoundEncoding::WriteVox(PathOf("bad.vox"), packets, 0, 8000, 160, false));
        VoiceData good;
        ASSERT_TRUE(Load("bad.vox", good));
        // The packets have to be in memory before the same file is opened for writing below, since
        // that replaces the bytes they are read from.
        good.LoadPackets();
        c.damage(good);
        MetaStream out;
        ASSERT_TRUE(out.Open(String(PathOf("bad.vox").c_str()), MetaStream::eMode_Write));
        out.mbEncrypted = false;
        PerformMetaOperation(&good, MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &out);
        ASSERT_TRUE(out.Close());
        VoiceData bad;
        EXPECT_FALSE(Load("bad.vox", bad));
        const std::vector<std::string> lines = console.Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.find(c.message) != std::string::npos && line.find("bad.vox") != std::string::npos;
        }));
    }
}

TEST_F(VoiceTest, DecodingVisitsOnlyTheSpanAskedFor) {
    // Data whose packet size escaped the load check: a span of 160 samples costs 160 slots, not the
    // whole packet's. The twenty spans take a millisecond of processor time at most under the
    // sanitizers; visiting all 687 million slots of their packet each time took 20 s.
    packets.assign(3, std::vector<uint8_t>(10, 0x55));
    ASSERT_TRUE(SoundEncoding::WriteVox(PathOf("huge.vox"), packets, 0, 8000, 160, false));
    ASSERT_TRUE(Load("huge.vox", data));
    // Set after the load, which refuses such a size.
    data.mPacketSamples = 687866016;
    VoiceDecoder decoder;
    decoder.Open(&data);
    // Room for a span that rounding makes a sample longer.
    std::vector<int16_t> span(400, 7);
    // Counts the thread's processor time, so a busy machine does not fail the test.
    const ThreadCpuTimer timer;
    for (int i = 0; i < 20; ++i)
        decoder.Decode(0.02f * static_cast<float>(i), 0.02f, span.data());
    EXPECT_LT(timer.Seconds(), 2.0);
    // Slots past the decoder's frame of 160 samples are silence; nothing is written past the span.
    EXPECT_TRUE(std::all_of(span.begin(), span.begin() + 159, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(span.begin() + 162, span.end(), [](int16_t s) { return s == 7; }));
}

} // namespace
