/*
 * Turns a time span of a voice line into 16-bit samples. Decode converts seconds to sample numbers
 * and those to packet numbers, GetPacket reads and deciphers a packet, and Speex expands it into
 * mpFrame, from which the wanted samples are copied. Open must succeed first: a non-null mpData
 * marks that state, and without it Decode writes nothing and GetPacket returns null.
 */
#include "dialog/VoiceDecoder.h"

#include <algorithm>
#include <cstring>

#include "core/ConsoleBase.h"
#include "dialog/VoiceData.h"

namespace {

// One buffer serves all decoders, so a packet's bytes must be used up before any decoder calls
// GetPacket again.
uint8_t gPacketBuffer[VoiceDecoder::kMaxPacketBytes];

} // namespace

VoiceDecoder::VoiceDecoder() = default;

VoiceDecoder::~VoiceDecoder() {
    Close();
}

void VoiceDecoder::Close() {
    if (!mpData)
        return;
    mpData = nullptr;
    speex_bits_destroy(&mBits);
    if (mpDecoder)
        speex_decoder_destroy(mpDecoder);
    mpDecoder = nullptr;
    delete[] mpFrame;
    mpFrame = nullptr;
    mFrameSize = 0;
    mReader.Close();
}

void VoiceDecoder::Open(const VoiceData *data) {
    Close();
    if (!data || data->mMode < 0 || data->mMode >= SPEEX_NB_MODES)
        return;
    mpDecoder = speex_decoder_init(speex_mode_list[data->mMode]);
    if (!mpDecoder)
        return;
    // Set only once the Speex decoder exists, because Close takes a non-null mpData as the sign
    // that mBits was initialised and must be destroyed.
    mpData = data;
    speex_bits_init(&mBits);
    int enhance = 1;
    speex_decoder_ctl(mpDecoder, SPEEX_SET_ENH, &enhance);
    // The frame is as large as the decoder writes, whatever the file says of its packets.
    int frameSize = 0;
    speex_decoder_ctl(mpDecoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    mFrameSize = std::max(frameSize, 1);
    mpFrame = new float[static_cast<size_t>(mFrameSize)]();
    mLastDecodedPacket = -1;
    mReader.OpenFile(data->mFileName, data->mPacketOffset);
}

int32_t VoiceDecoder::GetPacketSize(int32_t index) const {
    return mpData ? mpData->GetPacketSize(index) : 0;
}

const uint8_t *VoiceDecoder::GetPacket(int32_t index) {
    if (!mpData || index < 0 || index > mpData->GetPacketCount() - 1)
        return nullptr;
    const int32_t length = GetPacketSize(index);
    if (length > kMaxPacketBytes)
        return nullptr;
    mReader.Seek(mpData->mPacketOffset + mpData->mPacketPositions.mpStorage[index], 0);
    const int32_t got = mReader.Read(length, gPacketBuffer);
    // A file shorter than its packet table gives silence bytes, not the previous packet's.
    std::memset(gPacketBuffer + got, 0, static_cast<size_t>(length - got));
    if (mpData->IsEncipheredPacket(index))
        mpData->CipherPacket(index, gPacketBuffer, length, false);
    return gPacketBuffer;
}

// Both ends are cut to whole samples, so for a start of 0 or more, out needs room for s1 - s0 of
// them. At 8000 Hz with 160 samples a packet, start 0.25 and duration 0.25 give samples 2000 to
// 4000: packet 12 gives its last 80, packets 13 to 24 give 160 each, and packet 25 is fetched but
// gives none.
void VoiceDecoder::Decode(float start, float duration, int16_t *out) {
    if (!mpData || !out)
        return;
    const int32_t rate = mpData->mSampleRate;
    const int32_t packetSamples = mpData->mPacketSamples;
    if (packetSamples <= 0)
        return;
    const auto s0 = static_cast<int32_t>(static_cast<float>(rate) * start);
    const auto s1 = static_cast<int32_t>(static_cast<float>(rate) * (start + duration));
    const int32_t p0 = s0 / packetSamples;
    const int32_t p1 = s1 / packetSamples;
    for (int32_t p = p0; p <= p1; ++p) {
        const uint8_t *bytes = GetPacket(p);
        if (!bytes) {
            // A run of packets that cannot be had clears the frame once; the -1 then skips the
            // fill and makes the next readable packet decode.
            if (mLastDecodedPacket != -1) {
                std::fill(mpFrame, mpFrame + mFrameSize, 0.0f);
                mLastDecodedPacket = -1;
            }
        } else if (p != mLastDecodedPacket) {
            // Speex carries state from one frame to the next, so decoding the packet already in
            // mpFrame again would also disturb the frames after it.
            speex_bits_read_from(&mBits, reinterpret_cast<const char *>(bytes), GetPacketSize(p));
            if (speex_decode(mpDecoder, &mBits, mpFrame) == 0) {
                mLastDecodedPacket = p;
                for (int32_t j = 0; j < mFrameSize; ++j)
                    mpFrame[j] = std::clamp(mpFrame[j], -kSampleLimit, kSampleLimit);
            }
        }
        // Only the slots of this packet inside [s0, s1) are visited.
        const int64_t first = static_cast<int64_t>(p) * packetSamples;
        const auto from = static_cast<int32_t>(std::max<int64_t>(0, s0 - first));
        const auto to = static_cast<int32_t>(std::min<int64_t>(packetSamples, s1 - first));
        // The file's packetSamples sets the spacing and mFrameSize what was decoded: with 320
        // against 160, slots 160 to 319 are written as silence.
        for (int32_t j = from; j < to; ++j) {
            // A frame the decoder failed on is not clamped to ±32000, but still fits 16 bits.
            const float sample = j < mFrameSize ? std::clamp(mpFrame[j], -32768.0f, 32767.0f) : 0.0f;
            *out++ = static_cast<int16_t>(sample);
        }
    }
}
