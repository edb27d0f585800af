// Writes the sample game's sounds, made from tones generated here: "music.aud", a short melody as
// Ogg Vorbis, and "voice_hello.vox", a spoken-line stand-in (a rising and falling tone) as Speex.
//
//   MakeSampleSounds FOLDER
#include <cstdio>
#include <string>

#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/NameTable.h"
#include "tools/sound/SoundEncoding.h"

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

// Narrowband speech range: a tone gliding over a few voice-like pitches.
std::vector<int16_t> VoiceStandIn(int32_t rate) {
    std::vector<int16_t> samples;
    for (float frequency : {220.0f, 247.0f, 262.0f, 233.0f, 196.0f}) {
        const std::vector<int16_t> syllable = SoundEncoding::Tone(rate, 1, 0.24f, frequency, 12000.0f);
        samples.insert(samples.end(), syllable.begin(), syllable.end());
    }
    return samples;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleSounds FOLDER\n");
        return 2;
    }
    NameTable::SetFileName(SAMPLE_SOUNDS_NAME_TABLE);
    NameTable::Enable();
    RegisterIntrinsicSerializers();
    ConsoleBase console;
    gpConsole = &console;

    std::string folder(argv[1]);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    bool ok = true;

    const std::vector<int16_t> melody = Melody();
    const float musicSeconds = static_cast<float>(melody.size()) / kMusicRate;
    const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(melody, 1, kMusicRate, 0.0f);
    const bool music = !ogg.empty() && SoundEncoding::WriteAud(folder + "music.aud", ogg, 1, kMusicRate, musicSeconds);
    std::printf("%s music.aud\n", music ? "wrote" : "could not write");
    ok = ok && music;

    int32_t frameSize = 0;
    const auto packets = SoundEncoding::EncodeSpeex(VoiceStandIn(8000), 0, 6, &frameSize);
    const bool voice = SoundEncoding::WriteVox(folder + "voice_hello.vox", packets, 0, 8000, frameSize, true);
    std::printf("%s voice_hello.vox\n", voice ? "wrote" : "could not write");
    ok = ok && voice;

    gpConsole = nullptr;
    return ok ? 0 : 1;
}
