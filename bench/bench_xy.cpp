// The XY view of ten data sets of 1,000,000 samples each: the redraw (points, and points
// joined by lines), the redraw after the axes moved (the pixels found anew), the same for one
// data set joined in time order, and a new channel choice (points gathered, fitted and
// drawn). The long recording's points jump across the plot from one sample to the next; a
// throttle sweep's lie within a few pixels of the one before, as real runs do.
//
//   build/bench/bench_xy [--benchmark_filter=...]

#include "LongRun.h"
#include "analysis/RangeStats.h"
#include "graph/PESGraphItems.h"
#include "graph/XYGraph.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace {

using namespace grendalux;

constexpr std::size_t kSamples = 1'000'000;
constexpr std::size_t kDataSets = 10;

// Sample i of data set d of slow throttle sweeps: the throttle rises and falls over
// kSweepSamples samples, RPM and watts follow it (watts with the cube of RPM, each data set a
// propeller of its own) with a pixel or so of noise.
constexpr std::size_t kSweepSamples = 4000;
TSample SweepSample(std::size_t i, std::size_t d, std::mt19937& random) {
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const float phase = static_cast<float>(i % kSweepSamples) / static_cast<float>(kSweepSamples);
  const float throttle = 1.0f - std::abs(2.0f * phase - 1.0f);
  TSample s{};
  s.Time = static_cast<std::uint32_t>(i * 229);
  s.RPM = 1500.0f + 8500.0f * throttle + 12.0f * noise(random);
  const float load = s.RPM / 10000.0f;
  s.Watts = (15.0f + 600.0f * load * load * load) * (1.0f + 0.05f * static_cast<float>(d)) +
            2.0f * noise(random);
  s.Volts = 12.6f - 0.5f * throttle + 0.01f * noise(random);
  s.Amps = s.Watts / s.Volts;
  s.Thrust = s.RPM * (0.08f + 0.004f * static_cast<float>(d));
  s.Temp1 = 25.0f + 10.0f * throttle;
  s.Temp2 = 31.0f;
  return s;
}

// Sample i of data set d of the long recording: each data set its own cloud, a propeller of
// its own.
TSample JumpSample(std::size_t i, std::size_t d) {
  TSample s = bench::LongRunSample(i);
  s.Watts *= 1.0f + 0.05f * static_cast<float>(d);
  s.Thrust = s.RPM * (0.08f + 0.004f * static_cast<float>(d));
  return s;
}

enum class TCloud { Jumps, Sweep };

struct TWorld {
  std::array<TDataSet, kDataSets> data;
  std::array<std::unique_ptr<TRangeIndex>, kDataSets> indices;
  std::vector<TXYSource> sources;

  explicit TWorld(TCloud cloud) {
    for (std::size_t d = 0; d < kDataSets; ++d) {
      std::mt19937 random(static_cast<unsigned>(d + 1));
      for (std::size_t i = 0; i < kSamples; ++i) {
        const TSample s = cloud == TCloud::Sweep ? SweepSample(i, d, random) : JumpSample(i, d);
        if (!data[d].AppendSample(s)) std::abort();
      }
      indices[d] = std::make_unique<TRangeIndex>(data[d].Samples);
      sources.push_back({indices[d].get(), QStringLiteral("Run %1").arg(d),
                         static_cast<std::uint32_t>(0x101010u * (d + 1))});
    }
  }
};

TWorld& World(TCloud cloud = TCloud::Jumps) {
  if (cloud == TCloud::Sweep) {
    static TWorld sweep(TCloud::Sweep);
    return sweep;
  }
  static TWorld jumps(TCloud::Jumps);
  return jumps;
}

std::unique_ptr<PESGraph> XYView(const TXYChoice& choice, std::size_t dataSets = kDataSets,
                                 TCloud cloud = TCloud::Jumps) {
  auto g = std::make_unique<PESGraph>();
  g->resize(1000, 600);
  LoadXYGraph(*g, std::span(World(cloud).sources).first(dataSets), choice);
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

// Points the latest redraw handed to the painter, over every data set.
double DrawnPoints(PESGraph& g) {
  double drawn = 0;
  for (int s = 0; s < g.Subsets(); ++s) {
    if (const auto* curve = dynamic_cast<const TPESCurve*>(g.plottable(s)))
      drawn += curve->LastDrawnPoints();
  }
  return drawn;
}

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

// The same over throttle sweeps, RPM against watts: each point within a few pixels of the
// one before. Arguments: joined (1) or points only (0).
void BM_XYSweepPanned(benchmark::State& state) {
  TXYChoice choice{TXYChannel::RPM, TXYChannel::Watts, state.range(0) != 0};
  auto g = XYView(choice, kDataSets, TCloud::Sweep);
  g->replot(QCustomPlot::rpQueuedRefresh);
  bool back = false;
  for (auto _ : state) {
    Nudge(*g, back);
    g->replot(QCustomPlot::rpQueuedRefresh);
  }
  state.counters["points"] = static_cast<double>(kDataSets * kSamples);
  state.counters["drawn"] = DrawnPoints(*g);
}
BENCHMARK(BM_XYSweepPanned)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
