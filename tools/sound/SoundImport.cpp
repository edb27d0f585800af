#include "tools/sound/SoundImport.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/content/ContentMessage.h"
#include "tools/sound/SoundEncoding.h"
#include "tools/sound/WaveFile.h"

namespace SoundImport {

namespace {

constexpr int32_t kVoiceLineRate = 8000; // Speex narrowband
constexpr float kWaveOggQuality = 0.4f;
constexpr uint32_t kLowestOggRate = 1000;
constexpr uint32_t kHighestOggRate = 192000;
constexpr uint64_t kMostSamplesPerByte = 4096;

uint32_t OggLittle32(const std::vector<uint8_t> &bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The channels, rate and length of an Ogg Vorbis stream: the first page holds the identification
// header; the last page's granule position is the stream's length in samples. False, having said
// why, when the bytes are no Ogg Vorbis sound of one or two channels.
bool ReadOggInfo(const std::string &source, const std::vector<uint8_t> &ogg, int32_t &channels, int32_t &rate,
                 float &seconds) {
    using ContentMessage::Refuse;
    constexpr size_t kPageHeader = 27;
    if (ogg.size() < kPageHeader || ogg[0] != 'O' || ogg[1] != 'g' || ogg[2] != 'g' || ogg[3] != 'S')
        return Refuse(source, "is neither an Ogg Vorbis sound nor a wave file (\".wav\")");
    const size_t body = kPageHeader + ogg[26];
    // The identification packet: type 1, "vorbis", version, channels, rate.
    if (body + 16 > ogg.size() || ogg[body] != 1 || std::string(ogg.begin() + static_cast<long>(body) + 1,
                                                                ogg.begin() + static_cast<long>(body) + 7) != "vorbis")
        return Refuse(source, "is an Ogg file but not of Vorbis sound (Opus, FLAC and video are not read)");
    channels = ogg[body + 11];
    const uint32_t sampleRate = OggLittle32(ogg, body + 12);
    if (channels < 1 || channels > 2)
        return Refuse(source, "has %d channels; sounds of one or two channels are read", channels);
    if (sampleRate == 0)
        return Refuse(source, "is damaged: its sample rate is 0");
    if (sampleRate < kLowestOggRate || sampleRate > kHighestOggRate)
        return Refuse(source, "has a sample rate of %u Hz; sounds of %u to %u Hz are read", sampleRate,
                      kLowestOggRate, kHighestOggRate);
    rate = static_cast<int32_t>(sampleRate);
    const uint32_t serial = OggLittle32(ogg, 14);
    for (size_t at = ogg.size() - kPageHeader + 1; at-- > 0;) {
        if (ogg[at] != 'O' || ogg[at + 1] != 'g' || ogg[at + 2] != 'g' || ogg[at + 3] != 'S' ||
            OggLittle32(ogg, at + 14) != serial)
            continue;
        const uint64_t granule = OggLittle32(ogg, at + 6) | static_cast<uint64_t>(OggLittle32(ogg, at + 10)) << 32;
        if (granule == ~uint64_t{0})
            continue; // a page on which no packet ends
        // A packet takes a byte at the least and gives at most 4096 samples (half of the largest
        // block): a length beyond that is a damaged page's, and would size the sound's buffer.
        if (granule > static_cast<uint64_t>(ogg.size()) * kMostSamplesPerByte)
            return Refuse(source,
                          "is damaged: its last page puts its end at sample %llu, more than its %zu "
                          "bytes hold",
                          static_cast<unsigned long long>(granule), ogg.size());
        seconds = static_cast<float>(static_cast<double>(granule) / rate);
        if (seconds > 0.0f)
            return true;
        break;
    }
    return Refuse(source, "is damaged or empty: no page gives the sound's length");
}

bool HasSuffixIgnoringCase(const std::string &text, const char *suffix) {
    const std::string tail(suffix);
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

} // namespace

bool ConvertSound(const std::string &source, const std::string &output) {
    using ContentMessage::Refuse;
    if (HasSuffixIgnoringCase(source, ".wav")) {
        std::vector<int16_t> samples;
        int32_t rate = 0;
        if (!WaveFile::ReadMono(source, samples, rate))
            return false;
        if (samples.empty())
            return Refuse(source, "holds no samples");
        const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(samples, 1, rate, kWaveOggQuality);
        if (ogg.empty())
            return Refuse(source, "cannot be encoded as Ogg Vorbis at its rate of %d Hz", rate);
        const float seconds = static_cast<float>(static_cast<double>(samples.size()) / rate);
        return SoundEncoding::WriteAud(output, ogg, 1, rate, seconds) || ContentMessage::CannotWrite(output);
    }
    if (!ContentMessage::CheckReadable(source))
        return false;
    std::ifstream in(source, std::ios::binary);
    const std::vector<uint8_t> ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t channels = 0, rate = 0;
    float seconds = 0.0f;
    if (!ReadOggInfo(source, ogg, channels, rate, seconds))
        return false;
    return SoundEncoding::WriteAud(output, ogg, channels, rate, seconds) ||
           ContentMessage::CannotWrite(output);
}

constexpr double kVoiceFadeSeconds = 0.02;

bool ConvertVoice(const std::string &speech, const std::string &output) {
    using ContentMessage::Refuse;
    std::vector<int16_t> samples;
    int32_t rate = 0;
    if (!WaveFile::ReadMono(speech, samples, rate))
        return false;
    if (samples.empty())
        return Refuse(speech, "holds no samples");
    // Speech that starts or ends mid-waveform clicks: a short fade at its edges keeps it clean.
    WaveFile::FadeEdges(samples, rate, kVoiceFadeSeconds);
    int32_t frameSize = 0;
    const auto packets =
        SoundEncoding::EncodeSpeex(WaveFile::Resample(samples, rate, kVoiceLineRate), 0, 6, &frameSize);
    if (packets.empty())
        return Refuse(speech, "is too short for a voice line at %d Hz", kVoiceLineRate);
    return SoundEncoding::WriteVox(output, packets, 0, kVoiceLineRate, frameSize, true) ||
           ContentMessage::CannotWrite(output);
}

} // namespace SoundImport
