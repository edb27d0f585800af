/*
 * Generates sine samples, compresses 16-bit samples in memory with libvorbis or libspeex, and
 * wraps the result in a serialized engine object on disk. Data moves one way: samples go to an
 * encoder, and its bytes go to the matching writer with the channels, rate, length or frame size
 * the caller used, which the writers record without checking them against the bytes. Both writers
 * share one serializing helper; the Ogg path then appends its stream behind the closed header
 * file, while the Speex path carries its packets inside the object. No state outlives a call.
 */
#include "tools/sound/SoundEncoding.h"

#include <speex/speex.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "tools/content/StagedOutput.h"

namespace SoundEncoding {

std::vector<int16_t> Tone(int32_t rate, int32_t channels, float seconds, float frequency, float amplitude) {
    const auto frames = static_cast<size_t>(static_cast<float>(rate) * seconds);
    // The fade length in frames, kept fractional: 40 at 8000 Hz, 220.5 at 44100 Hz.
    const double fade = 0.005 * rate;
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        // The smallest of the three terms wins: with a fade of 40 frames, frame 10 gets 0.25 and
        // the last frame 1/40. A tone shorter than two fades never reaches full gain.
        const double envelope = std::min({1.0, i / fade, (frames - i) / fade});
        // The amplitude is in 16-bit sample units, so it must stay within 32767 for the cast below
        // to hold the value.
        const double value = amplitude * envelope * std::sin(2.0 * M_PI * frequency * i / rate);
        for (int32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<int16_t>(value);
    }
    return samples;
}

namespace {

// The page points into libogg's own buffers, which later calls on the stream reuse, so its bytes
// are copied out at once.
void AppendPage(std::vector<uint8_t> &out, const ogg_page &page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t> &samples, int32_t channels, int32_t rate, float quality) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        // Only the info struct has been set up by now, so it is all there is to release.
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51564B31); // a fixed serial number: the same input gives the same file
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing, rather than waiting for a full page, ends the header pages here, so that audio
    // starts on a fresh page as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    // Trailing samples that do not fill a frame in every channel are dropped.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t kChunk = 1024;
    bool ended = false;
    // Runs once more after the last samples: 2500 frames go in as 1024, 1024 and 452, then a round
    // with a count of 0 closes the stream.
    for (size_t done = 0; !ended;) {
        const size_t count = std::min(kChunk, frames - done);
        if (count == 0) {
            // Submitting zero frames tells libvorbis the input is over; it then marks the last
            // packet, which is how a page comes to report the end of the stream below.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (int32_t c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // One chunk may complete no block or several, since the encoder holds samples back until
        // it can choose block sizes.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        // If the closing round produced no page marked as last, whatever is still queued is
        // written and the loop is ended by hand; otherwise it would repeat with a count of 0.
        if (count == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0)
                AppendPage(out, page);
            ended = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// The encoder lives across all frames, so its prediction state carries over and packets belong in
// this order. A mode out of range returns before frameSize is touched; empty samples give no
// packets but still set it.
std::vector<std::vector<uint8_t>> EncodeSpeex(const std::vector<int16_t> &samples, int32_t mode, int32_t quality,
                                              int32_t *frameSize) {
    std::vector<std::vector<uint8_t>> packets;
    if (mode < 0 || mode >= SPEEX_NB_MODES)
        return packets;
    void *encoder = speex_encoder_init(speex_mode_list[mode]);
    int size = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &size);
    int q = quality;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &q);
    if (frameSize)
        *frameSize = size;
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<spx_int16_t> frame(static_cast<size_t>(size));
    for (size_t start = 0; start < samples.size(); start += static_cast<size_t>(size)) {
        // Cleared every round so that a short last frame is followed by zeros, not by the previous
        // frame's samples. With 160 samples a frame, 200 samples make two packets, the second
        // holding 40 samples and 120 zeros.
        std::fill(frame.begin(), frame.end(), 0);
        const size_t count = std::min(static_cast<size_t>(size), samples.size() - start);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), count, frame.begin());
        // Without the reset each packet would also contain the frames before it.
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame.data(), &bits);
        std::vector<uint8_t> packet(static_cast<size_t>(speex_bits_nbytes(&bits)));
        packet.resize(static_cast<size_t>(
            speex_bits_write(&bits, reinterpret_cast<char *>(packet.data()), static_cast<int>(packet.size()))));
        packets.push_back(std::move(packet));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return packets;
}

namespace {

// The type's meta description drives the serializer, so one body serves both sound and voice
// objects. The stream is closed before returning, which lets the caller reopen the file to append.
template <class T> bool WritePlain(const std::string &path, T &object) {
    MetaStream stream;
    if (!stream.Open(String(path.c_str()), MetaStream::eMode_Write))
        return false;
    // The raw data after the header is read straight from the file: the stream stays plain.
    stream.mbEncrypted = false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    return stream.Close();
}

} // namespace

bool WriteAudInto(const std::string &file, const std::string &name, const std::vector<uint8_t> &ogg,
                  int32_t channels, int32_t rate, float seconds) {
    AudioData data;
    data.mFilename = String(name.c_str());
    data.mLength = seconds;
    data.mbStreamed = false;
    data.mDataFormat = 1;
    data.mWaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    data.mWaveFormat.nChannels = static_cast<Windows::WORD>(channels);
    data.mWaveFormat.wBitsPerSample = 16;
    data.mWaveFormat.nSamplesPerSec = static_cast<Windows::DWORD>(rate);
    // These fields describe the decoded 16-bit samples, not the Ogg bytes: stereo at 44100 Hz
    // gives 4 bytes a frame and 176400 a second.
    data.mWaveFormat.nBlockAlign = static_cast<Windows::WORD>(2 * channels);
    data.mWaveFormat.nAvgBytesPerSec = static_cast<Windows::DWORD>(rate * 2 * channels);
    data.mBytesPerSecond = static_cast<int32_t>(data.mWaveFormat.nAvgBytesPerSec);
    data.mBufferDesc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    // A length no buffer can hold (a damaged header a test writes) gives the largest size.
    const double bufferBytes = static_cast<double>(data.mWaveFormat.nAvgBytesPerSec) * seconds;
    // The negated test also sends a NaN length to 0, which a plain "<= 0" would let through to the
    // cast.
    data.mBufferDesc.dwBufferBytes = !(bufferBytes > 0.0)      ? Windows::DWORD(0)
                                     : bufferBytes < 4294967295.0 ? static_cast<Windows::DWORD>(bufferBytes)
                                                                  : Windows::DWORD(0xFFFFFFFFu);
    data.mDSBufferBytes = static_cast<int32_t>(data.mBufferDesc.dwBufferBytes);
    data.mStreamInfo.mStreamRegionSize = static_cast<int32_t>(data.mWaveFormat.nAvgBytesPerSec / 2);
    if (!WritePlain(file, data))
        return false;
    // Append mode keeps the header just written; a plain binary open would truncate it.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char *>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
    // Closed before the check so that an error in flushing the last bytes is counted too.
    out.close();
    return !out.fail();
}

bool WriteAud(const std::string &path, const std::vector<uint8_t> &ogg, int32_t channels, int32_t rate,
              float seconds) {
    // The header and the stream after it are written whole beside the file, under a name no other
    // writer shares, then take its place: a write that fails half-way leaves the file that was there.
    StagedOutput staged(path);
    // The name comes from the final path, because the staged file's own name is temporary and must
    // not end up in the header.
    const size_t slash = path.find_last_of("/\\");
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return staged.Made() && WriteAudInto(staged.Path(), name, ogg, channels, rate, seconds) && staged.Place();
}

bool WriteVox(const std::string &path, const std::vector<std::vector<uint8_t>> &packets, int32_t mode,
              int32_t rate, int32_t frameSize, bool encipher) {
    VoiceData data;
    data.mbEncrypted = false;
    data.mMode = mode;
    data.mSampleRate = rate;
    data.mPacketSamples = frameSize;
    // Counts whole packets, so the padding of the last frame is included: 50 packets of 160
    // samples at 8000 Hz are 1 second. The rate must not be 0.
    data.mLength = static_cast<float>(packets.size() * static_cast<size_t>(frameSize)) / static_cast<float>(rate);
    size_t total = 0;
    for (const auto &packet : packets) {
        // Each position is the sum of the sizes before it: packets of 20, 20 and 15 bytes start at
        // 0, 20 and 40, with a total of 55.
        data.mPacketPositions.Append() = static_cast<int32_t>(total);
        total += packet.size();
    }
    data.mAllPacketsSize = static_cast<int32_t>(total);
    data.mpPacketBytes = new uint8_t[total ? total : 1];
    size_t at = 0;
    for (const auto &packet : packets) {
        std::copy(packet.begin(), packet.end(), data.mpPacketBytes + at);
        at += packet.size();
    }
    // Done after the copy because the cipher works in place on the object's own bytes, located
    // through the positions; the caller's packets stay unchanged.
    if (encipher) {
        data.mbEncrypted = true;
        for (int32_t i = 0; i < data.GetPacketCount(); i += VoiceData::kCipherPacketInterval)
            data.CipherPacket(i, data.mpPacketBytes + data.mPacketPositions.mpStorage[i], data.GetPacketSize(i), true);
    }
    return WritePlain(path, data);
}

} // namespace SoundEncoding
