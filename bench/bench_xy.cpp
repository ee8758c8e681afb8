// The XY view of ten data sets of 1,000,000 samples each: the redraw (points, and points
// joined by lines), the redraw after the axes moved (the pixels found anew), the same for one
// data set joined in time order, and a new channel choice (points gathered, fitted and
// drawn).
//
//   build/bench/bench_xy [--benchmark_filter=...]

#include "LongRun.h"
#include "analysis/RangeStats.h"
#include "graph/XYGraph.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace grendalux;

constexpr std::size_t kSamples = 1'000'000;
constexpr std::size_t kDataSets = 10;

struct TWorld {
  std::array<TDataSet, kDataSets> data;
  std::array<std::unique_ptr<TRangeIndex>, kDataSets> indices;
  std::vector<TXYSource> sources;

  TWorld() {
    for (std::size_t d = 0; d < kDataSets; ++d) {
      for (std::size_t i = 0; i < kSamples; ++i) {
        TSample s = bench::LongRunSample(i);
        // Each data set its own cloud: a propeller of its own.
        s.Watts *= 1.0f + 0.05f * static_cast<float>(d);
        s.Thrust = s.RPM * (0.08f + 0.004f * static_cast<float>(d));
        if (!data[d].AppendSample(s)) std::abort();
      }
      indices[d] = std::make_unique<TRangeIndex>(data[d].Samples);
      sources.push_back({indices[d].get(), QStringLiteral("Run %1").arg(d),
                         static_cast<std::uint32_t>(0x101010u * (d + 1))});
    }
  }
};

TWorld& World() {
  static TWorld w;
  return w;
}

std::unique_ptr<PESGraph> XYView(const TXYChoice& choice, std::size_t dataSets = kDataSets) {
  auto g = std::make_unique<PESGraph>();
  g->resize(1000, 600);
  LoadXYGraph(*g, std::span(World().sources).first(dataSets), choice);
  FitXYGraph(*g);
  g->Reinitialize();
  return g;
}

// Arguments: joined (1) or points only (0).
void BM_XYRedraw(benchmark::State& state) {
  TXYChoice choice{TXYChannel::RPM, TXYChannel::Watts, state.range(0) != 0};
  auto g = XYView(choice);
  g->replot(QCustomPlot::rpQueuedRefresh);
  for (auto _ : state) g->replot(QCustomPlot::rpQueuedRefresh);
  state.counters["points"] = static_cast<double>(kDataSets * kSamples);
}
BENCHMARK(BM_XYRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Moves the X axis by a pixel's worth one way or back, as a pan does.
void Nudge(PESGraph& g, bool& back) {
  const QCPRange r = g.xAxis->range();
  const double step = (back ? -1 : 1) * r.size() / 1000;
  g.xAxis->setRange(r.lower + step, r.upper + step);
  back = !back;
}

// The axes moved before every redraw: every point mapped to its pixel again. Arguments:
// joined (1) or points only (0).
void BM_XYPanned(benchmark::State& state) {
  TXYChoice choice{TXYChannel::RPM, TXYChannel::Watts, state.range(0) != 0};
  auto g = XYView(choice);
  g->replot(QCustomPlot::rpQueuedRefresh);
  bool back = false;
  for (auto _ : state) {
    Nudge(*g, back);
    g->replot(QCustomPlot::rpQueuedRefresh);
  }
  state.counters["points"] = static_cast<double>(kDataSets * kSamples);
}
BENCHMARK(BM_XYPanned)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One data set of 1,000,000 points joined in time order, RPM against watts (the line
// crosses the plot at nearly every sample). Arguments: the axes moved before each redraw (1)
// or not (0).
void BM_XYJoinedOne(benchmark::State& state) {
  auto g = XYView({TXYChannel::RPM, TXYChannel::Watts, true}, 1);
  g->replot(QCustomPlot::rpQueuedRefresh);
  bool back = false;
  for (auto _ : state) {
    if (state.range(0) != 0) Nudge(*g, back);
    g->replot(QCustomPlot::rpQueuedRefresh);
  }
  state.counters["points"] = static_cast<double>(kSamples);
}
BENCHMARK(BM_XYJoinedOne)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A new choice: every data set's points gathered, the axes fitted, the view drawn.
void BM_XYNewChoice(benchmark::State& state) {
  auto g = XYView({TXYChannel::RPM, TXYChannel::Thrust, false});
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    LoadXYGraph(*g, World().sources,
                {TXYChannel::RPM, flip ? TXYChannel::Watts : TXYChannel::Thrust, false});
    FitXYGraph(*g);
    g->Reinitialize();
    g->replot(QCustomPlot::rpQueuedRefresh);
  }
}
BENCHMARK(BM_XYNewChoice)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
