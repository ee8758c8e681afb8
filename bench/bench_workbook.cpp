// Excel workbooks: 1,000,000 samples written as one (target: under 3 s).
//   BM_WorkbookOfSamples/N/pro   N samples of one data set, with (1) or without (0) the Pro
//                                meter's four channels, its Statistics sheet (and Steps);
//                                the time is the whole write, to the closed file
#include "publish/Workbook.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace grendalux {
namespace {

void Fill(TDataSet& ds, std::size_t count, bool pro) {
  ds.SetName(QStringLiteral("Long run"));
  ds.SetDescription(QStringLiteral("A million samples"));
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) * 0.229;
    TSample s{};
    s.Volts = static_cast<float>(12.6 - 2.5 * static_cast<double>(i) / static_cast<double>(count));
    s.Amps = static_cast<float>(8.0 + 0.37 * std::sin(t));
    s.Watts = s.Volts * s.Amps;
    s.AmpHours = static_cast<float>(8.0 * t / 3600);
    s.WattHours = static_cast<float>(90.0 * t / 3600);
    if (pro) {
      s.RPM = static_cast<float>(5400 + 40 * std::sin(t / 3));
      s.Temp1 = static_cast<float>(25 + t / 1e4);
      s.Temp2 = 24.5f;
      s.Thrust = static_cast<float>(503.7 + std::cos(t));
    }
    s.Time = static_cast<std::uint32_t>(229 * i);
    (void)ds.AppendSample(s);
  }
  ds.Rec.PointCount = static_cast<std::int32_t>(count);
}

void BM_WorkbookOfSamples(benchmark::State& state) {
  TDataSet ds;
  Fill(ds, static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("run.xlsx"));
  for (auto _ : state) {
    const QString failure = publish::WriteWorkbook(out, {&ds});
    if (!failure.isEmpty()) state.SkipWithError(failure.toStdString().c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorkbookOfSamples)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace grendalux

BENCHMARK_MAIN();
