#pragma once
// Decodes spans of a voice line from its Speex packets, read one at a time from the voice file.
// The frame of the packet decoded last is kept, so a span that starts where the previous one ended
// does not decode that packet twice.
#include <speex/speex.h>

#include <cstdint>

#include "dialog/StreamFileReader.h"

class VoiceData;

class VoiceDecoder {
public:
    // Packets longer than this are not read (Speex packets are far shorter).
    static constexpr int32_t kMaxPacketBytes = 2048;
    // Decoded samples are kept within this range.
    static constexpr float kSampleLimit = 32000.0f;

    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder &) = delete;
    VoiceDecoder &operator=(const VoiceDecoder &) = delete;

    // Binds the data and opens the Speex decoder and the packet reader; null only closes.
    void Open(const VoiceData *data);
    void Close();
    int32_t GetPacketSize(int32_t index) const;
    // Packet i read (and deciphered) into the shared packet buffer; null past the last packet or
    // for a packet longer than the buffer. Valid until the next call.
    const uint8_t *GetPacket(int32_t index);
    // Writes the samples of [start, start + duration) seconds as 16-bit values.
    void Decode(float start, float duration, int16_t *out);

    bool IsOpen() const { return mpData != nullptr; }

private:
    const VoiceData *mpData = nullptr;
    SpeexBits mBits = {};
    void *mpDecoder = nullptr;
    float *mpFrame = nullptr;
    // Samples the decoder writes per packet; the frame holds this many.
    int32_t mFrameSize = 0;
    int32_t mLastDecodedPacket = -1;
    StreamFileReader mReader;
};
