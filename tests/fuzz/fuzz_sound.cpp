// Fuzz target: the sound readers, picked by the first byte: music and effects (".aud", a header and
// an Ogg Vorbis stream, decoded whole into a sound buffer as it loads) and voice lines (".vox",
// Speex packets), each loaded through its handle and cache; a voice line is then decoded whole, a
// packet's time at a time, as its sound plays it.
#include <algorithm>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "dialog/VoiceDecoder.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

// Once per process: the sound device the buffers are made on (OpenAL Soft's null output).
void StartSound() {
    static IDirectSound8 *device = nullptr;
    if (!device)
        DirectSoundCreate8(nullptr, &device, nullptr);
}

void DecodeWhole(const VoiceData &voice) {
    // The steps below need a packet's time to be more than nothing.
    if (voice.mSampleRate < 1 || voice.mPacketSamples < 1)
        return;
    VoiceDecoder decoder;
    decoder.Open(&voice);
    const float rate = static_cast<float>(voice.mSampleRate);
    const float step = static_cast<float>(voice.mPacketSamples) / rate;
    std::vector<int16_t> samples;
    // Past the last packet only silence follows.
    const float end = std::min(voice.mLength, step * static_cast<float>(voice.GetPacketCount() + 1));
    for (float start = 0.0f; start < end; start += step) {
        const auto first = static_cast<int32_t>(rate * start);
        const auto last = static_cast<int32_t>(rate * (start + step));
        samples.resize(static_cast<size_t>(std::max(last - first, 0)) + 1);
        decoder.Decode(start, step, samples.data());
    }
    decoder.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    StartSound();
    const fuzz::Choice choice = fuzz::Choose(data, size, 2);
    fuzz::World world;
    if (choice.mReader == 0) {
        fuzz::Load<AudioData>(world, choice, "aud");
    } else if (choice.mReader == 1) {
        if (VoiceData *voice = fuzz::Load<VoiceData>(world, choice, "vox"))
            DecodeWhole(*voice);
    }
    return 0;
}
