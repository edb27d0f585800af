/*
 * Loads sounds by bare name out of archives in a registered program folder and checks the decoded
 * samples. The first test packs a generated tone and voice line, deletes the loose files and
 * compares the archived versions with reference decodes. The second copies the sample archive into
 * the scratch folder and measures how its voice lines begin and end. Both register the folder with
 * a FileSysBase before opening a MetaStream, then deserialize from that stream through
 * PerformMetaOperation.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "dialog/VoiceDecoder.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "tests/dialog/SoundFixture.h"
#include "tests/resource/FileSysFixtures.h"

namespace {

// Sounds packed into a resource archive load and decode through the engine's file system.
TEST_F(SoundFixture, ArchivedSoundsDecodeLikeLooseOnes) {
    // Without an audio device the test returns early and passes unchecked, since the sound buffer
    // compared below needs one.
    if (!OpenDevice())
        return;
    const std::vector<int16_t> tone = SoundEncoding::Tone(kRate, 1, 0.3f, 500.0f, 9000.0f);
    const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(tone, 1, kRate, 0.4f);
    ASSERT_TRUE(SoundEncoding::WriteAud(PathOf("tone.aud"), ogg, 1, kRate, 0.3f));
    int32_t frameSize = 0;
    // The encoder reports its frame size through the last argument, and WriteVox needs that value
    // for the header, so encoding comes first.
    const auto packets = SoundEncoding::EncodeSpeex(tone, 1, 8, &frameSize);
    ASSERT_TRUE(SoundEncoding::WriteVox(PathOf("line.vox"), packets, 1, kRate, frameSize, true));
    ScratchFolder::Write("prog/pack.qvarch", fsfix::ArchiveOf({{"tone.aud", ScratchFolder::Read(PathOf("tone.aud"))},
                                                               {"line.vox", ScratchFolder::Read(PathOf("line.vox"))}}));
    // The loose files decode first, for comparison, then go: only the archive holds the sounds.
    VoiceData looseVoice;
    ASSERT_TRUE(Load("line.vox", looseVoice));
    VoiceDecoder looseDecoder;
    looseDecoder.Open(&looseVoice);
    // Decode writes into memory supplied by the caller, which must hold the whole span: 0.3 s at
    // 16000 samples per second is 4800.
    std::vector<int16_t> expectedVoice(4800);
    looseDecoder.Decode(0.0f, 0.3f, expectedVoice.data());
    looseDecoder.Close();
    // With the loose copies gone, a load that bypassed the archive would fail instead of passing
    // unnoticed.
    std::filesystem::remove(PathOf("tone.aud"));
    std::filesystem::remove(PathOf("line.vox"));

    FileSysBase fileSystem;
    DirectoryWin32 program(fsfix::EnginePath(folder.Path() / "prog", true), true);
    fileSystem.AddDirectory(&program);
    fileSystem.SetHomeDirectory(&program);
    program.Refresh();

    AudioData audio;
    {
        // The stream lives only in this scope, so the checks that follow prove the sound does not
        // need it once loaded.
        MetaStream stream;
        ASSERT_TRUE(stream.Open("tone.aud", MetaStream::eMode_Read));
        PerformMetaOperation(&audio, MetaClassDescription_Typed<AudioData>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // PerformMetaOperation's result is not looked at; a failed read is noticed through the
        // stream's own state.
        ASSERT_FALSE(stream.HasFailed());
    }
    ASSERT_NE(audio.GetSoundBuffer(), nullptr);
    void *memory = nullptr;
    Windows::DWORD size = 0;
    // A request for 0 bytes at offset 0 is expected to yield the whole buffer, 4800 samples of 2
    // bytes each.
    ASSERT_EQ(audio.GetSoundBuffer()->Lock(0, 0, &memory, &size, nullptr, nullptr, 0), 0);
    const std::vector<int16_t> reference = ReferenceDecode(ogg);
    ASSERT_EQ(size, 4800u * 2);
    // Only the first 4800 samples are compared, because the reference decode may run longer than
    // the buffer.
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + 4800, static_cast<const int16_t *>(memory)));

    VoiceData voice;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("line.vox", MetaStream::eMode_Read));
        PerformMetaOperation(&voice, MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        ASSERT_FALSE(stream.HasFailed());
    }
    VoiceDecoder decoder;
    decoder.Open(&voice);
    // Prefilled with 7 so that samples the decoder leaves unwritten do not pass for silence.
    std::vector<int16_t> decoded(4800, 7);
    decoder.Decode(0.0f, 0.3f, decoded.data());
    EXPECT_EQ(decoded, expectedVoice);
    EXPECT_FALSE(ConsoleSaid("OpenFile"));
}

// A sound that jumps from silence to speech clicks: every voice line of the sample game starts
// softly. Within the first millisecond after a line begins to sound, no sample reaches -40 dBFS
// (the synthesiser starts some lines mid-waveform, which without a fade-in reach -25 dBFS there).
TEST_F(SoundFixture, TheSampleGamesVoiceLinesStartWithoutAStep) {
    std::filesystem::create_directories(folder.Path() / "prog");
    std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / "sample.qvarch",
                               folder.Path() / "prog" / "sample.qvarch");
    FileSysBase fileSystem;
    DirectoryWin32 program(fsfix::EnginePath(folder.Path() / "prog", true), true);
    fileSystem.AddDirectory(&program);
    fileSystem.SetHomeDirectory(&program);
    program.Refresh();

    // -40 dBFS is a factor of 10^-2, so the limit is 327.68 on the 16-bit scale.
    const double limit = 32768.0 * std::pow(10.0, -40.0 / 20.0);
    for (const char *name : {"1001.vox", "1002.vox", "1003.vox", "1004.vox", "1005.vox"}) {
        SCOPED_TRACE(name);
        VoiceData voice;
        {
            MetaStream stream;
            ASSERT_TRUE(stream.Open(name, MetaStream::eMode_Read));
            PerformMetaOperation(&voice, MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription(), nullptr,
                                 MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
            ASSERT_FALSE(stream.HasFailed());
        }
        ASSERT_GT(voice.mSampleRate, 0);
        // The line's own length and rate set the buffer size, with a fraction of a sample cut off,
        // so both are read from the file first.
        std::vector<int16_t> decoded(static_cast<size_t>(voice.mLength * static_cast<float>(voice.mSampleRate)));
        ASSERT_GT(decoded.size(), 100u);
        VoiceDecoder decoder;
        decoder.Open(&voice);
        decoder.Decode(0.0f, voice.mLength, decoded.data());
        decoder.Close();
        // The line begins to sound at its first non-zero sample; leading silence is skipped, or it
        // would fill the measured millisecond. A line of pure silence gives an onset equal to the
        // size and fails the next check.
        const auto onset = static_cast<size_t>(
            std::find_if(decoded.begin(), decoded.end(), [](int16_t s) { return s != 0; }) - decoded.begin());
        ASSERT_LT(onset, decoded.size());
        // One millisecond is 16 samples at 16000 Hz. The minimum keeps the window inside the
        // buffer when the sound starts near its end.
        const size_t end = std::min(decoded.size(), onset + static_cast<size_t>(voice.mSampleRate / 1000));
        int32_t peak = 0;
        // The value is widened before abs because -32768 has no positive counterpart in 16 bits.
        // The onset sample is not zero, so at rates of 1000 Hz and above the peak is at least 1
        // and the logarithm in the message is finite.
        for (size_t i = onset; i < end; ++i)
            peak = std::max(peak, std::abs(static_cast<int32_t>(decoded[i])));
        EXPECT_LT(peak, limit) << "the line starts at " << 20.0 * std::log10(peak / 32768.0) << " dBFS";
        // And it ends in silence, so stopping at its end cuts no waveform either.
        EXPECT_EQ(decoded.back(), 0);
    }
}

} // namespace
