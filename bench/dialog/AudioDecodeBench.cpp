// Decoding 60 s of 44.1 kHz stereo Ogg Vorbis: the engine's load of an ".aud" file (header through
// a meta stream, the Ogg stream through the double-buffered reader, decoded whole into a sound
// buffer on OpenAL Soft's null device) against plain vorbisfile decoding the same file into memory.
// The file is made once per process in a temporary folder. The program reads its own name table,
// as the game does: the meta stream knows the header's classes by their engine names. A load that
// gives no sound buffer skips the row with the console's last warning or error.
#include <benchmark/benchmark.h>

#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "Shared/Elements/ByteOrder.h"
#include "core/ConsoleBase.h"
#include "dialog/AudioData.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "bench/Report.h"
#include "tools/sound/SoundEncoding.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr float kSeconds = 60.0f;

// A minute of music-like sound: a chord whose notes change every half second.
std::vector<int16_t> Music() {
    std::vector<int16_t> samples;
    const float notes[] = {261.63f, 293.66f, 329.63f, 349.23f, 392.00f, 440.00f, 493.88f, 523.25f};
    for (int i = 0; i < static_cast<int>(kSeconds * 2); ++i) {
        const std::vector<int16_t> note = SoundEncoding::Tone(kRate, 2, 0.5f, notes[i % 8], 8000.0f);
        samples.insert(samples.end(), note.begin(), note.end());
    }
    return samples;
}

// Keeps what the engine writes to its console, for the reason of a load that gave nothing.
class BenchConsole : public ConsoleBase {
public:
    BenchConsole() { gpConsole = this; }
    ~BenchConsole() override { gpConsole = nullptr; }

    std::string LastProblem() const {
        std::string problem = "no warning or error on the console";
        for (const TextBuffer::Line *line = mTextBuffer.FirstLine(); line; line = mTextBuffer.NextLine(line))
            if ((line->mFlags & TextBuffer::Line::kSeverityMask) >= kWarning)
                problem = line->Text();
        return problem;
    }
};

const std::string &File() {
    // Never destroyed: the removal at exit reads it after the statics made later are gone.
    static const std::string *path = new std::string([] {
        NameTable::SetFileName(BENCH_NAME_TABLE);
        NameTable::Enable();
        RegisterIntrinsicSerializers();
        const std::string folder = (std::filesystem::temp_directory_path() / ("audiobench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/minute.aud";
        SoundEncoding::WriteAud(file, SoundEncoding::EncodeOgg(Music(), 2, kRate, 0.4f), 2, kRate, kSeconds);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(File()).parent_path(), ignored);
        });
        return file;
    }());
    return *path;
}

bool EngineLoad(const std::string &file) {
    AudioData data;
    MetaStream stream;
    stream.Open(String(file.c_str()), MetaStream::eMode_Read);
    PerformMetaOperation(&data, MetaClassDescription_Typed<AudioData>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    benchmark::DoNotOptimize(data.GetSoundBuffer());
    return data.GetSoundBuffer() != nullptr;
}

bool PlainVorbisfile(const std::string &file, std::vector<char> &pcm) {
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0)
        return false;
    size_t total = 0;
    int section = 0;
    long got;
    while (total < pcm.size() &&
           (got = ov_read(&vf, pcm.data() + total, static_cast<int>(pcm.size() - total),
                          ByteOrder::kHostIsBigEndian ? 1 : 0, 2, 1, &section)) > 0)
        total += static_cast<size_t>(got);
    ov_clear(&vf);
    benchmark::DoNotOptimize(pcm.data());
    return true;
}

// Milliseconds per minute of sound: the engine's load into a sound buffer, then plain vorbisfile
// decoding into memory, in the same iterations.
void DecodeMinute(benchmark::State &state) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    BenchConsole console;
    const std::string &file = File();
    IDirectSound8 *device = nullptr;
    DirectSoundCreate8(nullptr, &device, nullptr);
    std::vector<char> pcm(static_cast<size_t>(kRate * 4 * kSeconds));
    using Clock = bench::ThreadClock;
    double engine = 0.0, plain = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if (!EngineLoad(file)) {
            const std::string reason = "nothing was decoded: " + console.LastProblem();
            state.SkipWithError(reason.c_str());
            break;
        }
        const Clock::time_point t1 = Clock::now();
        if (!PlainVorbisfile(file, pcm))
            state.SkipWithError("ov_fopen failed");
        const Clock::time_point t2 = Clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    if (device)
        device->Release();
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms per minute of sound", engine / n, {{"plain vorbisfile", plain / n}},
                  "the Ogg stream read in 2,048-byte blocks");
}
BENCHMARK(DecodeMinute)->Unit(benchmark::kMillisecond);

} // namespace
