// Range statistics of ten data sets of 1,000,000 samples each, recomputed as a range edge
// moves; beside it the one-off index build and the cost of a recording's new samples.

#include "LongRun.h"
#include "analysis/RangeStats.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

using namespace grendalux;

constexpr std::size_t kSamples = 1'000'000;
constexpr std::size_t kDataSets = 10;

// Data set d: the long run shifted by d seconds, so that no two answer alike.
void FillRun(TDataSet& ds, std::size_t d) {
  for (std::size_t i = 0; i < kSamples; ++i) {
    TSample s = bench::LongRunSample(i);
    s.Time += static_cast<std::uint32_t>(d * 1000);
    s.Volts += static_cast<float>(d) * 0.01f;
    if (!ds.AppendSample(s)) std::abort();
  }
}

struct TWorld {
  std::array<TDataSet, kDataSets> data;
  std::array<std::unique_ptr<TRangeIndex>, kDataSets> indices;
  double end = 0;

  TWorld() {
    for (std::size_t d = 0; d < kDataSets; ++d) {
      FillRun(data[d], d);
      indices[d] = std::make_unique<TRangeIndex>(data[d].Samples);
    }
    end = data[0].Samples.back().Time / 1000.0;
  }
};

TWorld& World() {
  static TWorld w;
  return w;
}

// One iteration: the right edge moves by 1/500 of the run (sweeping back and forth) and
// all ten rows are recomputed; the left edge stays at a tenth of the run.
void BM_StatsTenDataSetsPerEdgeMove(benchmark::State& state) {
  TWorld& w = World();
  const double a = w.end * 0.1;
  std::size_t step = 0;
  for (auto _ : state) {
    const double b = a + (w.end - a) * (1 + static_cast<double>(step++ % 500)) / 500.0;
    for (const auto& index : w.indices) {
      const TRangeStats r = index->Stats(a, b);
      benchmark::DoNotOptimize(r.Figures[chWatts].Mean);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDataSets));
}

// The same with a short range (a few hundred samples) dragged along the run.
void BM_StatsTenDataSetsShortRangeMove(benchmark::State& state) {
  TWorld& w = World();
  std::size_t step = 0;
  for (auto _ : state) {
    const double a = w.end * static_cast<double>(step++ % 997) / 997.0;
    for (const auto& index : w.indices) {
      const TRangeStats r = index->Stats(a, a + 60.0);
      benchmark::DoNotOptimize(r.Figures[chWatts].Mean);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDataSets));
}

// Building the index of one 1,000,000-sample data set, as opening a file does once.
void BM_BuildIndex(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    const TRangeIndex index(w.data[0].Samples);
    benchmark::DoNotOptimize(index.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

// One question without an index, as the command-line tool asks it: the whole data set.
void BM_OnePassWholeDataSet(benchmark::State& state) {
  TWorld& w = World();
  for (auto _ : state) {
    const TRangeStats r = RangeStats(w.data[0].Samples, kWholeDataSetFrom, kWholeDataSetTo);
    benchmark::DoNotOptimize(r.Figures[chWatts].Mean);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

// A recording: one new sample indexed, then its whole-recording row recomputed.
void BM_RecordingNewSample(benchmark::State& state) {
  TDataSet live;
  TRangeIndex index(live.Samples);
  std::size_t i = 0;
  for (auto _ : state) {
    if (!live.AppendSample(bench::LongRunSample(i++))) state.SkipWithError("out of memory");
    index.Update();
    const TRangeStats r = index.Stats();
    benchmark::DoNotOptimize(r.Figures[chWatts].Mean);
    if (i == kSamples) {
      state.PauseTiming();
      live.FreeSamples();
      index.Rebuild();
      i = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_StatsTenDataSetsPerEdgeMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatsTenDataSetsShortRangeMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePassWholeDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordingNewSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
