// ConvertContent on files that Debian packages ship (a PNG and a JPEG of documentation, the sound
// theme's Ogg Vorbis sounds, a spoken wave file, a DejaVu font), on wave files of deeper samples
// that the test writes, and on a working mesh: each converted resource is loaded through the
// engine's resource caches and checked against its source. What the converter refuses, it names.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Shared/DirectXCompat/dx8/DSoundTypes.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "dialog/VoiceDecoder.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "platform/ImageImport/ImageImporter.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/platform/ImageImport/OddImageFixture.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WaveCapture.h"
#include "tests/support/WindowlessDevice.h"
#include "tests/tools/content/BdfFixtures.h"
#include "tests/tools/sound/WaveFixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPng = "/usr/share/doc/libvorbis-dev/html/fish_xiph_org.png"; // libvorbis-dev
const fs::path kJpeg = "/usr/share/doc/espeak-ng/docs/images/sand-light.jpg"; // espeak-ng
const fs::path kOgg = "/usr/share/sounds/freedesktop/stereo/bell.oga";       // sound-theme-freedesktop
const fs::path kSpeech = "/usr/share/sounds/alsa/Front_Center.wav";          // alsa-utils
const fs::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";   // fonts-dejavu-core
const fs::path kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; // fonts-dejavu-core

std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The table is on before the fixture's members (the caches) describe their classes.
struct ContentTestNameTable {
    ContentTestNameTable() {
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
    }
};

// The length of a 16-bit mono wave file, from its format and data chunks; 0 when it has none.
double WaveSeconds(const fs::path &path) {
    const std::vector<uint8_t> wave = ReadBytes(path);
    auto little = [&](size_t i) {
        return static_cast<uint32_t>(wave[i]) | static_cast<uint32_t>(wave[i + 1]) << 8 |
               static_cast<uint32_t>(wave[i + 2]) << 16 | static_cast<uint32_t>(wave[i + 3]) << 24;
    };
    uint32_t rate = 0, dataBytes = 0;
    for (size_t at = 12; at + 8 <= wave.size();) {
        const std::string id(wave.begin() + static_cast<long>(at), wave.begin() + static_cast<long>(at) + 4);
        const uint32_t length = little(at + 4);
        if (id == "fmt " && at + 16 <= wave.size())
            rate = little(at + 12);
        if (id == "data")
            dataBytes = length;
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return rate ? dataBytes / 2.0 / rate : 0.0;
}

class ConvertContentTest : public ::testing::Test, private ContentTestNameTable {
protected:
    void SetUp() override {
        RegisterIntrinsicSerializers();
        mDevice = new Tovik::IDirect3DDeviceImp;
        ASSERT_EQ(ResetWindowless(*mDevice), 0);
        RenderDevice::mpDevice = mDevice;
        mCaches.RegisterCaches(mManager);
        mData = std::make_unique<DirectoryWin32>(fsfix::EnginePath(mFolder.Path(), true), true);
        mFileSys.AddDirectory(mData.get());
        mFileSys.SetHomeDirectory(mData.get());
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string &line : mConsole.Lines())
                std::printf("console: %s\n", line.c_str());
        if (mSound)
            mSound->Release();
        RenderDevice::mpDevice = nullptr;
        mDevice->Release();
        gpConsole = nullptr;
    }

    // Runs the converter; true when it says it converted.
    static bool Convert(const std::vector<std::string> &arguments) {
        StartedProgram::Options options;
        options.output = StartedProgram::Stream::kDiscard;
        StartedProgram converter(Command(arguments), options);
        const StartedProgram::End end = converter.Wait(kConvertLimit);
        EXPECT_TRUE(converter.Started()) << converter.Error();
        EXPECT_TRUE(end.inTime || !converter.Started()) << "the converter did not end within its limit";
        return end.inTime && end.status == 0;
    }
    std::string Out(const std::string &name) const { return (mFolder.Path() / name).string(); }

    // Runs the converter in the scratch folder; its exit status (-1 when it did not end by itself)
    // and what it wrote on stderr.
    static std::pair<int, std::string> ConvertSaying(const std::vector<std::string> &arguments) {
        StartedProgram::Options options;
        options.output = StartedProgram::Stream::kDiscard;
        options.errors = StartedProgram::Stream::kCapture;
        StartedProgram converter(Command(arguments), options);
        EXPECT_TRUE(converter.Started()) << converter.Error();
        const StartedProgram::End end = converter.Wait(kConvertLimit);
        return {end.inTime ? end.status : -1, converter.Output()};
    }
    static std::vector<std::string> Command(const std::vector<std::string> &arguments) {
        std::vector<std::string> command{CONVERT_CONTENT_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    // Only a hang guard: a conversion takes a second or so.
    static constexpr std::chrono::seconds kConvertLimit{300};

    static void RequireSource(const fs::path &source) {
        ASSERT_TRUE(fs::exists(source)) << source << " is missing: tools/install-deps.sh installs its package";
    }

    // The texture's level 0 equals the image decoded on its own, at the image's size.
    void ExpectTextureOfImage(const fs::path &image, const std::string &name) {
        RequireSource(image);
        ASSERT_TRUE(Convert({"texture", image.string(), Out(name)}));
        const std::vector<uint8_t> bytes = ReadBytes(image);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(ImageImport::ReadImageSize(bytes.data(), bytes.size(), width, height));
        std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
        ASSERT_TRUE(ImageImport::DrawImage(bytes.data(), bytes.size(), ImageImport::PixelFormat::kARGB32,
                                           reinterpret_cast<uint8_t *>(expected.data()), width * 4, width, height));

        const Handle<D3DTexture> texture{String(name.c_str())};
        ASSERT_NE(texture.GetObject(), nullptr) << name;
        EXPECT_EQ(texture->mImportName, image.filename().string().c_str());
        int32_t levelWidth = 0, levelHeight = 0;
        texture->GetLevelSize(0, levelWidth, levelHeight);
        ASSERT_EQ(levelWidth, width);
        ASSERT_EQ(levelHeight, height);
        std::vector<uint32_t> texels(expected.size());
        texture->ReadPixels(0, reinterpret_cast<uint8_t *>(texels.data()), width, height);
        int32_t worst = 0;
        for (size_t i = 0; i < texels.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int32_t>((texels[i] >> shift) & 0xFF) -
                                                 static_cast<int32_t>((expected[i] >> shift) & 0xFF)));
        EXPECT_LE(worst, 8) << "the texture's texels differ from the image's";
    }

    // Reads a resource of the scratch folder by its name, as its cache does; true when the stream
    // did not fail.
    template <class T> bool LoadResource(const std::string &name, T &object) {
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        return !stream.HasFailed();
    }

    // Opens a sound device; false (the test skipped) on a machine where OpenAL opens none.
    bool OpenSoundDevice() {
        EXPECT_EQ(DirectSoundCreate8(nullptr, &mSound, nullptr), 0);
        if (!mSound || !Tovik::IDirectSoundImp::IsOpenALReady()) {
            [] { GTEST_SKIP() << "no audio device opens on this machine"; }();
            return false;
        }
        return true;
    }

    // Every sound device of the program writes what it mixes to a wave file, at this rate (OpenAL
    // Soft reads its settings once per process, so before any device opens).
    static constexpr int32_t kCaptureRate = 22050;
    WaveCapture mCapture{kCaptureRate};
    ScratchFolder mFolder;
    TestConsole mConsole;
    Tovik::IDirect3DDeviceImp *mDevice = nullptr;
    IDirectSound8 *mSound = nullptr;
    ObjCacheMgr mManager;
    ResourceCaches mCaches;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mData;
};

TEST_F(ConvertContentTest, ImagesBecomeTexturesOfTheirPixels) {
    ExpectTextureOfImage(kPng, "fish.d3dtx");
    ExpectTextureOfImage(kJpeg, "sand.d3dtx");
    // BMPs stored from the top, under an OS/2 header and without their last row's padding, and a
    // GIF whose canvas is larger than its image, as other decoders read them.
    using odd_image_fixture::Bmp;
    using odd_image_fixture::BmpLayout;
    const std::vector<std::vector<uint8_t>> rows = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
    std::vector<uint8_t> unpadded = Bmp(BmpLayout{40, 2, 2, 24, 0, {}, {}}, rows);
    unpadded.erase(unpadded.end() - 2, unpadded.end()); // the last row's padding
    const std::pair<const char *, std::vector<uint8_t>> images[] = {
        {"top_down", Bmp(BmpLayout{40, 2, -2, 8, 0, {}, {0xFF0000, 0xFF00, 0xFF, 0xFFFFFF}}, {{0, 1}, {2, 3}})},
        {"os2", Bmp(BmpLayout{12, 2, 2, 24, 0, {}, {}}, rows)},
        {"unpadded", unpadded},
        {"canvas", odd_image_fixture::CanvasGif(40, 30)},
    };
    for (const auto &[stem, bytes] : images) {
        SCOPED_TRACE(stem);
        const std::string name = std::string(stem) + (bytes[0] == 'G' ? ".gif" : ".bmp");
        ScratchFolder::Write(name, std::string(bytes.begin(), bytes.end()));
        ExpectTextureOfImage(mFolder.Path() / name, std::string(stem) + ".d3dtx");
    }
}

TEST_F(ConvertContentTest, SoundsDecodeToTheirLength) {
    RequireSource(kOgg);
    if (!OpenSoundDevice())
        return;
    ASSERT_TRUE(Convert({"sound", kOgg.string(), Out("bell.aud")}));
    OggVorbis_File reference;
    ASSERT_EQ(ov_fopen(kOgg.c_str(), &reference), 0);
    const int64_t frames = ov_pcm_total(&reference, -1);
    const int channels = ov_info(&reference, -1)->channels;
    const long rate = ov_info(&reference, -1)->rate;
    ov_clear(&reference);

    const Handle<AudioData> sound{String("bell.aud")};
    ASSERT_NE(sound.GetObject(), nullptr);
    EXPECT_NEAR(sound->mLength, static_cast<double>(frames) / rate, 1e-3);
    EXPECT_EQ(sound->GetWaveFormat().nChannels, channels);
    EXPECT_EQ(static_cast<long>(sound->GetWaveFormat().nSamplesPerSec), rate);
    ASSERT_NE(sound->GetSoundBuffer(), nullptr);
    void *memory = nullptr;
    Windows::DWORD size = 0;
    ASSERT_EQ(sound->GetSoundBuffer()->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
    // The engine decoded the whole sound into the buffer, in whole frames, to within its rounding.
    EXPECT_EQ(size % (2u * channels), 0u);
    EXPECT_NEAR(static_cast<double>(size) / (2.0 * channels), static_cast<double>(frames), 2.0);
    sound->GetSoundBuffer()->Unlock(memory, size, nullptr, 0);

    // A wave file is encoded to Ogg Vorbis, one channel, at its own rate.
    ASSERT_TRUE(Convert({"sound", kSpeech.string(), Out("center.aud")}));
    const Handle<AudioData> speech{String("center.aud")};
    ASSERT_NE(speech.GetObject(), nullptr);
    EXPECT_NEAR(speech->mLength, WaveSeconds(kSpeech), 1e-3);
    EXPECT_EQ(speech->GetWaveFormat().nChannels, 1);
    EXPECT_EQ(speech->GetWaveFormat().nSamplesPerSec, 48000u);
    ASSERT_NE(speech->GetSoundBuffer(), nullptr);
}

TEST_F(ConvertContentTest, SpeechBecomesAVoiceLineOfItsLength) {
    RequireSource(kSpeech);
    ASSERT_TRUE(Convert({"voice", kSpeech.string(), Out("center.vox")}));
    const double seconds = WaveSeconds(kSpeech);
    ASSERT_GT(seconds, 0.0);

    const Handle<VoiceData> voice{String("center.vox")};
    ASSERT_NE(voice.GetObject(), nullptr);
    EXPECT_EQ(voice->mSampleRate, 8000);
    EXPECT_EQ(voice->mMode, 0);
    // Whole packets of 20 ms: the line is at most one packet longer than the speech.
    EXPECT_GE(voice->mLength, seconds - 1e-3);
    EXPECT_LE(voice->mLength, seconds + 0.021);
    VoiceDecoder decoder;
    decoder.Open(voice.GetObject());
    std::vector<int16_t> decoded(static_cast<size_t>(seconds * 8000), 0);
    decoder.Decode(0.0f, static_cast<float>(seconds), decoded.data());
    // Speech, not silence: a good share of the line is loud.
    const auto loud = std::count_if(decoded.begin(), decoded.end(), [](int16_t s) { return std::abs(s) > 1000; });
    EXPECT_GT(loud, static_cast<long>(decoded.size() / 50)) << "the decoded line is silent";
}

// A tone of 440 Hz at half of full scale, faded in and out over 10 ms.
double ToneAt(size_t i, int32_t rate, size_t count) {
    constexpr double kPi = 3.14159265358979323846;
    const double fade = 0.01 * rate;
    const double edge =
        std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - 1 - i) / fade});
    return 0.5 * edge * std::sin(2.0 * kPi * 440.0 * static_cast<double>(i) / rate);
}

// Writes the tone as a wave file of the layout (24-bit integers or 32-bit floats); its 16-bit samples.
std::vector<int16_t> WriteToneWave(const fs::path &path, const wavefix::WaveLayout &layout, size_t count) {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> expected;
    for (size_t i = 0; i < count; ++i) {
        const double value = ToneAt(i, static_cast<int32_t>(layout.rate), count);
        if (layout.tag == wavefix::kFloat)
            wavefix::PutFloat(bytes, static_cast<float>(value));
        else
            wavefix::Put(bytes, static_cast<uint32_t>(std::lround(value * 8388608.0)), 3);
        expected.push_back(static_cast<int16_t>(std::floor(value * 32768.0)));
    }
    std::ofstream(path, std::ios::binary) << wavefix::AsText(wavefix::Wave(layout, bytes));
    return expected;
}

// The ratio of the reference's power to that of the played samples' difference from it, in
// decibels, both aligned at their onsets (within three samples, the best); -100 when nothing
// sounded or the played part is too short.
double SignalToNoise(const std::vector<int16_t> &played, const std::vector<int16_t> &reference) {
    const size_t playOnset = WaveCapture::Onset(played, 300), refOnset = WaveCapture::Onset(reference, 300);
    if (playOnset >= played.size() || refOnset >= reference.size() || playOnset < refOnset)
        return -100.0;
    double best = -100.0;
    for (size_t start = playOnset - refOnset - std::min<size_t>(playOnset - refOnset, 3);
         start <= playOnset - refOnset + 3 && start + reference.size() <= played.size(); ++start) {
        double signal = 0.0, noise = 0.0;
        for (size_t i = 0; i < reference.size(); ++i) {
            const double difference = static_cast<double>(played[start + i]) - reference[i];
            signal += static_cast<double>(reference[i]) * reference[i];
            noise += difference * difference;
        }
        best = std::max(best, 10.0 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

TEST_F(ConvertContentTest, WaveFilesOf24BitAndFloatSamplesPlayTheirSamples) {
    constexpr size_t kCount = kCaptureRate; // a second at the mixer's rate, which plays it unresampled
    const struct {
        const char *name;
        wavefix::WaveLayout layout;
    } cases[] = {
        {"t24", {wavefix::kPcm, 24, 1, kCaptureRate, false, 0}},
        {"tfloat", {wavefix::kFloat, 32, 1, kCaptureRate, false, 0}},
        {"t24x", {wavefix::kPcm, 24, 1, kCaptureRate, true, 0}},
        {"tfloatx", {wavefix::kFloat, 32, 1, kCaptureRate, true, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wave = Out(std::string(c.name) + ".wav");
        const std::vector<int16_t> expected = WriteToneWave(wave, c.layout, kCount);
        ASSERT_TRUE(Convert({"sound", wave, Out(std::string(c.name) + ".aud")}));
        if (!OpenSoundDevice())
            return;
        {
            // Read as the sound cache reads it, and played as it is.
            AudioData sound;
            ASSERT_TRUE(LoadResource(std::string(c.name) + ".aud", sound));
            EXPECT_NEAR(sound.mLength, 1.0, 1e-3);
            EXPECT_EQ(sound.GetWaveFormat().nSamplesPerSec, static_cast<uint32_t>(kCaptureRate));
            Windows::IDirectSoundBuffer8 *buffer = sound.GetSoundBuffer();
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->Play(0, 0, 0), 0);
            ASSERT_TRUE(WaveCapture::WaitFor([&] {
                Windows::DWORD status = 0;
                buffer->GetStatus(&status);
                return (status & DSBSTATUS_PLAYING) == 0;
            }));
            ASSERT_TRUE(WaveCapture::WaitForOutput());
        }
        mSound->Release(); // closing the device completes the wave file
        mSound = nullptr;
        // Ogg Vorbis keeps the tone: what played is the wave file's samples within its coding noise.
        EXPECT_GT(SignalToNoise(mCapture.Samples(), expected), 30.0);

        // As a voice line: the tone at 8 kHz, its pitch and level kept.
        ASSERT_TRUE(Convert({"voice", wave, Out(std::string(c.name) + ".vox")}));
        const Handle<VoiceData> voice{String((std::string(c.name) + ".vox").c_str())};
        ASSERT_NE(voice.GetObject(), nullptr);
        VoiceDecoder decoder;
        decoder.Open(voice.GetObject());
        std::vector<int16_t> decoded(8000, 0);
        decoder.Decode(0.0f, 1.0f, decoded.data());
        int32_t crossings = 0;
        double power = 0.0;
        for (size_t i = 800; i < 7200; ++i) { // the middle 0.8 s
            crossings += (decoded[i - 1] < 0) != (decoded[i] < 0);
            power += static_cast<double>(decoded[i]) * decoded[i];
        }
        EXPECT_NEAR(crossings / 0.8 / 2.0, 440.0, 20.0) << "the voice line's pitch";
        EXPECT_NEAR(std::sqrt(power / 6400.0), 0.5 * 32768.0 / std::sqrt(2.0), 0.3 * 11585.0) << "its level";
    }
}

TEST_F(ConvertContentTest, AFontAtASizeHasItsGlyphsOnItsPage) {
    RequireSource(kFont);
    ASSERT_TRUE(Convert({"font", kFont.string(), "20", mFolder.Path().string()}));
    ASSERT_TRUE(fs::exists(mFolder.Path() / "DejaVuSerif_20 (0).d3dtx"));
    const Handle<Font> font{String("DejaVuSerif_20.font")};
    ASSERT_NE(font.GetObject(), nullptr);
    EXPECT_EQ(font->mName, "DejaVuSerif_20");
    ASSERT_GE(font->mTexturePages.mSize, 1);
    D3DTexture &page = font->mTexturePages.mpStorage[0];
    int32_t width = 0, height = 0;
    page.GetLevelSize(0, width, height);
    ASSERT_EQ(width, Font::kPageSide);
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    page.ReadPixels(0, reinterpret_cast<uint8_t *>(texels.data()), width, height);
    // Letters have ink inside their boxes, wider letters wider boxes; a space has none.
    auto inkOf = [&](unsigned char c) {
        const TRect<float> &box = font->mGlyphInfo.mpStorage[c].mGlyph;
        int32_t ink = 0;
        for (int32_t y = static_cast<int32_t>(box.top * height); y < static_cast<int32_t>(box.bottom * height); ++y)
            for (int32_t x = static_cast<int32_t>(box.left * width); x < static_cast<int32_t>(box.right * width); ++x)
                ink += (texels[static_cast<size_t>(y) * width + x] >> 24) > 0x80;
        return ink;
    };
    EXPECT_GT(inkOf('A'), 20);
    EXPECT_GT(inkOf('W'), inkOf('i'));
    EXPECT_EQ(inkOf(' '), 0);
}

// Large sizes do not fit a 512-pixel page: the page grows, in powers of two, as far as the glyphs
// need, and every glyph stays on page 0, which the text object draws from.
TEST_F(ConvertContentTest, FontsUpTo200PointsFitOnePageThatLoads) {
    RequireSource(kSansFont);
    float lineHeight = 0.0f;
    for (const int32_t points : {8, 30, 72, 200}) {
        const std::string name = "DejaVuSans_" + std::to_string(points);
        // One at a time: writers in one folder at once would share their temporary files' names.
        ASSERT_TRUE(Convert({"font", kSansFont.string(), std::to_string(points), mFolder.Path().string()})) << points;
        const Handle<Font> font{String((name + ".font").c_str())};
        ASSERT_NE(font.GetObject(), nullptr) << points;
        ASSERT_TRUE(font->IsValid()) << points;
        ASSERT_EQ(font->mTexturePages.mSize, 1) << points;
        EXPECT_GT(font->mHeight, lineHeight) << points;
        lineHeight = font->mHeight;
        D3DTexture &page = font->mTexturePages.mpStorage[0];
        int32_t width = 0, height = 0;
        page.GetLevelSize(0, width, height);
        EXPECT_EQ(width, static_cast<int32_t>(page.mWidth)) << points;
        EXPECT_EQ(height, static_cast<int32_t>(page.mHeight)) << points;
        EXPECT_GE(width, Font::kPageSide) << points;
        EXPECT_EQ(width & (width - 1), 0) << points << ": " << width << " is no power of two";
        EXPECT_LE(height, width) << points;
        for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
            const Font::GlyphInfo &glyph = font->GetGlyph(static_cast<uint8_t>(c));
            EXPECT_EQ(glyph.mTexturePage, 0);
            EXPECT_TRUE(glyph.mGlyph.left >= 0.0f && glyph.mGlyph.left < glyph.mGlyph.right && glyph.mGlyph.right <= 1.0f &&
                        glyph.mGlyph.top >= 0.0f && glyph.mGlyph.top < glyph.mGlyph.bottom && glyph.mGlyph.bottom <= 1.0f)
                << points << " points, character " << c;
        }
        // The glyphs are drawn in full at every size: the box of 'W' holds more ink than that of
        // 'i', and a space none.
        std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
        page.ReadPixels(0, reinterpret_cast<uint8_t *>(texels.data()), width, height);
        auto inkOf = [&](unsigned char c) {
            const TRect<float> &box = font->GetGlyph(c).mGlyph;
            int32_t ink = 0;
            for (int32_t y = static_cast<int32_t>(box.top * height); y < static_cast<int32_t>(box.bottom * height); ++y)
                for (int32_t x = static_cast<int32_t>(box.left * width); x < static_cast<int32_t>(box.right * width); ++x)
                    ink += (texels[static_cast<size_t>(y) * width + x] >> 24) > 0x80;
            return ink;
        };
        EXPECT_GT(inkOf('W'), inkOf('i')) << points;
        EXPECT_GT(inkOf('i'), 0) << points;
        EXPECT_EQ(inkOf(' '), 0) << points;
    }
}

TEST_F(ConvertContentTest, AWorkingMeshBecomesAMeshThatLoads) {
    // No package ships a working mesh: the sample game's room, made by the project's mesh tool.
    const fs::path room = fs::path(SOURCE_FOLDER) / "sample" / "room.wmesh";
    for (const char *texture : {"floor.d3dtx", "brick.d3dtx"})
        fs::copy_file(fs::path(SOURCE_FOLDER) / "sample" / texture, mFolder.Path() / texture);
    ASSERT_TRUE(Convert({"mesh", room.string(), Out("room.d3dmesh")}));
    const Handle<D3DMesh> mesh{String("room.d3dmesh")};
    ASSERT_NE(mesh.GetObject(), nullptr);
    EXPECT_EQ(mesh->mName, "room.d3dmesh");
    EXPECT_GT(mesh->GetVertCount(), 0);
    ASSERT_EQ(mesh->mTriangleSets.mSize, 2) << "the floor's and the walls' materials";
    EXPECT_EQ(mesh->mTriangleSets.mpStorage[0].mhDiffuseMap.GetObjectName(), "floor.d3dtx");
    // The sample's own conversion of the same working mesh gives the same mesh.
    EXPECT_EQ(ReadBytes(mFolder.Path() / "room.d3dmesh"), ReadBytes(fs::path(SOURCE_FOLDER) / "sample" / "room.d3dmesh"));

    // What is no working mesh converts to nothing.
    ScratchFolder::Write("junk.wmesh", "not a mesh");
    EXPECT_FALSE(Convert({"mesh", Out("junk.wmesh"), Out("junk.d3dmesh")}));
    EXPECT_FALSE(Convert({"sound", Out("junk.wmesh"), Out("junk.aud")}));
    EXPECT_FALSE(Convert({"texture", Out("junk.wmesh"), Out("junk.d3dtx")}));
    EXPECT_FALSE(fs::exists(mFolder.Path() / "junk.d3dtx"));
}

TEST_F(ConvertContentTest, EachRefusalNamesTheFileAndWhatIsWrongWithIt) {
    ScratchFolder::Write("words.png", "not an image");
    const std::vector<uint8_t> png = ReadBytes(kPng);
    ScratchFolder::Write("cut.png", std::string(png.begin(), png.begin() + 200));
    const auto write = [](const char *name, const std::vector<uint8_t> &bytes) {
        ScratchFolder::Write(name, std::string(bytes.begin(), bytes.end()));
    };
    write("cut.pic", odd_image_fixture::CutPic());
    write("cut.hdr", odd_image_fixture::CutRunHdr());
    write("runs.bmp", odd_image_fixture::RleBmp());
    write("arithmetic.jpg", odd_image_fixture::ArithmeticJpeg());
    write("grey.psd", odd_image_fixture::PsdHeader(1, 2, 2, 8, 1));
    write("cut.psd", odd_image_fixture::VastCutPsd());
    write("vast16.png", odd_image_fixture::VastPng16());
    ScratchFolder::Write("words.ogg", "not a sound");
    wavefix::WaveLayout adpcm{0x0011, 4, 1, 22050, false, 0};
    ScratchFolder::Write("adpcm.wav", wavefix::AsText(wavefix::Wave(adpcm, std::vector<uint8_t>(64, 0))));
    ScratchFolder::Write("words.ttf", "not a font");
    ScratchFolder::Write("words.wmesh", "not a mesh");
    const std::string skeleton = (fs::path(SOURCE_FOLDER) / "sample" / "hero.skl").string();
    const std::vector<uint8_t> room = ReadBytes(fs::path(SOURCE_FOLDER) / "sample" / "room.wmesh");
    ScratchFolder::Write("cut.wmesh", std::string(room.begin(), room.begin() + 1000));
    const struct {
        std::vector<std::string> arguments;
        std::string said; // its start
    } cases[] = {
        {{"texture", "words.png", "x.d3dtx"},
         "words.png: is not an image of a kind the import reads (PNG, JPEG, TGA, BMP, GIF, PSD, PNM or DDS)\n"},
        {{"texture", "cut.png", "x.d3dtx"},
         "cut.png: is a damaged or cut PNG image: its pixels cannot be read\n"},
        {{"texture", "cut.pic", "x.d3dtx"}, "cut.pic: is a Softimage PIC image, a kind the import does not read\n"},
        {{"texture", "cut.hdr", "x.d3dtx"}, "cut.hdr: is a Radiance HDR image, a kind the import does not read\n"},
        {{"texture", "runs.bmp", "x.d3dtx"},
         "runs.bmp: is a BMP image coded in runs (RLE): a form the import does not read\n"},
        {{"texture", "arithmetic.jpg", "x.d3dtx"},
         "arithmetic.jpg: is a JPEG image with arithmetic coding: a form the import does not read\n"},
        {{"texture", "grey.psd", "x.d3dtx"}, "grey.psd: is a PSD image in greyscale: a form the import does not read\n"},
        {{"texture", "cut.psd", "x.d3dtx"}, "cut.psd: is a damaged or cut PSD image: its pixels cannot be read\n"},
        {{"texture", "vast16.png", "x.d3dtx"},
         "vast16.png: is a PNG image of 16384 x 16384 pixels of 16-bit samples: too large for the decoder, which "
         "holds up to 2 GB of samples\n"},
        {{"texture", "missing.png", "x.d3dtx"}, "missing.png: cannot be read: No such file or directory\n"},
        {{"texture", kPng.string(), "no folder/x.d3dtx"},
         "no folder/x.d3dtx: cannot be written: the folder \""},
        {{"sound", "words.ogg", "x.aud"},
         "words.ogg: is neither an Ogg Vorbis sound nor a wave file (\".wav\")\n"},
        {{"sound", "adpcm.wav", "x.aud"}, "adpcm.wav: 4-bit IMA ADPCM is not supported; "},
        {{"voice", "adpcm.wav", "x.vox"}, "adpcm.wav: 4-bit IMA ADPCM is not supported; "},
        {{"font", "words.ttf", "12", "."},
         "words.ttf: is not a font FreeType reads (TrueType or OpenType)\n"},
        {{"font", kFont.string(), "300", "."},
         kFont.string() + ": cannot be converted at 300 points: the size must be 1 to 200 points\n"},
        {{"font", kFont.string(), "12", "no folder"}, "no folder: is not a folder: "},
        {{"mesh", "words.wmesh", "x.d3dmesh"}, "words.wmesh: is not a working mesh (it is no meta stream"},
        {{"mesh", skeleton, "x.d3dmesh"}, skeleton + ": holds a \"class Skeleton\", not a working mesh\n"},
        {{"mesh", "cut.wmesh", "x.d3dmesh"}, "cut.wmesh: is a damaged working mesh ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const auto [status, said] = ConvertSaying(c.arguments);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line: " << said;
    }
    // Nothing was written, neither where asked nor in the working folder.
    for (const char *name : {"x.d3dtx", "x.aud", "x.vox", "x.d3dmesh", "DejaVuSerif_12.font"})
        EXPECT_FALSE(fs::exists(mFolder.Path() / name)) << name;
}

// Bitmap fonts come from FreeType as 1-bit glyphs, rows of whole bytes: each pixel of the page
// holds the ink of its glyph's bit, at every height the font is made at.
TEST_F(ConvertContentTest, BitmapFontsKeepTheirGlyphsPixels) {
    const struct { int pixels, points; } sizes[] = {{10, 8}, {13, 10}, {16, 12}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.pixels);
        // Glyphs of 7, 9 and 12 pixels wide, whose rows take one or two bytes.
        const int width = size.pixels * 3 / 4;
        const std::vector<bdffix::Glyph> glyphs = {
            bdffix::PatternGlyph('A', width, size.pixels,
                                 [](int x, int y) { return (x * 3 + y * 5) % 7 < 3; }),
            bdffix::PatternGlyph('i', width, size.pixels,
                                 [width](int x, int y) { return x == width - 1 || y == 0; }),
        };
        const std::string name = "fixture" + std::to_string(size.pixels);
        ScratchFolder::Write(name + ".bdf", bdffix::Font(size.pixels, size.pixels / 5, glyphs));
        ASSERT_TRUE(
            Convert({"font", Out(name + ".bdf"), std::to_string(size.points), mFolder.Path().string()}));
        const Handle<Font> font{String((name + "_" + std::to_string(size.points) + ".font").c_str())};
        ASSERT_NE(font.GetObject(), nullptr);
        D3DTexture &page = font->mTexturePages.mpStorage[0];
        int32_t pageWidth = 0, pageHeight = 0;
        page.GetLevelSize(0, pageWidth, pageHeight);
        std::vector<uint32_t> texels(static_cast<size_t>(pageWidth) * pageHeight);
        page.ReadPixels(0, reinterpret_cast<uint8_t *>(texels.data()), pageWidth, pageHeight);
        for (const bdffix::Glyph &glyph : glyphs) {
            // The glyph stands on the bottom of its box, one row below its top, from its left.
            const TRect<float> &box = font->GetGlyph(static_cast<uint8_t>(glyph.code)).mGlyph;
            const auto left = static_cast<int32_t>(box.left * pageWidth),
                       top = static_cast<int32_t>(box.top * pageHeight);
            std::string drawn;
            for (int32_t y = top; y < static_cast<int32_t>(box.bottom * pageHeight); ++y) {
                for (int32_t x = left; x < static_cast<int32_t>(box.right * pageWidth); ++x)
                    drawn += (texels[static_cast<size_t>(y) * pageWidth + x] >> 24) > 0x80 ? '#' : '.';
                drawn += '\n';
            }
            std::string expected = std::string(static_cast<size_t>(glyph.advance) + 1, '.') + '\n';
            for (const std::string &row : glyph.rows)
                expected +=
                    row + std::string(static_cast<size_t>(glyph.advance) + 1 - row.size(), '.') + '\n';
            EXPECT_EQ(drawn, expected) << "character " << static_cast<char>(glyph.code);
        }
    }
    // At another height it is refused, saying which it holds.
    const auto [status, said] = ConvertSaying({"font", "fixture13.bdf", "12", "."});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "fixture13.bdf: at 12 points: the face's bitmaps are not 16 pixels high; it holds 13px (10 "
                    "points)\n");
    // A bitmap font of the system's, at the height it holds.
    const fs::path fixed = "/usr/share/fonts/X11/misc/8x13B.pcf.gz"; // xfonts-base
    RequireSource(fixed);
    EXPECT_TRUE(Convert({"font", fixed.string(), "10", mFolder.Path().string()}));
}

// A size is points or a height in pixels ("13px", as a bitmap font's heights are named); the font
// is named after its file without its extensions, and the size as given. A bitmap font asked for a
// height it lacks names those it holds in both units; a text that is no size in range is refused,
// naming it, and writes nothing.
TEST_F(ConvertContentTest, FontSizesArePointsOrPixelHeights) {
    const fs::path fixed = "/usr/share/fonts/X11/misc/6x13.pcf.gz"; // xfonts-base: 13 pixels high
    RequireSource(fixed);
    RequireSource(kSansFont);
    const struct {
        fs::path font;
        std::string size;
        std::string name; // of the font written
        float lineHeight; // of its glyph boxes: the face's lines and the row above them; 0 for DejaVu
    } converted[] = {
        {fixed, "13px", "6x13_13px", 14.0f},
        {fixed, "10", "6x13_10", 14.0f}, // 10 points are 13 pixels
        {kSansFont, "16px", "DejaVuSans_16px", 0.0f},
        {kSansFont, "12", "DejaVuSans_12", 0.0f}, // 12 points are 16 pixels: the lines of 16px
    };
    float sansLineHeight = 0.0f;
    for (const auto &c : converted) {
        SCOPED_TRACE(c.font.filename().string() + " " + c.size);
        ASSERT_TRUE(Convert({"font", c.font.string(), c.size, mFolder.Path().string()}));
        EXPECT_TRUE(fs::exists(mFolder.Path() / (c.name + " (0).d3dtx")));
        const Handle<Font> font{String((c.name + ".font").c_str())};
        ASSERT_NE(font.GetObject(), nullptr);
        EXPECT_EQ(font->mName, c.name.c_str());
        if (c.lineHeight > 0.0f)
            EXPECT_EQ(font->mHeight, c.lineHeight);
        else if (sansLineHeight == 0.0f)
            sansLineHeight = font->mHeight;
        else
            EXPECT_EQ(font->mHeight, sansLineHeight);
    }

    const std::string sans = kSansFont.string();
    const std::string sizes = "\": the size is points (1 to 200) or a height in pixels (1px to 266px)\n";
    const struct {
        fs::path font;
        std::string size, said;
    } refused[] = {
        {fixed, "12", fixed.string() + ": at 12 points: the face's bitmaps are not 16 pixels high; it holds 13px "
                                       "(10 points)\n"},
        {fixed, "14px", fixed.string() + ": at 14px: the face's bitmaps are not 14 pixels high; it holds 13px (10 "
                                         "points)\n"},
        {kSansFont, "abc", sans + ": cannot be converted at \"abc" + sizes},
        {kSansFont, "12q", sans + ": cannot be converted at \"12q" + sizes},
        {kSansFont, "", sans + ": cannot be converted at \"" + sizes},
        {kSansFont, "px", sans + ": cannot be converted at \"px" + sizes},
        {kSansFont, "1.5", sans + ": cannot be converted at \"1.5" + sizes},
        {kSansFont, "-3", sans + ": cannot be converted at -3 points: the size must be 1 to 200 points\n"},
        {kSansFont, "0", sans + ": cannot be converted at 0 points: the size must be 1 to 200 points\n"},
        {kSansFont, "99999999999999999999",
         sans + ": cannot be converted at 99999999999999999999 points: the size must be 1 to 200 points\n"},
        {kSansFont, "0px", sans + ": cannot be converted at 0px: the height must be 1px to 266px\n"},
        {kSansFont, "267px", sans + ": cannot be converted at 267px: the height must be 1px to 266px\n"},
    };
    const auto before = std::distance(fs::directory_iterator(mFolder.Path()), fs::directory_iterator());
    for (const auto &c : refused) {
        SCOPED_TRACE("size \"" + c.size + "\"");
        const auto [status, said] = ConvertSaying({"font", c.font.string(), c.size, "."});
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, c.said);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder.Path()), fs::directory_iterator()), before)
        << "a refused size writes nothing";
}

// Sizes and values taken from a damaged or hostile file are refused, naming the file and why, with
// status 1, before they make memory or output grow beyond the input; what was at the output stays.
TEST_F(ConvertContentTest, InputsThatWouldOutgrowThemselvesAreRefused) {
    // Fonts whose lines have a negative height or one far beyond the size asked for: DejaVu Sans
    // Mono with its ascender at -2048 and at 32767 units of 2048 to the em.
    const fs::path mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; // fonts-dejavu-core
    RequireSource(mono);
    for (const auto &[name, ascender] : {std::pair{"sunken.ttf", -2048}, std::pair{"towering.ttf", 32767}}) {
        std::vector<uint8_t> font = ReadBytes(mono);
        const auto big16 = [&](size_t at) { return static_cast<size_t>(font.at(at) << 8 | font.at(at + 1)); };
        const auto big32 = [&](size_t at) { return big16(at) << 16 | big16(at + 2); };
        bool patched = false;
        for (size_t table = 0; table < big16(4); ++table) {
            const size_t entry = 12 + 16 * table;
            if (std::string(font.begin() + static_cast<long>(entry),
                            font.begin() + static_cast<long>(entry) + 4) == "hhea") {
                font.at(big32(entry + 8) + 4) = static_cast<uint8_t>(static_cast<uint16_t>(ascender) >> 8);
                font.at(big32(entry + 8) + 5) = static_cast<uint8_t>(ascender & 0xFF);
                patched = true;
            }
        }
        ASSERT_TRUE(patched);
        ScratchFolder::Write(name, std::string(font.begin(), font.end()));
    }
    // A PNG whose header claims 30000 x 30000 pixels, and a TGA that truly holds 16800 x 1 in runs.
    std::vector<uint8_t> png = ReadBytes(kPng);
    for (const size_t at : {16u, 20u})
        for (size_t i = 0; i < 4; ++i)
            png.at(at + i) = static_cast<uint8_t>(30000u >> (24 - 8 * i));
    ScratchFolder::Write("vast.png", std::string(png.begin(), png.end()));
    // A PNG whose image data claims 2 GB, which the decoder would set aside before reading it.
    const std::vector<uint8_t> original = ReadBytes(kPng);
    std::string greedy(original.begin(), original.end());
    const size_t idat = greedy.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    greedy.replace(idat - 4, 4, "\x7F\xFF\xFF\x00", 4);
    ScratchFolder::Write("greedy.png", greedy);
    std::string tga(18, '\0');
    tga[2] = 10; // run-length truecolour
    tga[12] = static_cast<char>(16800 & 0xFF);
    tga[13] = static_cast<char>(16800 >> 8);
    tga[14] = 1;
    tga[16] = 32;
    for (int run = 0; run < 16800 / 120; ++run)
        tga += std::string("\xF7\x10\x20\x30\xFF", 5); // 120 pixels of one colour
    ScratchFolder::Write("wide.tga", tga);
    // Wave files at rates just outside those read.
    for (const uint32_t rate : {999u, 768001u}) {
        const wavefix::WaveLayout layout{wavefix::kPcm, 16, 1, rate, false, 0};
        ScratchFolder::Write("at" + std::to_string(rate) + ".wav",
                             wavefix::AsText(wavefix::Wave(layout, std::vector<uint8_t>(4000, 0x11))));
    }
    // An Ogg Vorbis sound at 1 Hz, and one whose last page puts its end beyond what its bytes hold
    // (its length sizes the buffer the sound is decoded into).
    std::vector<uint8_t> ogg = ReadBytes(kOgg);
    ASSERT_GT(ogg.size(), 100u);
    const size_t body = 27 + ogg[26];
    std::vector<uint8_t> slow = ogg;
    for (size_t i = 0; i < 4; ++i)
        slow.at(body + 12 + i) = i == 0 ? 1 : 0;
    ScratchFolder::Write("slow.oga", std::string(slow.begin(), slow.end()));
    const std::string oggText(ogg.begin(), ogg.end());
    const size_t lastPage = oggText.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    for (size_t i = 0; i < 8; ++i)
        ogg.at(lastPage + 6 + i) = i < 7 ? 0xFF : 0x0F;
    ScratchFolder::Write("endless.oga", std::string(ogg.begin(), ogg.end()));
    // What the outputs held before stays.
    for (const char *name : {"kept.d3dtx", "kept.aud", "kept.vox"})
        ScratchFolder::Write(name, "kept");
    const std::string rateRange = " Hz; sounds of 1000 to 768000 Hz are read\n";
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"font", "towering.ttf", "12", "."},
         "towering.ttf: is damaged: at 12 points its ascender (256) and descender (-4) give lines 260 pixels "
         "high\n"},
        {{"font", "sunken.ttf", "12", "."},
         "sunken.ttf: is damaged: at 12 points its ascender (-16) and descender (-4) give lines -12 pixels "
         "high\n"},
        {{"texture", "vast.png", "kept.d3dtx"},
         "vast.png: is 30000 x 30000 pixels: textures are made of images up to 16384 pixels a side\n"},
        {{"texture", "greedy.png", "kept.d3dtx"},
         "greedy.png: is a damaged or cut PNG image: its pixels cannot be read\n"},
        {{"texture", "wide.tga", "kept.d3dtx"},
         "wide.tga: is 16800 x 1 pixels: textures are made of images up to 16384 pixels a side\n"},
        {{"voice", "at999.wav", "kept.vox"}, "at999.wav: has a sample rate of 999" + rateRange},
        {{"sound", "at999.wav", "kept.aud"}, "at999.wav: has a sample rate of 999" + rateRange},
        {{"voice", "at768001.wav", "kept.vox"}, "at768001.wav: has a sample rate of 768001" + rateRange},
        {{"sound", "slow.oga", "kept.aud"},
         "slow.oga: has a sample rate of 1 Hz; sounds of 1000 to 192000 Hz are read\n"},
        {{"sound", "endless.oga", "kept.aud"},
         "endless.oga: is damaged: its last page puts its end at sample 1152921504606846975, more than its " +
             std::to_string(ogg.size()) + " bytes hold\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const auto [status, said] = ConvertSaying(c.arguments);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, c.said);
    }
    std::vector<std::string> left;
    for (const fs::directory_entry &entry : fs::directory_iterator(mFolder.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"at768001.wav", "at999.wav", "endless.oga", "greedy.png",
                                              "kept.aud", "kept.d3dtx", "kept.vox", "slow.oga", "sunken.ttf",
                                              "towering.ttf", "vast.png", "wide.tga"}))
        << "a refusal writes nothing, not even a temporary file";
    for (const char *name : {"kept.d3dtx", "kept.aud", "kept.vox"})
        EXPECT_EQ(ReadBytes(mFolder.Path() / name), std::vector<uint8_t>({'k', 'e', 'p', 't'})) << name;

    // At the lowest rate a voice line is resampled up eight times and stays of the input's order:
    // a second of 8-bit samples (1 KB) is a line of a few kilobytes.
    std::vector<uint8_t> second;
    for (int i = 0; i < 1000; ++i)
        second.push_back(static_cast<uint8_t>(128 + 100 * ((i / 5) % 2 ? 1 : -1)));
    ScratchFolder::Write("at1000.wav",
                         wavefix::AsText(wavefix::Wave({wavefix::kPcm, 8, 1, 1000, false, 0}, second)));
    ASSERT_TRUE(Convert({"voice", Out("at1000.wav"), Out("at1000.vox")}));
    EXPECT_LE(fs::file_size(mFolder.Path() / "at1000.vox"), 8u * 1024u);
    const Handle<VoiceData> voice{String("at1000.vox")};
    ASSERT_NE(voice.GetObject(), nullptr);
    EXPECT_NEAR(voice->mLength, 1.0, 0.021);
}

// The converter takes images as wide as the engine's texture reader makes textures, and no wider:
// what it writes at the limit loads.
TEST_F(ConvertContentTest, TexturesAreMadeUpToTheSideTheEngineReads) {
    const struct {
        int32_t width;
        bool converted;
    } cases[] = {{16384, true}, {16385, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // A run-length TGA of one row: runs of 128 pixels, then one of the rest.
        std::string tga(18, '\0');
        tga[2] = 10;
        tga[12] = static_cast<char>(c.width & 0xFF);
        tga[13] = static_cast<char>(c.width >> 8);
        tga[14] = 1;
        tga[16] = 32;
        for (int32_t left = c.width; left > 0; left -= 128)
            tga += std::string(1, static_cast<char>(0x80 | (std::min(left, 128) - 1))) + "\x10\x20\x30\xFF";
        const std::string name = "row" + std::to_string(c.width);
        ScratchFolder::Write(name + ".tga", tga);
        const auto [status, said] = ConvertSaying({"texture", name + ".tga", name + ".d3dtx"});
        if (!c.converted) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(said, name + ".tga: is 16385 x 1 pixels: textures are made of images up to 16384 pixels a side\n");
            EXPECT_FALSE(fs::exists(mFolder.Path() / (name + ".d3dtx")));
            continue;
        }
        ASSERT_EQ(status, 0) << said;
        const Handle<D3DTexture> texture{String((name + ".d3dtx").c_str())};
        ASSERT_NE(texture.GetObject(), nullptr);
        int32_t width = 0, height = 0;
        texture->GetLevelSize(0, width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, 1);
    }
}

} // namespace
