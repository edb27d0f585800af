#include "tools/sound/SoundImport.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "tools/content/ContentMessage.h"
#include "tools/content/ContentStream.h"
#include "tools/content/StagedOutput.h"
#include "tools/sound/SoundEncoding.h"
#include "tools/sound/WaveFile.h"

namespace SoundImport {

namespace {

constexpr int32_t kVoiceLineRate = 8000; // Speex narrowband
constexpr float kWaveOggQuality = 0.4f;
// Sounds at fewer hertz are damaged ones; the engine plays up to its own highest rate.
constexpr uint32_t kLowestSoundRate = 1000;
constexpr uint32_t kHighestSoundRate = AudioData::kHighestRate;
constexpr uint64_t kMostSamplesPerByte = 4096;
static_assert(kVoiceLineRate <= VoiceData::kHighestRate);

uint32_t OggLittle32(const std::vector<uint8_t> &bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The channels and rate of an Ogg Vorbis stream, from the identification header on its first page; its
// last page's granule position, the length it claims, must be one its bytes can hold. False, having
// said why, when the bytes are no Ogg Vorbis sound of one or two channels.
bool ReadOggInfo(const std::string &source, const std::vector<uint8_t> &ogg, int32_t &channels, int32_t &rate) {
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
    if (sampleRate < kLowestSoundRate || sampleRate > kHighestSoundRate)
        return Refuse(source, "has a sample rate of %u Hz; sounds of %u to %u Hz are read", sampleRate,
                      kLowestSoundRate, kHighestSoundRate);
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
        if (granule > 0)
            return true;
        break;
    }
    return Refuse(source, "is damaged or empty: no page gives the sound's length");
}

// vorbisfile reads the stream from memory.
struct OggBytes {
    const std::vector<uint8_t> *bytes;
    size_t at;
};

size_t ReadOggBytes(void *destination, size_t size, size_t count, void *source) {
    auto *in = static_cast<OggBytes *>(source);
    if (size == 0)
        return 0;
    const size_t items = std::min(count, (in->bytes->size() - in->at) / size);
    std::memcpy(destination, in->bytes->data() + in->at, items * size);
    in->at += items * size;
    return items;
}

int SeekOggBytes(void *source, ogg_int64_t offset, int origin) {
    auto *in = static_cast<OggBytes *>(source);
    const auto size = static_cast<ogg_int64_t>(in->bytes->size());
    const ogg_int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<ogg_int64_t>(in->at) : size;
    if (base + offset < 0 || base + offset > size)
        return -1;
    in->at = static_cast<size_t>(base + offset);
    return 0;
}

long TellOggBytes(void *source) {
    return static_cast<long>(static_cast<OggBytes *>(source)->at);
}

// Why vorbisfile cannot open the stream, in words: which of its three Vorbis headers cannot be read,
// and whether a page of them was damaged (its checksum wrong) or is missing.
std::string WhatOggHeaderIsDamaged(const std::vector<uint8_t> &ogg) {
    static const char *const kHeaders[] = {"identification header", "comment header", "setup header (its codebooks)"};
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    ogg_stream_state stream;
    bool streamStarted = false, pageLost = false;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    int32_t headers = 0;
    bool unreadable = false;
    for (ogg_page page; headers < 3 && !unreadable;) {
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0)
            break;
        if (got < 0) {
            pageLost = true; // bytes skipped: a page whose checksum is wrong, or no page at all
            continue;
        }
        if (!streamStarted)
            ogg_stream_init(&stream, ogg_page_serialno(&page));
        streamStarted = true;
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue; // another stream's page
        ogg_packet packet;
        for (int out; headers < 3 && !unreadable && (out = ogg_stream_packetout(&stream, &packet)) != 0;) {
            if (out < 0)
                pageLost = true; // a gap in the page sequence
            else if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
                unreadable = true;
            else
                ++headers;
        }
    }
    if (streamStarted)
        ogg_stream_clear(&stream);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
    if (headers >= 3)
        return "vorbisfile cannot open its stream";
    const std::string header = std::string("its Vorbis ") + kHeaders[headers];
    if (pageLost)
        return "a page of its Vorbis headers is damaged (its checksum is wrong) or missing, so " + header +
               " cannot be read";
    return header + (unreadable ? " cannot be read" : " is missing: the file ends before it");
}

// Decodes the whole Ogg Vorbis stream as the engine will, into nothing: its true length in sample
// frames, whatever its last page claims. False, having said why, when the stream cannot be opened
// or decoded whole, changes its format part-way, or decodes to more than the engine's sound buffer
// holds.
bool DecodeOggLength(const std::string &source, const std::vector<uint8_t> &ogg, int32_t channels, int32_t rate,
                     uint64_t &frames) {
    using ContentMessage::Refuse;
    OggBytes in{&ogg, 0};
    OggVorbis_File file;
    if (ov_open_callbacks(&in, &file, nullptr, 0, {ReadOggBytes, SeekOggBytes, nullptr, TellOggBytes}) != 0)
        return Refuse(source, "is damaged: %s", WhatOggHeaderIsDamaged(ogg).c_str());
    bool ok = true;
    for (long link = 0; ok && link < ov_streams(&file); ++link) {
        const vorbis_info *info = ov_info(&file, static_cast<int>(link));
        if (!info || info->channels != channels || info->rate != rate)
            ok = Refuse(source, "changes its format part-way: its stream %ld is not of %d channels at %d Hz", link + 1,
                        channels, rate);
    }
    const uint64_t frameBytes = 2u * static_cast<uint32_t>(channels);
    const uint64_t mostFrames = AudioData::kMaxBufferBytes / frameBytes;
    std::vector<char> pcm(64 * 1024);
    frames = 0;
    int bitstream = 0;
    while (ok) {
        const long got = ov_read(&file, pcm.data(), static_cast<int>(pcm.size()), 0, 2, 1, &bitstream);
        if (got == 0)
            break;
        if (got < 0) {
            ok = Refuse(source, "is damaged: its sound breaks off after %.3f seconds (a page is damaged or missing)",
                        static_cast<double>(frames) / rate);
            break;
        }
        frames += static_cast<uint64_t>(got) / frameBytes;
        if (frames > mostFrames)
            ok = Refuse(source,
                        "is longer than the engine's sound buffer holds: %d-channel sounds at %d Hz are up to "
                        "%.0f seconds (%u MB of samples)",
                        channels, rate, static_cast<double>(mostFrames) / rate, AudioData::kMaxBufferBytes >> 20);
    }
    ov_clear(&file);
    if (ok && frames == 0)
        ok = Refuse(source, "is damaged or empty: its stream decodes to no sound");
    return ok;
}

// The length the header records, judged as the engine's reader judges it: false, having said why,
// when no sound buffer holds it.
bool LengthFits(const std::string &source, uint64_t frames, int32_t channels, int32_t rate, float &seconds) {
    seconds = static_cast<float>(static_cast<double>(frames) / rate);
    const double bytesPerSecond = 2.0 * channels * rate;
    if (bytesPerSecond * seconds <= AudioData::kMaxBufferBytes)
        return true;
    return ContentMessage::Refuse(source,
                                  "is %.0f seconds long: %d-channel sounds at %d Hz are up to %.0f seconds (the "
                                  "engine's sound buffer holds %u MB of samples)",
                                  static_cast<double>(seconds), channels, rate,
                                  AudioData::kMaxBufferBytes / bytesPerSecond, AudioData::kMaxBufferBytes >> 20);
}

// Writes the ".aud" file beside the output under a name of its own, reads it back as the game's
// cache does, and only then puts it in the output's place.
bool WriteCheckedAud(const std::string &source, const std::string &output, const std::vector<uint8_t> &ogg,
                     int32_t channels, int32_t rate, float seconds) {
    StagedOutput staged(output);
    if (!staged.Made() ||
        !SoundEncoding::WriteAudInto(staged.Path(), std::filesystem::path(output).filename().string(), ogg,
                                     channels, rate, seconds))
        return ContentMessage::CannotWrite(output);
    return ContentStream::ReadBack<AudioData>(staged, source, "a sound") && ContentStream::Place(staged);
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
        // The wave reader takes the rates voice lines are brought down from; a sound plays at its own.
        if (rate > static_cast<int32_t>(kHighestSoundRate))
            return Refuse(source, "has a sample rate of %d Hz; sounds of %u to %u Hz are read", rate,
                          kLowestSoundRate, kHighestSoundRate);
        float seconds = 0.0f;
        if (!LengthFits(source, samples.size(), 1, rate, seconds))
            return false;
        const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(samples, 1, rate, kWaveOggQuality);
        if (ogg.empty())
            return Refuse(source, "cannot be encoded as Ogg Vorbis at its rate of %d Hz", rate);
        return WriteCheckedAud(source, output, ogg, 1, rate, seconds);
    }
    if (!ContentMessage::CheckReadable(source))
        return false;
    std::ifstream in(source, std::ios::binary);
    const std::vector<uint8_t> ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t channels = 0, rate = 0;
    uint64_t frames = 0;
    float seconds = 0.0f;
    if (!ReadOggInfo(source, ogg, channels, rate) || !DecodeOggLength(source, ogg, channels, rate, frames) ||
        !LengthFits(source, frames, channels, rate, seconds))
        return false;
    return WriteCheckedAud(source, output, ogg, channels, rate, seconds);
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
    // A line the engine decodes into no buffer is refused before it is resampled and encoded.
    const double lineSeconds = static_cast<double>(samples.size()) / rate;
    if (2.0 * kVoiceLineRate * lineSeconds > VoiceData::kMaxDecodedBytes)
        return Refuse(speech, "is %.0f seconds long: voice lines are up to %.0f seconds", lineSeconds,
                      VoiceData::kMaxDecodedBytes / (2.0 * kVoiceLineRate));
    int32_t frameSize = 0;
    const auto packets =
        SoundEncoding::EncodeSpeex(WaveFile::Resample(samples, rate, kVoiceLineRate), 0, 6, &frameSize);
    if (packets.empty())
        return Refuse(speech, "is too short for a voice line at %d Hz", kVoiceLineRate);
    // Written beside the output under a name of its own and read back before it takes its place.
    StagedOutput staged(output);
    if (!staged.Made() || !SoundEncoding::WriteVox(staged.Path(), packets, 0, kVoiceLineRate, frameSize, true))
        return ContentMessage::CannotWrite(output);
    return ContentStream::ReadBack<VoiceData>(staged, speech, "a voice line") && ContentStream::Place(staged);
}

} // namespace SoundImport
