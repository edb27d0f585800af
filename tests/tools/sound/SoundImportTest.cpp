// The sound conversion hands over only what the engine loads: an Ogg Vorbis stream is decoded whole
// and judged by what it holds, a damaged one refused naming what is damaged; a wave file is taken at
// the rates the engine plays. Whatever is written loads through the engine's own reader; a refusal
// leaves the output as it was and no file behind.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialog/AudioData.h"
#include "meta/IntrinsicOperations.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"
#include "tests/tools/sound/WaveFixtures.h"
#include "tools/content/ContentStream.h"
#include "tools/sound/SoundEncoding.h"
#include "tools/sound/SoundImport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Three seconds of stereo noise at 44.1 kHz: enough bytes that a last page claiming an hour is not
// beyond what they could hold.
std::vector<uint8_t> NoiseOgg() {
    std::vector<int16_t> samples(3 * 44100 * 2);
    uint32_t state = 12345;
    for (int16_t &sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768) / 4;
    }
    return SoundEncoding::EncodeOgg(samples, 2, 44100, 0.4f);
}

// Sets the checksum of the Ogg page that holds the byte at `inside` for the bytes it now has.
void ResealPage(std::vector<uint8_t> &ogg, size_t inside) {
    const std::string text(ogg.begin(), ogg.end());
    const size_t start = text.rfind("OggS", inside);
    ASSERT_NE(start, std::string::npos);
    ogg_page page;
    page.header = ogg.data() + start;
    page.header_len = 27 + ogg[start + 26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (long i = 0; i < ogg[start + 26]; ++i)
        page.body_len += ogg[start + 27 + static_cast<size_t>(i)];
    ogg_page_checksum_set(&page);
}

// A stereo stream longer than the engine's sound buffer holds (64 Mi frames), cheaply: the audio
// packets of a second of silence, repeated for 65 Mi frames, each page's granule position the
// frames up to it.
std::vector<uint8_t> LongSilentOgg() {
    const std::vector<uint8_t> second =
        SoundEncoding::EncodeOgg(std::vector<int16_t>(2 * 44100, 0), 2, 44100, 0.0f);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::copy(second.begin(), second.end(), ogg_sync_buffer(&sync, static_cast<long>(second.size())));
    ogg_sync_wrote(&sync, static_cast<long>(second.size()));
    ogg_stream_state in, out;
    ogg_stream_init(&out, 1);
    bool started = false;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<ogg_packet> headers;
    for (ogg_page page; ogg_sync_pageout(&sync, &page) == 1;) {
        if (!started)
            ogg_stream_init(&in, ogg_page_serialno(&page));
        started = true;
        ogg_stream_pagein(&in, &page);
        for (ogg_packet packet; ogg_stream_packetout(&in, &packet) == 1;)
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
    }
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    std::vector<uint8_t> ogg;
    const auto append = [&](const ogg_page &page) {
        ogg.insert(ogg.end(), page.header, page.header + page.header_len);
        ogg.insert(ogg.end(), page.body, page.body + page.body_len);
    };
    ogg_int64_t frames = 0, packetNumber = 0;
    long previousBlock = 0;
    constexpr ogg_int64_t kFrames = (ogg_int64_t{1} << 26) + (ogg_int64_t{1} << 20);
    for (size_t i = 0; frames < kFrames; i = i + 1 < packets.size() ? i + 1 : 3) {
        ogg_packet packet{};
        packet.packet = packets[i].data();
        packet.bytes = static_cast<long>(packets[i].size());
        packet.b_o_s = i == 0;
        packet.packetno = packetNumber++;
        packet.granulepos = i < 3 ? 0 : -1;
        if (i < 3) {
            vorbis_synthesis_headerin(&info, &comment, &packet);
        } else {
            const long block = vorbis_packet_blocksize(&info, &packet);
            frames += previousBlock ? (previousBlock + block) / 4 : 0;
            previousBlock = block;
            packet.granulepos = frames;
            packet.e_o_s = frames >= kFrames;
        }
        ogg_stream_packetin(&out, &packet);
        for (ogg_page page; i < 2 ? false : ogg_stream_pageout(&out, &page) != 0;)
            append(page);
    }
    for (ogg_page page; ogg_stream_flush(&out, &page) != 0;)
        append(page);
    ogg_stream_clear(&out);
    if (started)
        ogg_stream_clear(&in);
    ogg_sync_clear(&sync);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ogg;
}

class SoundImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        RegisterIntrinsicSerializers();
        mConsole = std::make_unique<TestConsole>();
    }
    void TearDown() override {
        mConsole.reset();
        gpConsole = nullptr;
    }

    ScratchFolder mFolder;
    std::unique_ptr<TestConsole> mConsole;
};

TEST_F(SoundImportTest, WhatIsWrittenLoadsAndWhatWouldNotIsRefused) {
    const std::vector<uint8_t> tone = SoundEncoding::EncodeOgg(SoundEncoding::Tone(22050, 1, 0.5f, 440.0f, 8000.0f), 1,
                                                                22050, 0.4f);
    const std::string toneText(tone.begin(), tone.end());
    // The setup header's first codebook loses its sync pattern: once with its page resealed, so
    // that only the header is wrong, once with the page's checksum left wrong.
    const size_t setup = toneText.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    ASSERT_EQ(toneText.compare(setup + 8, 3, "BCV"), 0);
    std::vector<uint8_t> badSetup = tone;
    std::fill_n(badSetup.begin() + static_cast<long>(setup) + 8, 3, 'X');
    const std::vector<uint8_t> badPage = badSetup;
    ResealPage(badSetup, setup);
    ScratchFolder::Write("badsetup.ogg", std::string(badSetup.begin(), badSetup.end()));
    ScratchFolder::Write("badpage.ogg", std::string(badPage.begin(), badPage.end()));
    // Noise whose last page claims an hour, more than a sound buffer holds: it holds three seconds.
    std::vector<uint8_t> hour = NoiseOgg();
    ASSERT_GT(hour.size(), 3600u * 44100u / 4096u) << "too few bytes for the claim to be believed";
    const size_t last = std::string(hour.begin(), hour.end()).rfind("OggS");
    for (size_t i = 0; i < 8; ++i)
        hour[last + 6 + i] = static_cast<uint8_t>((uint64_t{3600} * 44100u) >> (8 * i));
    ResealPage(hour, last);
    ScratchFolder::Write("hour.ogg", std::string(hour.begin(), hour.end()));
    const std::vector<uint8_t> long_ = LongSilentOgg();
    ScratchFolder::Write("long.ogg", std::string(long_.begin(), long_.end()));
    // Waves at the highest rate the engine plays, and above it.
    for (const uint32_t rate : {192000u, 192001u, 200000u}) {
        const wavefix::WaveLayout layout{wavefix::kPcm, 16, 1, rate, false, 0};
        std::vector<uint8_t> bytes;
        for (const int16_t sample : SoundEncoding::Tone(static_cast<int32_t>(rate), 1, 0.05f, 1000.0f, 8000.0f))
            wavefix::Put(bytes, static_cast<uint16_t>(sample), 2);
        ScratchFolder::Write("at" + std::to_string(rate) + ".wav", wavefix::AsText(wavefix::Wave(layout, bytes)));
    }

    const std::string rates = " Hz; sounds of 1000 to 192000 Hz are read\n";
    const struct {
        const char *source;
        std::string said; // empty: converted, of this length and rate
        float seconds;
        uint32_t rate;
    } cases[] = {
        {"badsetup.ogg", "badsetup.ogg: is damaged: its Vorbis setup header (its codebooks) cannot be read\n", 0, 0},
        {"badpage.ogg",
         "badpage.ogg: is damaged: a page of its Vorbis headers is damaged (its checksum is wrong) or missing, so its "
         "Vorbis comment header cannot be read\n",
         0, 0},
        {"hour.ogg", "", 3.0f, 44100},
        {"long.ogg",
         "long.ogg: is longer than the engine's sound buffer holds: 2-channel sounds at 44100 Hz are up to 1522 "
         "seconds (256 MB of samples)\n",
         0, 0},
        {"at192000.wav", "", 0.05f, 192000},
        {"at192001.wav", "at192001.wav: has a sample rate of 192001" + rates, 0, 0},
        {"at200000.wav", "at200000.wav: has a sample rate of 200000" + rates, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        ScratchFolder::Write("out.aud", "kept");
        ::testing::internal::CaptureStderr();
        const bool converted = SoundImport::ConvertSound(c.source, (mFolder.Path() / "out.aud").string());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(converted, c.rate != 0);
        if (!converted) {
            EXPECT_EQ(ReadText("out.aud"), "kept") << "a refusal leaves the output as it was";
            continue;
        }
        AudioData sound;
        ASSERT_TRUE(ContentStream::Serialize(mFolder.Path() / "out.aud", sound, MetaStream::eMode_Read));
        EXPECT_NEAR(sound.mLength, c.seconds, 0.03);
        EXPECT_EQ(sound.GetWaveFormat().nSamplesPerSec, c.rate);
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(mFolder.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " was left behind";
}

// Two conversions to one output at once each write a file of their own, and one of them takes the
// output's place whole.
TEST_F(SoundImportTest, ConversionsToOneOutputAtOnceDoNotClash) {
    const std::vector<uint8_t> noise = NoiseOgg();
    ScratchFolder::Write("noise.ogg", std::string(noise.begin(), noise.end()));
    const std::string output = (mFolder.Path() / "both.aud").string();
    StartedProgram::Options options;
    options.output = StartedProgram::Stream::kDiscard;
    std::vector<std::unique_ptr<StartedProgram>> converters;
    for (int i = 0; i < 2; ++i)
        converters.push_back(std::make_unique<StartedProgram>(
            std::vector<std::string>{CONVERT_CONTENT_PROGRAM, "sound", "noise.ogg", output}, options));
    for (auto &converter : converters) {
        const StartedProgram::End end = converter->Wait(std::chrono::seconds(300)); // a hang guard
        EXPECT_TRUE(end.inTime);
        EXPECT_EQ(end.status, 0);
    }
    AudioData sound;
    ASSERT_TRUE(ContentStream::Serialize(output, sound, MetaStream::eMode_Read));
    EXPECT_NEAR(sound.mLength, 3.0, 0.03);
    for (const fs::directory_entry &entry : fs::directory_iterator(mFolder.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " was left behind";
}

} // namespace
