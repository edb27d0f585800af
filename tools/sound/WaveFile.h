#pragma once
// The synthesised speech of the sample game's voice lines, as the speech synthesiser writes it: a
// RIFF wave file of 16-bit PCM, read into mono samples and brought to the voice codec's rate.
#include <cstdint>
#include <string>
#include <vector>

namespace WaveFile {

// Reads a 16-bit PCM wave file (any rate; channels are averaged into one). False, with a message
// on stderr, when the file is missing, damaged or of another sample format.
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
