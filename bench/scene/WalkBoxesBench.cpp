// Path finding across a 10,000-triangle walk-box grid (100 × 50 squares, each split on its
// diagonal), from one corner to the opposite one, against the two containment scans that every
// search makes to find its start and goal triangles. The counters give microseconds per path and
// the ratio of a whole search to those scans.
//
// Loading a floor of 6,000 triangles (3,000 quads of an uneven grid, as a walk-box editor stores
// them) from its ".wbox" file: the engine's load, which turns the quads into triangles and derives
// neighbours and corner offsets, against the same file's members read alone. And the load of a
// larger floor far from the origin against the same floor at the origin.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "bench/Report.h"

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 50;

// Filled in one pass and derived once: adding triangle by triangle would derive every time.
WalkBoxes &Grid() {
    static WalkBoxes *boxes = [] {
        auto *grid = new WalkBoxes;
        auto vertex = [](int column, int row) { return row * (kColumns + 1) + column; };
        for (int row = 0; row <= kRows; ++row)
            for (int column = 0; column <= kColumns; ++column) {
                WalkBoxes::Vert &vert = grid->mVerts.Push_Back();
                vert.mPos = Vector3(static_cast<float>(column), static_cast<float>(row), 0.0f);
            }
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const int a = vertex(column, row), b = vertex(column + 1, row);
                const int c = vertex(column, row + 1), d = vertex(column + 1, row + 1);
                WalkBoxes::Tri &lower = grid->mTris.Push_Back();
                lower.mVerts = SArray<int, 3>{{a, b, c}};
                WalkBoxes::Tri &upper = grid->mTris.Push_Back();
                upper.mVerts = SArray<int, 3>{{d, c, b}};
            }
        grid->UpdateDerivedData();
        return grid;
    }();
    return *boxes;
}

const Vector3 kStart(0.3f, 0.2f, 0.0f);
const Vector3 kGoal(kColumns - 0.3f, kRows - 0.2f, 0.0f);

void BM_FindPath(benchmark::State &state) {
    WalkBoxes &boxes = Grid();
    WalkPath path;
    double searchSeconds = 0.0, scanSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = bench::ThreadClock::now();
        boxes.FindPath(kStart, kGoal, 0.0f, &path, true);
        const auto t1 = bench::ThreadClock::now();
        benchmark::DoNotOptimize(boxes.FindTriContaining(kStart) + boxes.FindTriContaining(kGoal));
        const auto t2 = bench::ThreadClock::now();
        searchSeconds += std::chrono::duration<double>(t1 - t0).count();
        scanSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    bench::Info(state, "segments", "count", static_cast<double>(path.mPath.mCount));
    bench::Report(state, "us per path", searchSeconds / iterations * 1e6,
                  {{"start and goal scans", scanSeconds / iterations * 1e6}}, "linear scans, no spatial index");
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

constexpr int kFloorColumns = 75;
constexpr int kFloorRows = 40;

// The folder of the floors' files, made once per process and removed at exit.
const std::filesystem::path &FloorFolder() {
    // Never destroyed: the removal at exit reads it after the statics made later are gone.
    static const std::filesystem::path *folder = new std::filesystem::path([] {
        NameTable::SetFileName(BENCH_NAME_TABLE);
        NameTable::Enable();
        RegisterIntrinsicSerializers();
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("walkboxbench_" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FloorFolder(), ignored);
        });
        return made;
    }());
    return *folder;
}

// Writes a floor of columns x rows quads, its squares of the given side starting at the corner:
// every vertex of the grid moved off its place by up to a third of a square, so that hardly two
// edges share a direction. Answers the file's path.
std::string WriteFloor(const char *name, int columns, int rows, const Vector3 &corner, float side) {
    WalkBoxes floor;
    floor.mName = name;
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column) {
            const float dx = 0.3f * std::sin(static_cast<float>(column * 7 + row * 13));
            const float dy = 0.3f * std::cos(static_cast<float>(column * 11 + row * 5));
            const Vector3 at(static_cast<float>(column) + dx, static_cast<float>(row) + dy, 0.0f);
            floor.AddVert(corner + at * side, true);
        }
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int v = row * (columns + 1) + column;
            floor.mQuads.Push_Back().mVerts = SArray<int, 4>{{v, v + 1, v + columns + 1, v + columns + 2}};
        }
    const std::string file = (FloorFolder() / name).string();
    MetaStream stream;
    if (stream.Open(String(file.c_str()), MetaStream::eMode_Write)) {
        PerformMetaOperation(&floor, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        stream.Close();
    }
    return file;
}

const std::string &FloorFile() {
    static const std::string *path =
        new std::string(WriteFloor("floor.wbox", kFloorColumns, kFloorRows, Vector3(0, 0, 0), 1.0f));
    return *path;
}

// Reads the file into the walk boxes: through their own serialize operation (the engine's load), or
// with the default member serializer alone; answers the triangles read.
int32_t ReadFloor(const std::string &file, bool engine) {
    WalkBoxes boxes;
    MetaStream stream;
    if (!stream.Open(String(file.c_str()), MetaStream::eMode_Read))
        return 0;
    MetaClassDescription *description = MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription();
    if (engine)
        PerformMetaOperation(&boxes, description, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    else
        Meta::MetaOperation_Serialize(&boxes, description, nullptr, &stream);
    benchmark::DoNotOptimize(boxes.mTris.mpStorage);
    return stream.HasFailed() ? 0 : boxes.mTris.mSize + 2 * boxes.mQuads.mSize;
}

void BM_LoadFloor(benchmark::State &state) {
    const std::string &file = FloorFile();
    double loadSeconds = 0.0, readSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = bench::ThreadClock::now();
        const int32_t loaded = ReadFloor(file, true);
        const auto t1 = bench::ThreadClock::now();
        const int32_t read = ReadFloor(file, false);
        const auto t2 = bench::ThreadClock::now();
        if (loaded != 2 * kFloorColumns * kFloorRows || read != loaded) {
            state.SkipWithError("the floor did not load");
            return;
        }
        loadSeconds += std::chrono::duration<double>(t1 - t0).count();
        readSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    bench::Report(state, "ms per 6,000-triangle floor", loadSeconds / iterations * 1e3,
                  {{"its members read alone", readSeconds / iterations * 1e3}});
}
BENCHMARK(BM_LoadFloor)->Unit(benchmark::kMillisecond);

// Loading a floor of 6,400 quads of eight units (12,800 triangles) whose corner lies ten million
// units from the origin on two axes, where single precision steps by one unit, against the same
// floor at the origin: the finding of vertices by position must cost the same wherever the floor is.
// Far away the corners fall on whole units, which leaves fewer distinct edge directions to pool: the
// ratio may sit a little below one.
constexpr int kFarFloorSide = 80;

void BM_LoadFarFloor(benchmark::State &state) {
    static const std::string farFile =
        WriteFloor("far.wbox", kFarFloorSide, kFarFloorSide, Vector3(1e7f, -1e7f, 0.0f), 8.0f);
    static const std::string nearFile =
        WriteFloor("near.wbox", kFarFloorSide, kFarFloorSide, Vector3(0, 0, 0), 8.0f);
    double farSeconds = 0.0, nearSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = bench::ThreadClock::now();
        const int32_t farTris = ReadFloor(farFile, true);
        const auto t1 = bench::ThreadClock::now();
        const int32_t nearTris = ReadFloor(nearFile, true);
        const auto t2 = bench::ThreadClock::now();
        if (farTris != 2 * kFarFloorSide * kFarFloorSide || nearTris != farTris) {
            state.SkipWithError("a floor did not load");
            return;
        }
        farSeconds += std::chrono::duration<double>(t1 - t0).count();
        nearSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    bench::Report(state, "ms per 12,800-triangle floor 10^7 away", farSeconds / iterations * 1e3,
                  {{"the same floor at the origin", nearSeconds / iterations * 1e3}});
}
BENCHMARK(BM_LoadFarFloor)->Unit(benchmark::kMillisecond);

} // namespace
