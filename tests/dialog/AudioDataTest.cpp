#include <cmath>
#include <cstring>
#include <fstream>

#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "dialog/AudioData.h"
#include "tests/dialog/SoundFixture.h"

namespace {

class AudioDataTest : public SoundFixture {
protected:
    // A tone encoded as Ogg Vorbis and written as "tone.aud" with the header's channels and length.
    void MakeTone(int32_t channels, float seconds, float headerSeconds, int32_t headerChannels = 0) {
        pcm = SoundEncoding::Tone(kRate, channels, seconds, 440.0f, 10000.0f);
        ogg = SoundEncoding::EncodeOgg(pcm, channels, kRate, 0.4f);
        ASSERT_FALSE(ogg.empty());
        ASSERT_TRUE(SoundEncoding::WriteAud(PathOf("tone.aud"), ogg, headerChannels ? headerChannels : channels, kRate,
                                            headerSeconds));
    }
    std::string File() const {
        std::ifstream in(PathOf("tone.aud"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void Rewrite(const std::string &file) const { std::ofstream(PathOf("tone.aud"), std::ios::binary) << file; }

    // The memory of a buffer small enough to keep it after its Unlock.
    static std::vector<int16_t> Contents(Windows::IDirectSoundBuffer8 *buffer) {
        void *memory = nullptr;
        Windows::DWORD size = 0;
        EXPECT_EQ(buffer->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
        const auto *words = static_cast<const int16_t *>(memory);
        return std::vector<int16_t>(words, words + size / 2);
    }

    std::vector<int16_t> pcm;
    std::vector<uint8_t> ogg;
};

TEST_F(AudioDataTest, FileHoldsTheFieldsInOrderThenTheOggStream) {
    MakeTone(2, 1.0f, 1.0f);
    const std::string file = File();
    ASSERT_EQ(file.substr(0, 4), "NIBM");
    const size_t oggAt = file.find("OggS");
    ASSERT_NE(oggAt, std::string::npos);
    EXPECT_EQ(file.size() - oggAt, ogg.size());
    // The eight format values sit right before the Ogg stream, without blocks of their own.
    const auto *tail = reinterpret_cast<const uint8_t *>(file.data() + oggAt - 24);
    auto u16 = [&](int at) { return static_cast<uint32_t>(tail[at] | tail[at + 1] << 8); };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(u16(0), 2u);          // nChannels
    EXPECT_EQ(u16(2), 16u);         // wBitsPerSample
    EXPECT_EQ(u32(4), 16000u);      // nSamplesPerSec
    EXPECT_EQ(u32(8), 16000u * 4);  // nAvgBytesPerSec
    EXPECT_EQ(u16(12), 4u);         // nBlockAlign
    EXPECT_EQ(u16(14), 1u);         // wFormatTag
    EXPECT_EQ(u32(20), 16000u * 4); // dwBufferBytes as stored
    // Before them the stream-info block: its size 12, the region size and the buffer seconds.
    EXPECT_EQ(tail[-12], 12);
    const uint32_t secondsBits = static_cast<uint32_t>(tail[-4] | tail[-3] << 8 | tail[-2] << 16) |
                                 static_cast<uint32_t>(tail[-1]) << 24;
    float seconds = 0.0f;
    std::memcpy(&seconds, &secondsBits, 4);
    EXPECT_EQ(seconds, 1.0f);

    AudioData data;
    ASSERT_TRUE(Load("tone.aud", data));
    EXPECT_EQ(data.mFilename, String("tone.aud"));
    EXPECT_EQ(data.mLength, 1.0f);
    EXPECT_EQ(data.mDataFormat, 1);
    EXPECT_EQ(data.GetWaveFormat().cbSize, 18);
    EXPECT_EQ(data.GetBufferDescription().dwSize, 36u);
    float length = 0.0f;
    PerformMetaOperation(&data, MetaClassDescription_Typed<AudioData>::GetMetaClassDescription(), nullptr,
                         MetaOp_GetLengthID, nullptr, &length);
    EXPECT_EQ(length, 1.0f);
    EXPECT_EQ(data.GetSoundBuffer(), nullptr); // no audio device: nothing is decoded
}

TEST_F(AudioDataTest, DecodedBufferEqualsAPlainVorbisfileDecode) {
    if (!OpenDevice())
        return;
    MakeTone(1, 0.3f, 0.3f);
    AudioData data;
    ASSERT_TRUE(Load("tone.aud", data));
    ASSERT_NE(data.GetSoundBuffer(), nullptr);
    const std::vector<int16_t> reference = ReferenceDecode(ogg);
    const std::vector<int16_t> decoded = Contents(data.GetSoundBuffer());
    ASSERT_EQ(decoded.size(), static_cast<size_t>(0.3f * 16000));
    ASSERT_GE(reference.size(), decoded.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), reference.begin()));
}

TEST_F(AudioDataTest, BufferHoldsTheHeaderLengthAndAShortStreamEndsInSilence) {
    if (!OpenDevice())
        return;
    MakeTone(1, 0.2f, 0.35f);
    // The stored buffer size is not trusted: the length and rate make it.
    std::string file = File();
    const size_t storedBytes = file.find("OggS") - 4;
    file[storedBytes] = 0x10;
    Rewrite(file);
    AudioData data;
    ASSERT_TRUE(Load("tone.aud", data));
    EXPECT_EQ(data.GetBufferDescription().dwBufferBytes, static_cast<uint32_t>(16000 * 2 * 0.35f) & ~1u);
    const std::vector<int16_t> decoded = Contents(data.GetSoundBuffer());
    const std::vector<int16_t> reference = ReferenceDecode(ogg);
    ASSERT_LT(reference.size(), decoded.size());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), decoded.begin()));
    EXPECT_TRUE(std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(reference.size()), decoded.end(),
                            [](int16_t s) { return s == 0; }));
}

TEST_F(AudioDataTest, DamagedHeadersFailTheLoad) {
    if (!OpenDevice())
        return;
    struct Case {
        const char *name;
        int offset; // from the first Ogg page back to the field
        uint16_t value;
        const char *message;
    };
    const Case cases[] = {
        {"24-bit", 22, 24, "is not 16-bit mono or stereo PCM"},
        {"six channels", 24, 6, "is not 16-bit mono or stereo PCM"},
        {"bytes per second", 16, 7, "inconsistent wave format"},
        {"no Ogg stream", 0, 0, "holds no Ogg Vorbis stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeTone(1, 0.1f, 0.1f);
        std::string file = File();
        const size_t oggAt = file.find("OggS");
        if (c.offset) {
            file[oggAt - c.offset] = static_cast<char>(c.value & 0xFF);
            file[oggAt - c.offset + 1] = static_cast<char>(c.value >> 8);
        } else {
            file.resize(oggAt);
        }
        Rewrite(file);
        AudioData data;
        EXPECT_FALSE(Load("tone.aud", data));
        EXPECT_EQ(data.GetSoundBuffer(), nullptr);
        EXPECT_TRUE(ConsoleSaid(c.message));
    }
    // A header whose channels differ from the stream's, and one whose length no buffer can hold.
    MakeTone(2, 0.1f, 0.1f, 1);
    AudioData mismatched;
    EXPECT_FALSE(Load("tone.aud", mismatched));
    EXPECT_TRUE(ConsoleSaid("format differs from the header"));
    MakeTone(1, 0.1f, 1.0e6f);
    AudioData endless;
    EXPECT_FALSE(Load("tone.aud", endless));
    EXPECT_TRUE(ConsoleSaid("has a length no sound buffer can hold"));
}

// A load that leaves its sound silent names the file: a warning where a device could play it, a
// debug line without a device. A sound that decodes says nothing.
TEST_F(AudioDataTest, ALoadThatDecodesNothingSaysSo) {
    ogg = SoundEncoding::EncodeOgg({}, 1, kRate, 0.4f); // the Ogg Vorbis headers, no sound
    ASSERT_FALSE(ogg.empty());
    ASSERT_TRUE(SoundEncoding::WriteAud(PathOf("empty.aud"), ogg, 1, kRate, 0.1f));
    const std::string prefix = "AudioData \"" + PathOf("empty.aud") + "\": ";
    auto saidAboveDebug = [&](const std::string &text) {
        const std::vector<std::string> lines = console.LinesAboveDebug();
        return std::count(lines.begin(), lines.end(), text);
    };
    {
        AudioData withoutDevice;
        EXPECT_TRUE(Load("empty.aud", withoutDevice));
        EXPECT_TRUE(ConsoleSaid(prefix + "no audio device, so nothing was decoded"));
        EXPECT_TRUE(console.LinesAboveDebug().empty());
    }
    if (!OpenDevice())
        return;
    AudioData empty;
    EXPECT_TRUE(Load("empty.aud", empty)); // the file itself is sound
    ASSERT_NE(empty.GetSoundBuffer(), nullptr);
    EXPECT_EQ(saidAboveDebug(prefix + "its Ogg Vorbis stream decoded to no sound; it plays silently"), 1);

    MakeTone(1, 0.1f, 0.1f);
    AudioData tone;
    ASSERT_TRUE(Load("tone.aud", tone));
    EXPECT_EQ(console.LinesAboveDebug().size(), 1u);
}

TEST_F(AudioDataTest, RegionRefillPadsOrLoopsAtTheEnd) {
    if (!OpenDevice())
        return;
    MakeTone(1, 0.1f, 0.1f);
    AudioData data;
    ASSERT_TRUE(Load("tone.aud", data));
    const std::vector<int16_t> reference = ReferenceDecode(ogg);
    // A streaming buffer of two 3000-byte regions: 1500 samples each, while the stream has 1600.
    DSBUFFERDESC desc = data.GetBufferDescription();
    desc.dwBufferBytes = 6000;
    Windows::IDirectSoundBuffer8 *stream = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &stream, nullptr), 0);
    data.mStreamInfo.mStreamRegionSize = 3000;

    ov_pcm_seek(&data.mStreamInfo.mOggStream, 0);
    data.mStreamInfo.mLastRegion = 1;
    EXPECT_EQ(data.RefillRegion(stream, false), 1); // region 0: samples 0..1499
    EXPECT_FALSE(data.mStreamInfo.mbEnded);
    EXPECT_EQ(data.RefillRegion(stream, false), 1); // region 1: 100 samples, then silence
    EXPECT_TRUE(data.mStreamInfo.mbEnded);
    std::vector<int16_t> contents = Contents(stream);
    const auto end = static_cast<std::ptrdiff_t>(reference.size());
    ASSERT_EQ(end, 1600);
    EXPECT_TRUE(std::equal(contents.begin(), contents.begin() + end, reference.begin()));
    EXPECT_TRUE(std::all_of(contents.begin() + end, contents.end(), [](int16_t s) { return s == 0; }));

    EXPECT_EQ(data.SeekAndRefill(stream, 0.05f), 1); // region 0 from 0.05 s, looping past the end
    EXPECT_EQ(data.mStreamInfo.mLastRegion, 0);
    contents = Contents(stream);
    const size_t from = static_cast<size_t>(0.05 * 16000);
    const size_t rest = reference.size() - from;
    EXPECT_TRUE(std::equal(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(rest),
                           reference.begin() + static_cast<std::ptrdiff_t>(from)));
    EXPECT_TRUE(std::equal(contents.begin() + static_cast<std::ptrdiff_t>(rest), contents.begin() + 1500,
                           reference.begin()));
    stream->Release();
}

} // namespace
