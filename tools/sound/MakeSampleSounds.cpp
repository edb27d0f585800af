// Writes the sample game's sounds: "music.aud", a short melody of tones generated here, as Ogg
// Vorbis; the hero's footsteps "footstep_1.aud" and "footstep_2.aud", two short thuds (Ogg Vorbis);
// and a voice line "NAME.vox" (Speex narrowband, enciphered packets) for each synthesised speech file
// "NAME.wav" in SPEECH_FOLDER.
//
//   MakeSampleSounds FOLDER [SPEECH_FOLDER]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/NameTable.h"
#include "tools/sound/SoundEncoding.h"
#include "tools/sound/WaveFile.h"
#include "tools/SampleToolSetup.h"

namespace {

constexpr int32_t kMusicRate = 22050;
constexpr float kNoteSeconds = 0.375f;
// A C major arpeggio up and back down.
constexpr float kMelody[] = {261.63f, 329.63f, 392.00f, 523.25f, 392.00f, 329.63f, 261.63f, 196.00f};

std::vector<int16_t> Melody() {
    std::vector<int16_t> samples;
    for (float frequency : kMelody) {
        const std::vector<int16_t> note = SoundEncoding::Tone(kMusicRate, 1, kNoteSeconds, frequency, 9000.0f);
        samples.insert(samples.end(), note.begin(), note.end());
    }
    return samples;
}

// A footstep: a low thump under a burst of muffled noise (a heel on boards), both dying away within
// a tenth of a second. The noise comes from a fixed seed, so a rerun writes the same bytes; the two
// steps differ in seed and pitch, so that a walk does not sound like one sample repeated.
constexpr int32_t kFootStepRate = 22050;
constexpr float kFootStepSeconds = 0.15f;

std::vector<int16_t> FootStep(uint32_t seed, float thumpFrequency) {
    const auto frames = static_cast<size_t>(kFootStepRate * kFootStepSeconds);
    std::vector<int16_t> samples(frames);
    uint32_t noise = seed;
    double muffled = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kFootStepRate;
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        muffled += 0.15 * (white - muffled); // one-pole low pass
        const double attack = std::min(1.0, t / 0.002);
        const double value = attack * (14000.0 * std::exp(-t / 0.025) * std::sin(2.0 * M_PI * thumpFrequency * t) +
                                       20000.0 * std::exp(-t / 0.012) * muffled);
        samples[i] = static_cast<int16_t>(std::clamp(value, -32767.0, 32767.0));
    }
    return samples;
}

bool WriteFootStep(const std::string &folder, const char *name, uint32_t seed, float thumpFrequency) {
    const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(FootStep(seed, thumpFrequency), 1, kFootStepRate, 0.0f);
    const bool written =
        !ogg.empty() && SoundEncoding::WriteAud(folder + name, ogg, 1, kFootStepRate, kFootStepSeconds);
    std::printf("%s %s\n", written ? "wrote" : "could not write", name);
    return written;
}

constexpr int32_t kVoiceRate = 8000; // Speex narrowband
constexpr double kVoiceFadeSeconds = 0.02;

// The speech files of the folder, in name order.
std::vector<std::filesystem::path> SpeechFiles(const std::string &folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".wav")
            files.push_back(entry.path());
    if (error)
        std::fprintf(stderr, "MakeSampleSounds: cannot read %s\n", folder.c_str());
    std::sort(files.begin(), files.end());
    return files;
}

bool WriteVoice(const std::filesystem::path &speech, const std::string &folder) {
    std::vector<int16_t> samples;
    int32_t rate = 0;
    if (!WaveFile::ReadMono(speech.string(), samples, rate))
        return false;
    // The synthesiser starts some lines mid-waveform: a short fade keeps their start from clicking.
    WaveFile::FadeEdges(samples, rate, kVoiceFadeSeconds);
    int32_t frameSize = 0;
    const auto packets =
        SoundEncoding::EncodeSpeex(WaveFile::Resample(samples, rate, kVoiceRate), 0, 6, &frameSize);
    const std::string name = speech.stem().string() + ".vox";
    return !packets.empty() && SoundEncoding::WriteVox(folder + name, packets, 0, kVoiceRate, frameSize, true);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: MakeSampleSounds FOLDER [SPEECH_FOLDER]\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_SOUNDS_NAME_TABLE);

    const std::string folder = SampleToolSetup::Folder(argv[1]);
    bool ok = true;

    const std::vector<int16_t> melody = Melody();
    const float musicSeconds = static_cast<float>(melody.size()) / kMusicRate;
    const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(melody, 1, kMusicRate, 0.0f);
    const bool music = !ogg.empty() && SoundEncoding::WriteAud(folder + "music.aud", ogg, 1, kMusicRate, musicSeconds);
    std::printf("%s music.aud\n", music ? "wrote" : "could not write");
    ok = ok && music;
    ok = WriteFootStep(folder, "footstep_1.aud", 0x5EED0001u, 95.0f) && ok;
    ok = WriteFootStep(folder, "footstep_2.aud", 0x5EED0002u, 80.0f) && ok;

    if (argc == 3)
        for (const std::filesystem::path &speech : SpeechFiles(argv[2])) {
            const bool voice = WriteVoice(speech, folder);
            std::printf("%s %s.vox\n", voice ? "wrote" : "could not write", speech.stem().c_str());
            ok = ok && voice;
        }

    gpConsole = nullptr;
    return ok ? 0 : 1;
}
