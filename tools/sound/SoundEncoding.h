#pragma once
// The project's own sound content: tones, Ogg Vorbis and Speex encodings of them, and the ".aud"
// and ".vox" files that hold them, written through the engine's own serializers. The sample-game
// tool, the tests and the benchmarks make their sounds with it.
#include <cstdint>
#include <string>
#include <vector>

namespace SoundEncoding {

// Interleaved 16-bit samples of a sine tone (the same in every channel), faded in and out over
// 5 ms so that it starts and ends without a click.
std::vector<int16_t> Tone(int32_t rate, int32_t channels, float seconds, float frequency, float amplitude);

// A complete Ogg Vorbis bitstream of the interleaved samples; empty when the encoder refuses.
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t> &samples, int32_t channels, int32_t rate, float quality);

// Speex packets of mono samples in the mode (0 narrowband 8 kHz, 1 wideband 16 kHz, 2 ultra-wideband
// 32 kHz); the last frame is padded with silence. frameSize receives the mode's samples per packet.
std::vector<std::vector<uint8_t>> EncodeSpeex(const std::vector<int16_t> &samples, int32_t mode, int32_t quality,
                                              int32_t *frameSize);

// Writes an ".aud" file: the audio header (plain meta stream) followed by the Ogg Vorbis stream. The
// file takes the path's place once written whole.
bool WriteAud(const std::string &path, const std::vector<uint8_t> &ogg, int32_t channels, int32_t rate,
              float seconds);
// The same bytes into the file as they are, the header naming the sound `name`: a caller that reads
// the file back before it takes its place writes it here.
bool WriteAudInto(const std::string &file, const std::string &name, const std::vector<uint8_t> &ogg,
                  int32_t channels, int32_t rate, float seconds);

// Writes a ".vox" file of the packets; with encipher, packets 0, 64, 128, ... are enciphered.
bool WriteVox(const std::string &path, const std::vector<std::vector<uint8_t>> &packets, int32_t mode,
              int32_t rate, int32_t frameSize, bool encipher);

} // namespace SoundEncoding
