// Path finding across a 10,000-triangle walk-box grid (100 × 50 squares, each split on its
// diagonal), from one corner to the opposite one, against the two containment scans that every
// search makes to find its start and goal triangles. The counters give microseconds per path and
// the ratio of a whole search to those scans.
#include <benchmark/benchmark.h>

#include <chrono>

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

} // namespace
