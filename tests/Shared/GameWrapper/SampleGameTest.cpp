// The sample game end to end, played inside this test program as the game program plays it (its
// engine start, boot script and frame) on a copy of sample/, with a fixed frame clock, on the
// display: chosen frames match the reference pictures beside this test, the mixed sound (OpenAL
// Soft's wave writer) holds the game's music with the hero's footsteps over it and the voice lines
// where the conversation speaks them, the save file reads back with the hero where the save found him, and no error line reaches
// the console. With one texture of the data replaced, the picture comparison fails.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "dialog/VoiceDecoder.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/SystemLog.h"
#include "render/D3DTexture.h"
#include "resource/SaveGame.h"
#include "script/ScriptManager.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/WaveCapture.h"
#include "tools/sample/SampleSession.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCaptureRate = 22050;
// Other tests of this program open sound devices without a capture: OpenAL Soft's first use is
// taken under the capture's configuration before any of them runs.
class WaveCaptureFirst : public ::testing::Environment {
public:
    void SetUp() override { WaveCapture::ClaimFirstUse(kCaptureRate); }
};
// gtest owns the environment.
[[maybe_unused]] ::testing::Environment *const kWaveCaptureFirst =
    ::testing::AddGlobalTestEnvironment(new WaveCaptureFirst);

// The session ends by itself long before this.
constexpr int32_t kFrameLimit = 3000;

// The frames compared with reference pictures: all before the conversation, so that what they show
// depends on the frame clock alone, never on how the sound device keeps time.
struct Shot {
    int32_t frame;
    const char *name;
    float heroX, heroZ; // where the hero stands in it
};
constexpr Shot kShots[] = {
    {4, "sample_room", -0.03f, 0.015f},  // the room at the start: the hero sets off from its middle
    {37, "sample_walk", -1.0f, 0.5f},    // halfway on his walk to the room's left
    {130, "sample_back", -0.22f, 0.29f}, // on his way back across the room to the innkeeper
};

// The hero's two steps.
constexpr const char *kSteps[] = {"footstep_1.aud", "footstep_2.aud"};

// The voice line each subtitle speaks.
struct Line {
    const char *subtitle;
    const char *voice;
};
constexpr Line kLines[] = {
    {"INNKEEPER: Welcome to the Crooked Lantern", "1001.vox"},
    {"PLAYER: Do you have a room for the night?", "1002.vox"},
    {"INNKEEPER: The one above the stable.", "1003.vox"},
    {"PLAYER: I should be going.", "1004.vox"},
    {"INNKEEPER: Mind the step on your way out.", "1005.vox"},
};

// The porting layer's log while the session plays (the console's lines among them), each line with
// the wall-clock time it came at.
class SessionLog {
public:
    struct Entry {
        std::string text;
        double seconds;
    };
    SessionLog() : mStart(std::chrono::steady_clock::now()) { SystemLog::SetSink(&SessionLog::Take, this); }
    ~SessionLog() { SystemLog::SetSink(nullptr, nullptr); }
    SessionLog(const SessionLog &) = delete;
    SessionLog &operator=(const SessionLog &) = delete;

    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    // The first line holding the text; null when none does.
    const Entry *Find(const std::vector<Entry> &entries, const std::string &text) const {
        for (const Entry &entry : entries)
            if (entry.text.find(text) != std::string::npos)
                return &entry;
        return nullptr;
    }

private:
    static void Take(void *context, int, const char *line) {
        auto *self = static_cast<SessionLog *>(context);
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mEntries.push_back(
            {line, std::chrono::duration<double>(std::chrono::steady_clock::now() - self->mStart).count()});
    }

    std::chrono::steady_clock::time_point mStart;
    std::mutex mMutex;
    std::vector<Entry> mEntries;
};

// The test program's type-name table, and message boxes answered (and counted) by the test.
class SampleGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        Cocoa::AlertPanel::SetTestHook([this](const Cocoa::AlertPanel &panel) {
            mBoxes.push_back(panel.Title() + ": " + panel.Message());
            return Cocoa::AlertPanel::kDefault;
        });
        mData = mSandbox.Path() / "data";
        fs::copy(fs::path(SOURCE_FOLDER) / "sample", mData, fs::copy_options::recursive);
        for (const char *stale : {"prefs.prop", "sample.save"})
            fs::remove(mData / stale);
    }
    void TearDown() override { Cocoa::AlertPanel::SetTestHook({}); }

    static ReferenceImage Picture(const SampleSession::Picture &grabbed) {
        const SampleSession::Picture half = SampleSession::HalfSize(grabbed);
        ReferenceImage image(half.width, half.height);
        image.rgb = half.rgb;
        return image;
    }

    // Where the hero stands now; false without him.
    static bool HeroPosition(float &x, float &z) {
        lua_State *L = ScriptManager::GetLuaState();
        if (!L || luaL_dostring(L, "local p = AgentGetWorldPos('Hero') if p then return p.x, p.z end") != 0) {
            if (L)
                lua_settop(L, 0);
            return false;
        }
        const bool found = lua_gettop(L) == 2;
        x = found ? static_cast<float>(lua_tonumber(L, 1)) : 0.0f;
        z = found ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
        lua_settop(L, 0);
        return found;
    }

    // Reads a resource of the running game (from its archive or its folder).
    template <class T> static bool Load(const char *name, T &object) {
        MetaStream stream;
        if (!stream.Open(String(name), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        return !stream.HasFailed();
    }

    const fs::path mRun = fs::current_path(); // where a mismatch's pictures are written
    PrefsSandbox mSandbox;
    fs::path mData;
    std::vector<std::string> mBoxes;
};

// ---- Sound ----

// The music as the game decodes it: the whole Ogg stream of "music.aud" (a streamed sound keeps
// only a part in its buffer), else its sound buffer.
std::vector<int16_t> DecodedMusic(AudioData &music) {
    std::vector<int16_t> samples;
    if (music.mStreamInfo.mbOggOpen) {
        OggVorbis_File *stream = &music.mStreamInfo.mOggStream;
        if (ov_pcm_seek(stream, 0) != 0)
            return samples;
        char buffer[4096];
        int section = 0;
        for (long got; (got = ov_read(stream, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
            const size_t at = samples.size();
            samples.resize(at + static_cast<size_t>(got) / 2);
            std::memcpy(samples.data() + at, buffer, static_cast<size_t>(got) / 2 * 2);
        }
        return samples;
    }
    void *memory = nullptr;
    Windows::DWORD size = 0;
    Windows::IDirectSoundBuffer8 *buffer = music.GetSoundBuffer();
    if (buffer && buffer->Lock(0, 0, &memory, &size, nullptr, nullptr, 0) == 0) {
        samples.assign(static_cast<const int16_t *>(memory), static_cast<const int16_t *>(memory) + size / 2);
        buffer->Unlock(memory, size, nullptr, 0);
    }
    return samples;
}

// A voice line decoded whole and taken to the capture's rate (linear interpolation).
std::vector<float> DecodedVoice(const VoiceData &voice) {
    std::vector<int16_t> decoded(static_cast<size_t>(voice.mLength * static_cast<float>(voice.mSampleRate)));
    VoiceDecoder decoder;
    decoder.Open(&voice);
    if (!decoded.empty())
        decoder.Decode(0.0f, voice.mLength, decoded.data());
    decoder.Close();
    std::vector<float> resampled;
    if (decoded.size() < 2 || voice.mSampleRate <= 0)
        return resampled;
    const double step = static_cast<double>(voice.mSampleRate) / kCaptureRate;
    for (double at = 0.0; at + 1.0 < static_cast<double>(decoded.size()); at += step) {
        const size_t i = static_cast<size_t>(at);
        const double f = at - static_cast<double>(i);
        resampled.push_back(static_cast<float>(decoded[i] * (1.0 - f) + decoded[i + 1] * f));
    }
    return resampled;
}

// Where in [from, to) the capture holds the first `count` samples of the reference best (the
// largest product, first every other start, then exactly around the best of those).
size_t BestStart(const std::vector<int16_t> &capture, const std::vector<int16_t> &reference, size_t count,
                 size_t from, size_t to) {
    const auto product = [&](size_t at) {
        double sum = 0.0;
        for (size_t i = 0; i < count && at + i < capture.size(); ++i)
            sum += static_cast<double>(capture[at + i]) * reference[i];
        return sum;
    };
    size_t best = from;
    double bestProduct = -1.0;
    for (size_t at = from; at < to; at += 2)
        if (const double p = product(at); p > bestProduct) {
            bestProduct = p;
            best = at;
        }
    for (size_t at = best > from ? best - 1 : from; at <= best + 1; ++at)
        if (const double p = product(at); p > bestProduct) {
            bestProduct = p;
            best = at;
        }
    return best;
}

// The largest difference between the capture from `played` and the reference from `start` over
// `count` samples, the reference scaled by the gain that fits best.
int MusicDifference(const std::vector<int16_t> &capture, size_t played, const std::vector<int16_t> &reference,
                    size_t start, size_t count, double &gain) {
    double both = 0.0, own = 0.0;
    for (size_t i = 0; i < count; ++i) {
        both += static_cast<double>(capture[played + i]) * reference[start + i];
        own += static_cast<double>(reference[start + i]) * reference[start + i];
    }
    gain = own > 0.0 ? both / own : 0.0;
    int worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(capture[played + i] -
                                         static_cast<int>(std::lround(reference[start + i] * gain))));
    return worst;
}

// A sound of the mix: its samples from `offset` on in the compared span (an offset below 0 starts
// before the span), silent elsewhere.
struct MixPart {
    const std::vector<int16_t> *samples;
    long offset;
    double At(size_t i) const {
        const long at = static_cast<long>(i) - offset;
        return at >= 0 && at < static_cast<long>(samples->size()) ? (*samples)[static_cast<size_t>(at)] : 0.0;
    }
};

// Where in the rest of the capture (`rest`, the span compared) one sound sits best: the offset whose
// gain takes the most out of the rest (first every other offset, then exactly around the best of
// those); the gain, 0 when none is positive.
long BestPlace(const std::vector<double> &rest, const std::vector<int16_t> &sound, double &gain, double &taken) {
    const long span = static_cast<long>(rest.size()), length = static_cast<long>(sound.size());
    auto fit = [&](long offset, double &g) {
        double both = 0.0, own = 0.0;
        for (long i = std::max(0L, offset); i < std::min(span, offset + length); ++i) {
            both += rest[static_cast<size_t>(i)] * sound[static_cast<size_t>(i - offset)];
            own += static_cast<double>(sound[static_cast<size_t>(i - offset)]) * sound[static_cast<size_t>(i - offset)];
        }
        g = own > 0.0 && both > 0.0 ? both / own : 0.0;
        return g * both; // the squares the gain takes out
    };
    long best = -length + 1;
    taken = -1.0;
    gain = 0.0;
    for (long offset = -length + 1; offset < span; offset += 2)
        if (double g = 0.0, t = fit(offset, g); t > taken) {
            taken = t;
            best = offset;
            gain = g;
        }
    for (long offset = best - 1; offset <= best + 1; ++offset)
        if (double g = 0.0, t = fit(offset, g); t > taken) {
            taken = t;
            best = offset;
            gain = g;
        }
    return best;
}

// The largest difference between the capture from `played` over `count` samples and the mix that
// fits it best: the music from its start, and the hero's footsteps, which sound over it while he
// walks. The steps are found one by one where the rest of the capture holds them best, then the
// gains of the music and of every step found are fitted together (least squares).
int MixDifference(const std::vector<int16_t> &capture, size_t played, const std::vector<int16_t> &music, size_t count,
                  const std::vector<std::vector<int16_t>> &steps, double &gain, int32_t &stepsFound) {
    std::vector<MixPart> parts{{&music, 0}};
    std::vector<double> rest(count);
    MusicDifference(capture, played, music, 0, count, gain);
    for (size_t i = 0; i < count; ++i)
        rest[i] = capture[played + i] - gain * music[i];
    // A step is taken when its gain is a twentieth or more: the rest left by the music alone is a
    // few units, far below a step at that volume.
    for (int32_t found = 0; found < 16; ++found) {
        long place = 0;
        double stepGain = 0.0, taken = -1.0;
        const std::vector<int16_t> *step = nullptr;
        for (const std::vector<int16_t> &sound : steps) {
            double g = 0.0, t = 0.0;
            const long at = sound.empty() ? 0 : BestPlace(rest, sound, g, t);
            if (!sound.empty() && t > taken) {
                taken = t;
                place = at;
                stepGain = g;
                step = &sound;
            }
        }
        if (!step || stepGain < 0.05)
            break;
        parts.push_back({step, place});
        for (size_t i = 0; i < count; ++i)
            rest[i] -= stepGain * parts.back().At(i);
    }
    stepsFound = static_cast<int32_t>(parts.size()) - 1;

    // The normal equations of the gains, solved by elimination.
    const size_t n = parts.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (size_t i = 0; i < count; ++i) {
        std::vector<double> values(n);
        for (size_t j = 0; j < n; ++j)
            values[j] = parts[j].At(i);
        for (size_t j = 0; j < n; ++j) {
            if (values[j] == 0.0)
                continue;
            for (size_t k = 0; k < n; ++k)
                a[j][k] += values[j] * values[k];
            a[j][n] += values[j] * capture[played + i];
        }
    }
    for (size_t j = 0; j < n; ++j) {
        size_t pivot = j;
        for (size_t r = j + 1; r < n; ++r)
            if (std::fabs(a[r][j]) > std::fabs(a[pivot][j]))
                pivot = r;
        std::swap(a[j], a[pivot]);
        if (a[j][j] == 0.0)
            return INT_MAX;
        for (size_t r = 0; r < n; ++r)
            if (r != j) {
                const double f = a[r][j] / a[j][j];
                for (size_t k = j; k <= n; ++k)
                    a[r][k] -= f * a[j][k];
            }
    }
    gain = a[0][n] / a[0][0];
    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        double mix = 0.0;
        for (size_t j = 0; j < n; ++j)
            mix += a[j][n] / a[j][j] * parts[j].At(i);
        worst = std::max(worst, std::abs(capture[played + i] - static_cast<int>(std::lround(mix))));
    }
    return worst;
}

// The normalised correlation of pieces with a capture at every start, each start's sum of
// products taken from the capture's Fourier transform (made once) and the piece's: a search of a
// whole session's capture costs a few transforms, not a product per start and sample.
class CorrelationSearch {
public:
    // Pieces up to `longest` samples can be looked for.
    CorrelationSearch(const std::vector<int16_t> &capture, size_t longest)
        : mSize(capture.size()), mEnergy(capture.size() + 1) {
        while (mN < capture.size() + longest)
            mN *= 2;
        mCos.resize(mN / 2);
        mSin.resize(mN / 2);
        for (size_t k = 0; k < mN / 2; ++k) {
            mCos[k] = std::cos(2.0 * M_PI * static_cast<double>(k) / static_cast<double>(mN));
            mSin[k] = -std::sin(2.0 * M_PI * static_cast<double>(k) / static_cast<double>(mN));
        }
        mRe.assign(mN, 0.0);
        mIm.assign(mN, 0.0);
        for (size_t i = 0; i < capture.size(); ++i) {
            mRe[i] = capture[i];
            mEnergy[i + 1] = mEnergy[i] + static_cast<double>(capture[i]) * capture[i];
        }
        Transform(mRe, mIm, false);
    }

    // The start in [from, to) where the piece correlates best with the capture, and that
    // correlation (0 when the capture is silent or shorter than the piece there).
    double Best(const std::vector<float> &piece, size_t from, size_t to, size_t &bestStart) const {
        if (piece.empty() || piece.size() > mSize || piece.size() > mN - mSize)
            return 0.0;
        std::vector<double> re(mN, 0.0), im(mN, 0.0);
        double pieceEnergy = 0.0;
        for (size_t i = 0; i < piece.size(); ++i) {
            re[i] = piece[i];
            pieceEnergy += static_cast<double>(piece[i]) * piece[i];
        }
        Transform(re, im, false);
        // The capture's spectrum times the piece's conjugate: the products of each start.
        for (size_t k = 0; k < mN; ++k) {
            const double r = mRe[k] * re[k] + mIm[k] * im[k], i = mIm[k] * re[k] - mRe[k] * im[k];
            re[k] = r;
            im[k] = i;
        }
        Transform(re, im, true);
        double best = 0.0;
        for (size_t at = from; at < to && at + piece.size() <= mSize; ++at) {
            const double energy = mEnergy[at + piece.size()] - mEnergy[at];
            if (energy <= 0.0 || pieceEnergy <= 0.0)
                continue;
            const double correlation = re[at] / static_cast<double>(mN) / std::sqrt(energy * pieceEnergy);
            if (correlation > best) {
                best = correlation;
                bestStart = at;
            }
        }
        return best;
    }

private:
    // The discrete Fourier transform in place (radix 2); the inverse leaves out the division by the size.
    void Transform(std::vector<double> &re, std::vector<double> &im, bool inverse) const {
        for (size_t i = 1, j = 0; i < mN; ++i) {
            size_t bit = mN >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        for (size_t length = 2; length <= mN; length *= 2) {
            const size_t half = length / 2, step = mN / length;
            for (size_t start = 0; start < mN; start += length)
                for (size_t k = 0; k < half; ++k) {
                    const double wr = mCos[k * step], wi = inverse ? -mSin[k * step] : mSin[k * step];
                    const size_t a = start + k, b = a + half;
                    const double tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
        }
    }

    size_t mSize;
    size_t mN = 1;
    std::vector<double> mEnergy; // the capture's squares summed up to each sample
    std::vector<double> mCos, mSin;
    std::vector<double> mRe, mIm; // the capture's transform
};

// Every other sample averaged with the next: half the rate, a quarter of the correlation's work.
template <class T> std::vector<T> Halved(const std::vector<T> &samples) {
    std::vector<T> half(samples.size() / 2);
    for (size_t i = 0; i < half.size(); ++i)
        half[i] = static_cast<T>(
            (static_cast<float>(samples[2 * i]) + static_cast<float>(samples[2 * i + 1])) / 2.0f);
    return half;
}

// ---- A texture of the test's own ----

// Writes the image "NAME.tga" (blue and yellow stripes), imports it through the engine's texture
// import and writes it as the texture `output`, in the working folder.
bool WriteStripedTexture(const std::string &output) {
    constexpr int32_t kSide = 64;
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = file[14] = kSide;
    file[16] = 32;
    file[17] = 0x28;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const bool blue = (x / 8) % 2 == 0;
            const uint8_t pixel[4] = {uint8_t(blue ? 0xC0 : 0x20), uint8_t(blue ? 0x40 : 0xD0),
                                      uint8_t(blue ? 0x20 : 0xE0), 0xFF};
            file.insert(file.end(), pixel, pixel + 4);
        }
    std::ofstream("stripes.tga", std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    D3DTexture texture;
    texture.mName = output.c_str();
    bool ok = texture.Import("stripes.tga", true, false);
    fs::remove("stripes.tga");
    if (ok) {
        MetaStream stream;
        ok = stream.Open(String(output.c_str()), MetaStream::eMode_Write);
        if (ok) {
            PerformMetaOperation(&texture, MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription(),
                                 nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
            ok = stream.Close();
        }
    }
    texture.ReleaseTexture();
    return ok;
}

} // namespace

TEST_F(SampleGame, TheScriptedSessionShowsTheRoomSpeaksItsLinesAndSavesTheGame) {
    WaveCapture capture(kCaptureRate);
    SessionLog log;
    std::vector<ReferenceImage> pictures;
    std::vector<int16_t> music;
    std::vector<std::vector<int16_t>> steps;
    std::vector<std::vector<float>> voices;
    SaveGame save;
    bool saveRead = false;
    {
        SampleSession session(mData);
        ASSERT_TRUE(session.Start());
        for (const Shot &shot : kShots) {
            SCOPED_TRACE(shot.name);
            ASSERT_TRUE(session.RunTo(shot.frame - 1));
            SampleSession::Picture grabbed;
            ASSERT_TRUE(session.GrabFrame(grabbed));
            ASSERT_EQ(grabbed.width, 800);
            ASSERT_EQ(grabbed.height, 600);
            pictures.push_back(Picture(grabbed));
            float x = 0.0f, z = 0.0f;
            ASSERT_TRUE(HeroPosition(x, z));
            EXPECT_NEAR(x, shot.heroX, 0.05f);
            EXPECT_NEAR(z, shot.heroZ, 0.05f);
        }
        while (session.FrameNumber() < kFrameLimit && session.Frame()) {
        }
        EXPECT_TRUE(session.Over()) << "the session ended by itself";

        // The sounds as the game decodes them, and the save, read while the game's files are open.
        AudioData musicData;
        if (Load("music.aud", musicData))
            music = DecodedMusic(musicData);
        for (const char *name : kSteps) {
            AudioData step;
            steps.push_back(Load(name, step) ? DecodedMusic(step) : std::vector<int16_t>());
        }
        for (const Line &line : kLines) {
            VoiceData voice;
            voices.push_back(Load(line.voice, voice) ? DecodedVoice(voice) : std::vector<float>());
        }
        saveRead = Load("sample.save", save);
        session.Shutdown();
    }
    fs::current_path(mRun);

    // The console: the session's end, and no error line (neither the shell's "ERROR [" nor the
    // console's own "ERROR:").
    const std::vector<SessionLog::Entry> entries = log.Entries();
    EXPECT_NE(log.Find(entries, "Sample game: The scripted session is over."), nullptr);
    for (const SessionLog::Entry &entry : entries)
        EXPECT_EQ(entry.text.find("ERROR"), std::string::npos) << entry.text;
    EXPECT_TRUE(mBoxes.empty()) << mBoxes.front();

    // The pictures.
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_TRUE(MatchesReferenceImage(pictures[i], TEST_SOURCE_FOLDER "/reference", kShots[i].name))
            << "frame " << kShots[i].frame;

    // The save: the game's script, the hero where the save found him, the game's state.
    ASSERT_TRUE(saveRead);
    EXPECT_EQ(std::string(save.mLuaDoFile.c_str()), "game.lua");
    const SaveGame::AgentInfo *hero = nullptr;
    for (int32_t i = 0; i < save.mAgentInfo.mSize; ++i)
        if (save.mAgentInfo.mpStorage[i].mAgentName == "Hero")
            hero = &save.mAgentInfo.mpStorage[i];
    ASSERT_NE(hero, nullptr);
    // Where the game said the hero stood when it saved.
    const SessionLog::Entry *saved = log.Find(entries, "the hero at (");
    float savedX = 0.0f, savedY = 0.0f, savedZ = 0.0f;
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(std::sscanf(saved->text.c_str() + saved->text.find("the hero at ("), "the hero at (%f, %f, %f)", &savedX,
                          &savedY, &savedZ),
              3)
        << saved->text;
    EXPECT_NEAR(hero->mPosition.x, savedX, 0.06f);
    EXPECT_NEAR(hero->mPosition.z, savedZ, 0.06f);
    EXPECT_GT(save.mRuntimePropNames.size(), 0u);

    // The sound. The music starts as the room opens, before anyone speaks: from its first sound
    // the capture is the decoded music at the music's volume, up to the first voice line, with the
    // hero's footsteps over it while he walks.
    const std::vector<int16_t> played = capture.Samples();
    const SessionLog::Entry *open = log.Find(entries, "Sample game: The room is open");
    const SessionLog::Entry *firstLine = log.Find(entries, kLines[0].subtitle);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(firstLine, nullptr);
    ASSERT_FALSE(music.empty());
    const size_t heard = WaveCapture::Onset(played, 300);
    ASSERT_LT(heard, played.size()) << "nothing was heard";
    const size_t alone =
        static_cast<size_t>(std::max(0.0, firstLine->seconds - open->seconds - 0.2) * kCaptureRate);
    const size_t compared =
        std::min({alone, static_cast<size_t>(kCaptureRate), music.size(), played.size() - heard});
    EXPECT_GT(compared, static_cast<size_t>(kCaptureRate / 4)) << "too little music before the first line";
    // The music fades in: where the capture crosses the threshold depends on its volume; a first
    // footstep may be heard before it.
    const size_t musicStart = BestStart(played, music, compared, heard > kCaptureRate / 10 ? heard - kCaptureRate / 10 : 0,
                                        heard + kCaptureRate / 2);
    // The music as decoded, with the footsteps that sound over it where they fall, over a second
    // before the first line: the first, or on a busy machine a later one. The frame clock is fixed
    // and the sound keeps real time, so there the frames run behind the music: what the game does to
    // the music in frames can reach past its first second. Then each further second, up to the first
    // line and eight seconds at most, is compared with its own stretch of the music, fitted on its
    // own, until one matches closely.
    const size_t musicLeft = std::min({alone, music.size(), played.size() - musicStart});
    int closest = INT_MAX;
    size_t closestFrom = 0;
    double gain = 0.0;
    for (size_t from = 0; closest > 6 && from < 8 * kCaptureRate &&
                          (from == 0 || from + kCaptureRate / 4 <= musicLeft);
         from += kCaptureRate) {
        const size_t count = from == 0 ? compared : std::min(static_cast<size_t>(kCaptureRate), musicLeft - from);
        const std::vector<int16_t> stretch(music.begin() + static_cast<long>(from),
                                           music.begin() + static_cast<long>(from + count));
        double stretchGain = 0.0;
        int32_t stretchSteps = 0;
        const int difference = MixDifference(played, musicStart + from, stretch, count, steps, stretchGain, stretchSteps);
        if (difference < closest) {
            closest = difference;
            closestFrom = from;
            gain = stretchGain;
        }
    }
    EXPECT_LE(closest, 6) << "the music and the footsteps as decoded, over a second from " << closestFrom
                          << " samples after the music's start";
    EXPECT_GT(gain, 0.05) << "the music is heard";

    // Each voice line is heard, in the order the conversation speaks them: the line's first half
    // second, as the game decodes it, correlates closely with the capture somewhere after the
    // music's start and after the line before. The music may play under a line, which lowers the
    // figure (from about 0.99 alone); a line not heard gives below 0.2. Each is looked for over the
    // whole rest of the capture, not at its subtitle's time counted from the music's start: each line
    // starts in its subtitle's frame, but the music is first heard after the room's first frames,
    // which with Mesa's shader cache empty compile the drawing's shaders for seconds on a busy
    // machine; and where a sound lands in the capture follows how far behind the mixer's writer runs
    // when the game starts it.
    const std::vector<int16_t> playedHalf = Halved(played);
    std::vector<std::vector<float>> pieces;
    for (size_t i = 0; i < std::size(kLines); ++i) {
        SCOPED_TRACE(kLines[i].voice);
        ASSERT_NE(log.Find(entries, kLines[i].subtitle), nullptr);
        ASSERT_FALSE(voices[i].empty());
        const size_t onset = WaveCapture::Onset(std::vector<int16_t>(voices[i].begin(), voices[i].end()), 1000);
        const size_t length = std::min(voices[i].size() - std::min(onset, voices[i].size()), size_t(kCaptureRate / 2));
        ASSERT_GT(length, 0u);
        pieces.push_back(Halved(std::vector<float>(voices[i].begin() + onset, voices[i].begin() + onset + length)));
    }
    const CorrelationSearch search(playedHalf, kCaptureRate / 4);
    size_t from = musicStart / 2, firstLineAt = playedHalf.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(kLines[i].voice);
        size_t heardAt = from;
        const double correlation = search.Best(pieces[i], from, playedHalf.size(), heardAt);
        EXPECT_GT(correlation, 0.6) << "looked for from " << from * 2.0 / kCaptureRate << " s of the capture";
        // A line not heard leaves the next to be looked for after the last one heard.
        if (correlation > 0.6)
            from = heardAt + 1;
        if (i == 0)
            firstLineAt = correlation > 0.6 ? heardAt : playedHalf.size();
    }

    // The hero's footsteps are heard while he walks, before the conversation: one of his steps, as
    // decoded, correlates closely with the capture somewhere between the music's start and the first
    // line (alone it gives 1, over the music less; with no step heard the music gives below 0.3; the
    // two steps' thuds are alike enough that either finds the other). Like the lines they are looked
    // for wherever they fall: the walk keeps the frames' clock, which on a busy machine runs seconds
    // behind the music's.
    double stepHeard = 0.0;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(kSteps[i]);
        ASSERT_FALSE(steps[i].empty());
        size_t stepAt = 0;
        stepHeard = std::max(stepHeard, search.Best(Halved(std::vector<float>(steps[i].begin(), steps[i].end())),
                                                    musicStart / 2, firstLineAt, stepAt));
    }
    EXPECT_GT(stepHeard, 0.6) << "the hero's footsteps are heard while he walks";
}

// The comparison sees a change of content: with the walls' texture replaced by another (stripes
// the test imports through the engine), the room's first frame no longer matches its reference.
TEST_F(SampleGame, AReplacedTextureFailsThePictureComparison) {
    SampleSession::Picture grabbed;
    {
        SampleSession session(mData);
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(WriteStripedTexture("brick.d3dtx"));
        ASSERT_TRUE(session.RunTo(kShots[0].frame - 1));
        ASSERT_TRUE(session.GrabFrame(grabbed));
        session.Shutdown();
    }
    fs::current_path(mSandbox.Path());
    // Never a new reference from this picture.
    const char *update = std::getenv("ENGINE_UPDATE_REFERENCES");
    const std::string kept = update ? update : "";
    unsetenv("ENGINE_UPDATE_REFERENCES");
    const ::testing::AssertionResult matched =
        MatchesReferenceImage(Picture(grabbed), TEST_SOURCE_FOLDER "/reference", kShots[0].name);
    if (update)
        setenv("ENGINE_UPDATE_REFERENCES", kept.c_str(), 1);
    EXPECT_FALSE(matched) << "the striped walls pass for the bricks";
    EXPECT_NE(std::string(matched.message()).find("channel values differ"), std::string::npos)
        << matched.message();
}
