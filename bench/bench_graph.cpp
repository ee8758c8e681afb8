// Redraw cost of a channel graph as data grow, with and without the pixel-column reduction.
//
//   build/bin/bench_graph [--benchmark_filter=...]
// Arguments of BM_Replot: data sets, points per data set, reduction on (1) or off (0).

#include "NoisyGraph.h"
#include "graph/PESGraph.h"
#include "plot/CurveData.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

namespace {

using grendalux::PESGraph;

std::unique_ptr<PESGraph> MakeGraph(int dataSets, int points) {
  auto g = grendalux::bench::NoisyGraph(dataSets, points, 0.05f);
  g->Reinitialize();
  return g;
}

void BM_Replot(benchmark::State& state) {
  const int dataSets = static_cast<int>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  auto g = MakeGraph(dataSets, points);
  g->SetReduceCurves(state.range(2) != 0);
  g->replot(QCustomPlot::rpQueuedRefresh);  // first draw builds the min/max pyramids
  for (auto _ : state) g->replot(QCustomPlot::rpQueuedRefresh);
  state.counters["points"] = static_cast<double>(dataSets) * points;
}

void ReplotArgs(benchmark::internal::Benchmark* b) {
  for (int reduce : {1, 0}) {
    for (int dataSets : {1, 10, 100}) {
      for (int points : {100000, 1000000}) {
        // Drawing 100 million points one by one takes minutes; the trend is clear without it.
        if (!reduce && dataSets == 100 && points == 1000000) continue;
        b->Args({dataSets, points, reduce});
      }
    }
  }
}
BENCHMARK(BM_Replot)->Apply(ReplotArgs)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// One display frame of a live recording: a new point on the last of dataSets long curves,
// drawn onto the picture of the shown graph (the ranges stay put, so the axes are not drawn).
// Processor time per frame; the wait for the next frame is not counted.
void BM_LiveFrame(benchmark::State& state) {
  const int dataSets = static_cast<int>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  auto g = MakeGraph(dataSets, points);
  g->show();
  g->replot(QCustomPlot::rpImmediateRefresh);
  const int last = dataSets - 1;
  int p = points;
  for (auto _ : state) {
    state.PauseTiming();
    // A point is drawn at once only a frame after the one before.
    std::this_thread::sleep_for(std::chrono::milliseconds(18));
    QCoreApplication::processEvents();
    state.ResumeTiming();
    g->SetPoints(p + 1);
    g->SetXData(last, p, static_cast<float>(p) * 0.229f);
    g->SetYData(last, p, 10 + static_cast<float>(p % 7) * 0.3f);
    g->PartialResetImage(p - 1, 2);
    ++p;
  }
}
BENCHMARK(BM_LiveFrame)
    ->Args({1, 100000})
    ->Args({10, 1000000})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

// Appending one sample to a long curve, including keeping its min/max pyramid current.
void BM_AppendPoint(benchmark::State& state) {
  grendalux::TCurveData c;
  int i = 0;
  float mn = 0, mx = 0;
  for (auto _ : state) {
    c.Set(i, i * 0.229f, static_cast<float>(i % 97));
    ++i;
    if ((i & 1023) == 0) benchmark::DoNotOptimize(c.RangeMinMax(0, i, mn, mx));
  }
  state.counters["points"] = i;
}
BENCHMARK(BM_AppendPoint);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
