// Writing and reading 100,000 records of mixed members (about 10 MB) through meta streams, plain and
// enciphered, against the same records through cereal's binary archive and the same number of bytes
// with plain file calls, all in the same iterations.
#include <benchmark/benchmark.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>

#include <chrono>
#include <fstream>

#include <cstdio>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <utility>
#include <unistd.h>
#include <vector>

#include "core/DCArray.h"
#include "core/Vector3.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "bench/Report.h"

namespace bench {

// The same members are described twice, to the meta system in InternalGetMetaClassDescription and
// to cereal in save and load. A member added to one has to be added to the other, or the two
// formats no longer carry the same content.
struct Record {
    float mWeight = 0.0f;
    int32_t mIndex = 0;
    d_bool mbVisible;
    String mName;
    Vector3 mPosition;
    DCArray<int> mValues;

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Record>([](MetaClassDescription &description) {
            // Each member has its own static storage, which stays alive after the lambda returns.
            static MetaHelpers::MemberStorage<float> weight;
            static MetaHelpers::MemberStorage<int> index;
            static MetaHelpers::MemberStorage<d_bool> visible;
            static MetaHelpers::MemberStorage<String> name;
            static MetaHelpers::MemberStorage<Vector3> position;
            static MetaHelpers::MemberStorage<DCArray<int>> values;
            MetaHelpers::AddMember(description, weight, "mWeight",
                                   MetaHelpers::MemberOffset<Record>(&Record::mWeight));
            MetaHelpers::AddMember(description, index, "mIndex",
                                   MetaHelpers::MemberOffset<Record>(&Record::mIndex));
            MetaHelpers::AddMember(description, visible, "mbVisible",
                                   MetaHelpers::MemberOffset<Record>(&Record::mbVisible));
            MetaHelpers::AddMember(description, name, "mName",
                                   MetaHelpers::MemberOffset<Record>(&Record::mName));
            MetaHelpers::AddMember(description, position, "mPosition",
                                   MetaHelpers::MemberOffset<Record>(&Record::mPosition));
            MetaHelpers::AddMember(description, values, "mValues",
                                   MetaHelpers::MemberOffset<Record>(&Record::mValues));
        });
    }
};

// What cereal writes of a record: every member in order, the text and the values as a count and
// their bytes.
template <class Archive> void save(Archive &archive, const Record &record) {
    // The binary archive stores no names or tags, so load has to take the members in exactly this
    // order. With cereal's usual 64-bit counts, record 5 takes 4 + 4 + 1 bytes, 8 + 22 for its
    // name, 12 for the position and 8 + 32 for eight values, 91 in all.
    archive(record.mWeight, record.mIndex, static_cast<bool>(record.mbVisible),
            static_cast<const StringBase &>(record.mName), record.mPosition.x, record.mPosition.y,
            record.mPosition.z, cereal::make_size_tag(static_cast<cereal::size_type>(record.mValues.mSize)));
    // The values go out as one block rather than element by element, which works because they are
    // plain ints.
    archive(cereal::binary_data(record.mValues.mpStorage, sizeof(int) * static_cast<size_t>(record.mValues.mSize)));
}

template <class Archive> void load(Archive &archive, Record &record) {
    // The flag and the count have no field cereal could fill directly, so they are read into
    // locals and carried over afterwards.
    bool visible = false;
    cereal::size_type count = 0;
    archive(record.mWeight, record.mIndex, visible, static_cast<StringBase &>(record.mName), record.mPosition.x,
            record.mPosition.y, record.mPosition.z, cereal::make_size_tag(count));
    record.mbVisible = d_bool(visible);
    // Records are reused between iterations. Without the reset, a record still holding 8 values
    // would grow to 16, and only the first 8 would be overwritten below.
    record.mValues.mSize = 0;
    for (cereal::size_type i = 0; i < count; ++i)
        record.mValues.Push_Back(0);
    // The storage pointer is taken only after the array has grown to count elements, so the block
    // lands in memory large enough for it and replaces the zeros.
    archive(cereal::binary_data(record.mValues.mpStorage, sizeof(int) * static_cast<size_t>(count)));
}

} // namespace bench

namespace {

constexpr int kRecords = 100000;

struct Fixture {
    Fixture() {
        // The process id keeps runs going on at the same time out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("metastream_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        WriteNameTable();
        RegisterIntrinsicSerializers();
        records.resize(kRecords);
        // Every value follows from the index, so each run writes the same data. Record 3 gets
        // weight 0.75, is visible, is named agent_3_walk_cycle.anm and holds 24 to 31.
        for (int i = 0; i < kRecords; ++i) {
            bench::Record &record = records[i];
            record.mWeight = static_cast<float>(i) * 0.25f;
            record.mIndex = i;
            record.mbVisible = d_bool(i % 3 == 0);
            record.mName = ("agent_" + std::to_string(i) + "_walk_cycle.anm").c_str();
            record.mPosition = Vector3(static_cast<float>(i), 1.0f, -2.0f);
            for (int v = 0; v < 8; ++v)
                record.mValues.Push_Back(i * 8 + v);
        }
    }
    ~Fixture() {
        // With an error code passed in, a failed removal is dropped instead of thrown, since an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The engine names of the types written, as the generated table of a program gives them.
    void WriteNameTable() const {
        const std::string path = (folder / "nametable.dat").string();
        FILE *file = std::fopen(path.c_str(), "w");
        // Type names from typeid differ between compilers, so the table is made at run time. It
        // holds two lines per type, the compiler's name and then the engine's, and covers Record
        // and the type of each of its members.
        const std::pair<const char *, const char *> names[] = {
            {typeid(bench::Record).name(), "struct Record"},
            {typeid(Vector3).name(), "class Vector3"},
            {typeid(DCArray<int>).name(), "class DCArray<int>"},
            {typeid(String).name(), "class String"},
            {typeid(float).name(), "float"},
            {typeid(int).name(), "int"},
            {typeid(d_bool).name(), "d_bool"}};
        for (const auto &[compiler, engine] : names)
            std::fprintf(file, "%s\n%s\n", compiler, engine);
        // Closing flushes the table to disk before its name is handed over.
        std::fclose(file);
        NameTable::SetFileName(path.c_str());
        NameTable::Enable();
    }
    String Path(const char *name) const { return String((folder / name).string().c_str()); }

    std::filesystem::path folder;
    std::vector<bench::Record> records;
};

// The fixture is built on the first call and destroyed at normal program exit, which removes the
// folder. Both benchmarks make that first call before their timed loop, so building the records is
// not measured.
Fixture &Shared() {
    static Fixture fixture;
    return fixture;
}

MetaClassDescription *RecordClass() {
    return MetaClassDescription_Typed<bench::Record>::GetMetaClassDescription();
}

// Returns the size of the finished file, or 0 if it could not be opened. The benchmarks size their
// plain file buffer by it.
int64_t WriteRecords(const String &path, bool enciphered) {
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Write))
        return 0;
    // Set after opening and before the first record, so that it holds for all of them.
    stream.mbEncrypted = enciphered;
    for (bench::Record &record : Shared().records)
        PerformMetaOperation(&record, RecordClass(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
    // The size is only asked for after the stream is closed, when the file is complete at its
    // path.
    stream.Close();
    return static_cast<int64_t>(std::filesystem::file_size(path.c_str()));
}

// The caller sizes back to the number of records in the file, and it must not be empty, since the
// last element is inspected. The operation is the same as for writing; the mode of the stream sets
// the direction.
bool ReadRecords(const String &path, std::vector<bench::Record> &back) {
    MetaStream stream;
    stream.Open(path, MetaStream::eMode_Read);
    for (bench::Record &record : back) {
        record.mValues.mSize = 0;
        PerformMetaOperation(&record, RecordClass(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
    }
    return !stream.HasFailed() && back.back().mIndex == kRecords - 1;
}

// The same records through cereal's binary archive, the way its users write them: a stream of the
// standard library, one archive call per member.
void WriteCereal(const std::string &path) {
    std::ofstream file(path, std::ios::binary);
    // The archive refers to the file, so it is declared second and destroyed first. The file is
    // flushed and closed on return, inside the time measured by the caller.
    cereal::BinaryOutputArchive archive(file);
    for (bench::Record &record : Shared().records)
        archive(record);
}

bool ReadCereal(const std::string &path, std::vector<bench::Record> &back) {
    std::ifstream file(path, std::ios::binary);
    cereal::BinaryInputArchive archive(file);
    for (bench::Record &record : back)
        archive(record);
    return back.back().mIndex == kRecords - 1;
}

void WritePlain(const std::string &path, const std::vector<char> &data) {
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
}

// Reads at most as many bytes as data already holds; the buffer is never resized here.
size_t ReadPlain(const std::string &path, std::vector<char> &data) {
    FILE *file = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    return got;
}

using Clock = bench::ThreadClock;

// Works as a lap timer: from moves up to now, so successive calls measure adjoining stretches.
// Readings at 0, 5 and 8 ms give 0.005 and then 0.003 seconds.
double Since(Clock::time_point &from) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - from).count();
    from = now;
    return seconds;
}

// Milliseconds per 100,000 records: the meta stream, cereal, and plain file calls for as many
// bytes as the meta stream's file holds.
void MetaWrite(benchmark::State &state) {
    const bool enciphered = state.range(0) != 0;
    const String path = Shared().Path(enciphered ? "write_sebm.bin" : "write_nibm.bin");
    const std::string cerealPath = Shared().Path("write_cereal.bin").c_str();
    const std::string plainPath = Shared().Path("write_plain.bin").c_str();
    // This untimed write only finds out how many bytes the plain file needs to match.
    const std::vector<char> data(static_cast<size_t>(WriteRecords(path, enciphered)), 'x');
    double meta = 0.0, cereal = 0.0, plain = 0.0;
    // All three ways run in every iteration, so each needs its own total.
    for (auto _ : state) {
        Clock::time_point at = Clock::now();
        WriteRecords(path, enciphered);
        meta += Since(at);
        WriteCereal(cerealPath);
        cereal += Since(at);
        WritePlain(plainPath, data);
        plain += Since(at);
    }
    // Dividing seconds by thousandths of the iteration count gives milliseconds per iteration: 1
    // second over 20 iterations is 1.0 / 0.02 = 50 ms.
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, enciphered ? "ms, enciphered" : "ms", meta / n,
                  {{"cereal", cereal / n}, {"plain file", plain / n}},
                  enciphered ? "each member through its operation, bytes one by one through the cipher, a copy on close"
                             : "each member through its operation, written to a temporary file copied on close");
}

void MetaRead(benchmark::State &state) {
    const bool enciphered = state.range(0) != 0;
    const String path = Shared().Path(enciphered ? "read_sebm.bin" : "read_nibm.bin");
    const std::string cerealPath = Shared().Path("read_cereal.bin").c_str();
    // Both input files are written once, before the loop. The buffer is as large as the meta
    // stream's file, so the plain read can take all of it.
    std::vector<char> data(static_cast<size_t>(WriteRecords(path, enciphered)));
    WriteCereal(cerealPath);
    std::vector<bench::Record> back(kRecords);
    double meta = 0.0, cereal = 0.0, plain = 0.0;
    for (auto _ : state) {
        Clock::time_point at = Clock::now();
        if (!ReadRecords(path, back))
            state.SkipWithError("meta stream read back wrong");
        meta += Since(at);
        if (!ReadCereal(cerealPath, back))
            state.SkipWithError("cereal read back wrong");
        cereal += Since(at);
        // Using the result keeps the compiler from treating the read as having no purpose.
        benchmark::DoNotOptimize(ReadPlain(path.c_str(), data));
        plain += Since(at);
    }
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, enciphered ? "ms, enciphered" : "ms", meta / n,
                  {{"cereal", cereal / n}, {"plain file", plain / n}},
                  enciphered ? "each member through its operation, bytes one by one through the cipher"
                             : "each member through its operation");
}

} // namespace

// Argument 0 runs the plain stream and 1 the enciphered one.
BENCHMARK(MetaWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MetaRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
