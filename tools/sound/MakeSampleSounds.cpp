// Writes the sample game's sounds: "music.aud", a short melody of tones generated here, as Ogg
// Vorbis, and a voice line "NAME.vox" (Speex narrowband, enciphered packets) for each synthesised
// speech file "NAME.wav" in SPEECH_FOLDER.
//
//   MakeSampleSounds FOLDER [SPEECH_FOLDER]
#include <algorithm>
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

constexpr int32_t kVoiceRate = 8000; // Speex narrowband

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

    if (argc == 3)
        for (const std::filesystem::path &speech : SpeechFiles(argv[2])) {
            const bool voice = WriteVoice(speech, folder);
            std::printf("%s %s.vox\n", voice ? "wrote" : "could not write", speech.stem().c_str());
            ok = ok && voice;
        }

    gpConsole = nullptr;
    return ok ? 0 : 1;
}
