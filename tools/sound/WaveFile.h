#pragma once
// Wave files (RIFF WAVE) of PCM samples, as the speech synthesiser and sound editors write them,
// read into mono samples and brought to the voice codec's rate.
#include <cstdint>
#include <string>
#include <vector>

namespace WaveFile {

// Reads a wave file of PCM samples: 8-bit (unsigned), 16-, 24- or 32-bit integers or 32-bit floats,
// under the plain or the extensible format header, at 1,000 to 768,000 Hz. The channels are
// averaged into one and the samples brought to 16 bits (their top 16 bits; floats at full scale
// +-1.0, clipped).
// False, with a message on stderr naming the file and what is wrong with it, when the file is
// missing, damaged or of another sample format (compressed ones among them).
bool ReadMono(const std::string &path, std::vector<int16_t> &samples, int32_t &rate);

// The samples at another rate: each output sample is the mean of the input samples within half an
// output period of its place (a box filter, which keeps speech clear of aliasing when the rate goes
// down). The same input gives the same samples.
std::vector<int16_t> Resample(const std::vector<int16_t> &samples, int32_t fromRate, int32_t toRate);

// The synthesiser starts some utterances mid-waveform, at full amplitude from their first sample,
// and a sound that jumps from silence to speech clicks. This fades the sound in over `seconds` from
// its first non-zero sample and out over `seconds` up to its last (raised-cosine ramps, each at most
// half of the sound); the silence around it and the speech in between are kept as they are.
void FadeEdges(std::vector<int16_t> &samples, int32_t rate, double seconds);

} // namespace WaveFile
