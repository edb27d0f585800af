// Writing and reading about 10 MB of mixed members through meta streams, plain and enciphered,
// against writing and reading the same number of bytes with plain file calls.
#include <benchmark/benchmark.h>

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

namespace bench {

struct Record {
    float mWeight = 0.0f;
    int32_t mIndex = 0;
    d_bool mbVisible;
    String mName;
    Vector3 mPosition;
    DCArray<int> mValues;

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Record>([](MetaClassDescription &description) {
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

} // namespace bench

namespace {

constexpr int kRecords = 100000;

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("metastream_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        WriteNameTable();
        RegisterIntrinsicSerializers();
        records.resize(kRecords);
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
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The engine names of the types written, as the generated table of a program gives them.
    void WriteNameTable() const {
        const std::string path = (folder / "nametable.dat").string();
        FILE *file = std::fopen(path.c_str(), "w");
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
        std::fclose(file);
        NameTable::SetFileName(path.c_str());
        NameTable::Enable();
    }
    String Path(const char *name) const { return String((folder / name).string().c_str()); }

    std::filesystem::path folder;
    std::vector<bench::Record> records;
};

Fixture &Shared() {
    static Fixture fixture;
    return fixture;
}

MetaClassDescription *RecordClass() {
    return MetaClassDescription_Typed<bench::Record>::GetMetaClassDescription();
}

int64_t WriteRecords(const String &path, bool enciphered) {
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Write))
        return 0;
    stream.mbEncrypted = enciphered;
    for (bench::Record &record : Shared().records)
        PerformMetaOperation(&record, RecordClass(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
    stream.Close();
    return static_cast<int64_t>(std::filesystem::file_size(path.c_str()));
}

void MetaWrite(benchmark::State &state) {
    const bool enciphered = state.range(0) != 0;
    const String path = Shared().Path(enciphered ? "write_sebm.bin" : "write_nibm.bin");
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += WriteRecords(path, enciphered);
    state.SetBytesProcessed(bytes);
    state.SetLabel(enciphered ? "enciphered" : "plain");
}

void MetaRead(benchmark::State &state) {
    const bool enciphered = state.range(0) != 0;
    const String path = Shared().Path(enciphered ? "read_sebm.bin" : "read_nibm.bin");
    const int64_t size = WriteRecords(path, enciphered);
    std::vector<bench::Record> back(kRecords);
    for (auto _ : state) {
        MetaStream stream;
        stream.Open(path, MetaStream::eMode_Read);
        for (bench::Record &record : back) {
            record.mValues.mSize = 0;
            PerformMetaOperation(&record, RecordClass(), nullptr, MetaOp_Serialize,
                                 &Meta::MetaOperation_Serialize, &stream);
        }
        if (stream.HasFailed() || back.back().mIndex != kRecords - 1)
            state.SkipWithError("read back wrong");
    }
    state.SetBytesProcessed(size * state.iterations());
    state.SetLabel(enciphered ? "enciphered" : "plain");
}

// The same number of bytes with plain file calls.
int64_t FileSize() {
    static const int64_t size = WriteRecords(Shared().Path("size.bin"), true);
    return size;
}

void PlainFileWrite(benchmark::State &state) {
    const std::vector<char> data(static_cast<size_t>(FileSize()), 'x');
    const std::string path = Shared().Path("plain_write.bin").c_str();
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
    }
    state.SetBytesProcessed(FileSize() * state.iterations());
}

void PlainFileRead(benchmark::State &state) {
    const std::string path = Shared().Path("size.bin").c_str();
    std::vector<char> data(static_cast<size_t>(FileSize()));
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), file));
        std::fclose(file);
    }
    state.SetBytesProcessed(FileSize() * state.iterations());
}

} // namespace

BENCHMARK(PlainFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(MetaWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MetaRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
