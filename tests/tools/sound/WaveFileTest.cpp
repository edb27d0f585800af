// The wave reader of the sound and voice conversions: every PCM kind an editor writes, plain or
// extensible, comes out as the same 16-bit mono samples; any other kind, and a damaged file, is
// refused with a line that names the file and says what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/tools/sound/WaveFixtures.h"
#include "tools/sound/WaveFile.h"

namespace {

using wavefix::kFloat;
using wavefix::kPcm;
using wavefix::Put;
using wavefix::WaveLayout;

// The 16-bit samples every file of the table holds, each deeper sample with bits below them.
const std::vector<int16_t> kSamples = {0, 1000, -1000, 32767, -32768, 12345, -1};

// The sample bytes of the layout for kSamples: deeper integers carry extra low bits, floats a
// fraction of a 16-bit step, which the reader drops.
std::vector<uint8_t> SampleBytes(const WaveLayout &layout) {
    std::vector<uint8_t> bytes;
    // Samples are interleaved: each one is written once for every channel before the next, so all
    // channels of a frame are equal. Averaging a frame then gives the sample back, which is why
    // the stereo and six-channel files can be compared with the same kSamples as the mono ones.
    for (const int16_t sample : kSamples)
        for (uint16_t c = 0; c < layout.channels; ++c) {
            // The extra low part is always positive, so the negative samples show how the reader
            // drops it. For -1 the 24-bit value is -256 + 90 = -166, stored as FFFF5A, whose top
            // 16 bits are -1 again; dividing by 256 towards zero would give 0. The float of -1
            // stands for -0.75 and must also come back as -1. The tag is tested before the bits,
            // since a float layout has 32 bits too and would otherwise be written as an integer.
            if (layout.tag == kFloat)
                wavefix::PutFloat(bytes, static_cast<float>((sample + 0.25) / 32768.0));
            else if (layout.bits == 8)
                Put(bytes, static_cast<uint64_t>((sample >> 8) + 128), 1);
            else if (layout.bits == 12) // in the top of a 16-bit container
                Put(bytes, static_cast<uint16_t>(sample & ~0xF), 2);
            else if (layout.bits == 24)
                Put(bytes, static_cast<uint32_t>(sample * 256 + 0x5A), 3);
            else if (layout.bits == 32)
                Put(bytes, static_cast<uint32_t>(sample * 65536 + 0x1234), 4);
            else
                Put(bytes, static_cast<uint16_t>(sample), 2);
        }
    return bytes;
}

// The layout serves twice: it chooses how SampleBytes encodes kSamples and what Wave states in the
// header, so the two agree in each case.
struct ReadCase {
    const char *name;
    WaveLayout layout;
};

TEST(WaveFile, EveryPcmKindReadsAsTheSame16BitSamples) {
    // The values follow the order of WaveLayout's fields: tag, bits, channels, rate, extensible,
    // validBits. In the 24 valid of 32 case SampleBytes goes by bits, so each sample still fills a
    // four-byte container.
    const ReadCase cases[] = {
        {"16-bit", {kPcm, 16, 1, 22050, false, 0}},
        {"24-bit", {kPcm, 24, 1, 44100, false, 0}},
        {"32-bit", {kPcm, 32, 1, 48000, false, 0}},
        {"32-bit float", {kFloat, 32, 1, 48000, false, 0}},
        {"12-bit in 16", {kPcm, 12, 1, 8000, false, 0}},
        {"extensible 24-bit", {kPcm, 24, 1, 96000, true, 0}},
        {"extensible 24 valid of 32", {kPcm, 32, 1, 96000, true, 24}},
        {"extensible float", {kFloat, 32, 1, 44100, true, 0}},
        {"stereo 24-bit", {kPcm, 24, 2, 44100, false, 0}},
        {"six channels of extensible 24-bit", {kPcm, 24, 6, 48000, true, 0}},
    };
    ScratchFolder folder;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder::Write("in.wav", wavefix::AsText(wavefix::Wave(c.layout, SampleBytes(c.layout))));
        // Fresh results for each case, so that what an earlier file left cannot pass for this
        // one's samples or rate.
        std::vector<int16_t> samples;
        int32_t rate = 0;
        // A failed read ends the whole test here, the remaining cases included, because the
        // comparisons below would have nothing to compare. The trace above names the case in the
        // message.
        ASSERT_TRUE(WaveFile::ReadMono("in.wav", samples, rate));
        EXPECT_EQ(rate, static_cast<int32_t>(c.layout.rate));
        // SampleBytes clears the low four bits of 12-bit samples, and these cannot come back: 1000
        // becomes 992 and -1 becomes -16, each the next multiple of 16 at or below the sample.
        const std::vector<int16_t> expected =
            c.layout.bits == 12 ? std::vector<int16_t>{0, 992, -1008, 32752, -32768, 12336, -16} : kSamples;
        EXPECT_EQ(samples, expected);
    }

    // 8-bit samples are unsigned and hold the top byte only.
    const WaveLayout eight{kPcm, 8, 1, 11025, false, 0};
    ScratchFolder::Write("in.wav", wavefix::AsText(wavefix::Wave(eight, SampleBytes(eight))));
    std::vector<int16_t> samples;
    int32_t rate = 0;
    ASSERT_TRUE(WaveFile::ReadMono("in.wav", samples, rate));
    // Each value is the sample's top byte times 256. 1000 >> 8 is 3, stored as 131 and read as 3 *
    // 256 = 768; -1000 >> 8 is -4, stored as 124 and read as -1024.
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 768, -1024, 32512, -32768, 12288, -256}));
}

TEST(WaveFile, ChannelsAreAveragedAndFloatsBeyondFullScaleAreClipped) {
    ScratchFolder folder;
    std::vector<uint8_t> stereo;
    // Three stereo frames, left and right in turn.
    for (const int16_t sample : {1000, -1001, 30000, 30001, -32768, -32768})
        Put(stereo, static_cast<uint16_t>(sample), 2);
    ScratchFolder::Write("stereo.wav",
                         wavefix::AsText(wavefix::Wave({kPcm, 16, 2, 22050, false, 0}, stereo)));
    std::vector<int16_t> samples;
    int32_t rate = 0;
    ASSERT_TRUE(WaveFile::ReadMono("stereo.wav", samples, rate));
    // Halves go down, not towards zero: (1000 - 1001) / 2 = -0.5 gives -1, and 30000.5 gives
    // 30000. The last frame adds up to -65536, which a 16-bit sum could not hold.
    EXPECT_EQ(samples, (std::vector<int16_t>{-1, 30000, -32768}));

    std::vector<uint8_t> floats;
    for (const float value : {1.0f, -1.0f, 2.5f, -7.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()})
        wavefix::PutFloat(floats, value);
    ScratchFolder::Write("float.wav",
                         wavefix::AsText(wavefix::Wave({kFloat, 32, 1, 22050, false, 0}, floats)));
    // The vector still holds the three stereo samples, so the exact comparison below also requires
    // ReadMono to replace the contents and not append to them.
    ASSERT_TRUE(WaveFile::ReadMono("float.wav", samples, rate));
    // Full scale is not symmetric: 1.0 would be 32768, one more than a 16-bit sample holds, and is
    // clipped to 32767, while -1.0 is exactly -32768. Infinity is not clipped like 2.5 but becomes
    // silence, as NaN does.
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32768, 32767, -32768, 0, 0}));
}

// A wave file as bytes, with its format chunk's body and the chunks after it given.
std::string WaveOfChunks(const std::vector<std::pair<const char *, std::vector<uint8_t>>> &chunks) {
    std::vector<uint8_t> body;
    // Chunks are written in the order given and none is added, so a case can put the samples
    // before the format or leave them out.
    for (const auto &[id, bytes] : chunks)
        wavefix::PutChunk(body, id, bytes);
    // The size after this tag counts what follows it: the four bytes of WAVE and all the chunks.
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    Put(out, body.size() + 4, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return wavefix::AsText(out);
}

// Only the start of the line is compared with message. The first case spells out the list of
// supported kinds; most other messages about a kind stop at the "; " before it. The bytes are a
// std::string because they contain zeros.
struct RefusalCase {
    const char *name;
    std::string bytes;
    const char *message; // what the line says after "refused.wav: "
};

TEST(WaveFile, OtherKindsAndDamagedFilesAreRefusedNamingTheFileAndWhy) {
    const std::vector<uint8_t> someSamples(64, 0);
    auto format = [](WaveLayout layout) { return wavefix::FormatBody(layout); };
    std::vector<uint8_t> foreignGuid = format({kPcm, 24, 1, 22050, true, 0});
    // Only the last byte of the GUID changes. The two bytes that hold the format tag still say
    // PCM, so a reader that looked at the tag alone would accept this file.
    foreignGuid.back() ^= 0xFF;
    std::vector<uint8_t> shortFormat = format({kPcm, 16, 1, 22050, false, 0});
    // 14 bytes end just before the bits per sample.
    shortFormat.resize(14);
    std::vector<uint8_t> shortExtensible = format({kPcm, 24, 1, 22050, true, 0});
    // 24 bytes end just before the sub-format GUID, which starts at offset 24 of the 40-byte body.
    shortExtensible.resize(24);
    std::vector<uint8_t> wrongBlock = format({kPcm, 24, 2, 22050, false, 0});
    // Offset 12 is the low byte of the frame size, after the tag (2), channels (2), rate (4) and
    // bytes per second (4).
    wrongBlock[12] = 4; // two channels of three bytes take six
    const RefusalCase cases[] = {
        {"IMA ADPCM",
         WaveOfChunks({{"fmt ", format({0x0011, 4, 1, 22050, false, 0})}, {"data", someSamples}}),
         "4-bit IMA ADPCM is not supported; wave files of 8-, 16-, 24- or 32-bit integer or 32-bit float PCM "
         "are read"},
        {"Microsoft ADPCM",
         WaveOfChunks({{"fmt ", format({0x0002, 4, 1, 22050, false, 0})}, {"data", someSamples}}),
         "4-bit Microsoft ADPCM is not supported; "},
        {"mu-law", WaveOfChunks({{"fmt ", format({0x0007, 8, 1, 8000, false, 0})}, {"data", someSamples}}),
         "8-bit mu-law is not supported; "},
        {"extensible ADPCM",
         WaveOfChunks({{"fmt ", format({0x0011, 4, 1, 22050, true, 0})}, {"data", someSamples}}),
         "4-bit IMA ADPCM is not supported; "},
        {"an unknown format",
         WaveOfChunks({{"fmt ", format({0x1234, 16, 1, 22050, false, 0})}, {"data", someSamples}}),
         "holds samples of format 0x1234, which is not supported; "},
        {"64-bit float",
         WaveOfChunks({{"fmt ", format({kFloat, 64, 1, 22050, false, 0})}, {"data", someSamples}}),
         "64-bit float PCM is not supported; "},
        {"40-bit integers",
         WaveOfChunks({{"fmt ", format({kPcm, 40, 1, 22050, false, 0})}, {"data", someSamples}}),
         "40-bit integer PCM is not supported; "},
        {"a foreign sub-format", WaveOfChunks({{"fmt ", foreignGuid}, {"data", someSamples}}),
         "has a sample format of its own (an unknown extensible sub-format); "},
        {"a cut format chunk", WaveOfChunks({{"fmt ", shortFormat}, {"data", someSamples}}),
         "is damaged: its format chunk has 14 bytes, fewer than 16"},
        {"a cut extensible format chunk", WaveOfChunks({{"fmt ", shortExtensible}, {"data", someSamples}}),
         "is damaged: its extensible format chunk has 24 bytes, fewer than 40"},
        {"no channels",
         WaveOfChunks({{"fmt ", format({kPcm, 16, 0, 22050, false, 0})}, {"data", someSamples}}),
         "is damaged: its format has no channels"},
        {"no rate", WaveOfChunks({{"fmt ", format({kPcm, 16, 1, 0, false, 0})}, {"data", someSamples}}),
         "is damaged: its sample rate is 0"},
        {"a wrong frame size", WaveOfChunks({{"fmt ", wrongBlock}, {"data", someSamples}}),
         "is damaged: a frame of 2 channels of 24-bit samples takes 6 bytes, not 4"},
        {"samples before the format", WaveOfChunks({{"data", someSamples}, {"fmt ", format({})}}),
         "is damaged: its samples come before their format chunk"},
        {"no samples", WaveOfChunks({{"fmt ", format({})}}), "has no samples (no data chunk)"},
        {"no wave file", std::string("RIFF\x04\0\0\0AVI LIST", 16),
         "is not a wave file (it does not begin with a RIFF WAVE header)"},
        {"an empty file", "", "is empty"},
    };
    ScratchFolder folder;
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder::Write("refused.wav", c.bytes);
        std::vector<int16_t> samples;
        int32_t rate = 0;
        ::testing::internal::CaptureStderr();
        // The result is kept and checked only after the capture has been collected: googletest
        // allows one stderr capture at a time, so each must be closed before the next case opens
        // its own.
        const bool read = WaveFile::ReadMono("refused.wav", samples, rate);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(read);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the line begins with the file name and the message.
        EXPECT_EQ(said.rfind(std::string("refused.wav: ") + c.message, 0), 0u) << said;
        // One newline means the whole refusal is a single line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }

    ::testing::internal::CaptureStderr();
    std::vector<int16_t> samples;
    int32_t rate = 0;
    EXPECT_FALSE(WaveFile::ReadMono("missing.wav", samples, rate));
    // Here the whole output is compared; the part after the last colon is the system's own text
    // for a file that does not exist.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "missing.wav: cannot be read: No such file or directory\n");
}

TEST(WaveFile, ADataChunkLongerThanTheFileReadsTheFramesThatAreThere) {
    // A synthesiser writing to a pipe leaves the data size at its largest value.
    ScratchFolder folder;
    std::vector<uint8_t> bytes =
        wavefix::Wave({kPcm, 24, 1, 22050, false, 0}, SampleBytes({kPcm, 24, 1, 22050, false, 0}));
    const size_t dataSize = bytes.size() - kSamples.size() * 3 - 4;
    for (int i = 0; i < 4; ++i)
        bytes[dataSize + static_cast<size_t>(i)] = 0xFF;
    // The 21 sample bytes are an odd count, so PutChunk has already added a zero. With this byte
    // two follow the last whole frame, one short of the three a frame takes; a further one would
    // make an eighth sample.
    bytes.push_back(0x12); // and a part of a frame after the last whole one
    ScratchFolder::Write("piped.wav", wavefix::AsText(bytes));
    std::vector<int16_t> samples;
    int32_t rate = 0;
    ASSERT_TRUE(WaveFile::ReadMono("piped.wav", samples, rate));
    EXPECT_EQ(samples, kSamples);
}

TEST(WaveFile, RatesNoSoundIsKeptAtAreRefusedNamingTheRate) {
    // Both limits are tested from either side: 1000 and 768000 are still read, 999 and 768001 are
    // not.
    const struct {
        // Unsigned, as in the header: the largest value would be -1 in the int32_t that ReadMono
        // returns the rate in.
        uint32_t rate;
        bool read;
    } cases[] = {{999, false}, {1000, true}, {768000, true}, {768001, false}, {0xFFFFFFFFu, false}};
    ScratchFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        const WaveLayout layout{kPcm, 16, 1, c.rate, false, 0};
        ScratchFolder::Write("rate.wav", wavefix::AsText(wavefix::Wave(layout, SampleBytes(layout))));
        std::vector<int16_t> samples;
        int32_t rate = 0;
        ::testing::internal::CaptureStderr();
        const bool read = WaveFile::ReadMono("rate.wav", samples, rate);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, c.read);
        // A rate that is read must also leave stderr empty, so a warning on an accepted file fails
        // the test.
        if (c.read) {
            EXPECT_EQ(rate, static_cast<int32_t>(c.rate));
            EXPECT_EQ(samples, kSamples);
            EXPECT_EQ(said, "");
        } else {
            // The rate is printed unsigned, so the last case must say 4294967295; a reader that
            // converted it to int32_t first would print -1.
            EXPECT_EQ(said, "rate.wav: has a sample rate of " + std::to_string(c.rate) +
                                " Hz; sounds of 1000 to 768000 Hz are read\n");
        }
    }
}

} // namespace
