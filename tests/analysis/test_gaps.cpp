// Gaps and times that go back: every analysis leaves out what the curves do not join, and the
// range statistics and the battery summary give the same figures for the same samples.

#include "analysis/BatterySummary.h"
#include "analysis/RangeStats.h"
#include "support/GapRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace grendalux {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectFigure(double got, double want, const char* what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << " " << got;
  } else {
    EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::abs(want))) << what;
  }
}

TEST(Gaps, RangeStatisticsLeaveOutTheGap) {
  TDataSet ds;
  ASSERT_TRUE(testing::FillGapRun(ds));
  struct TCase {
    double a, b;
    std::size_t samples;
    double chargeAs;  // amp-seconds counted
    double meanAmps;
    double minAmps, maxAmps;
  };
  const TCase cases[] = {
      // The whole run: 10 s at 10 A and 5 s at 20 A, the meter's counters in two stretches.
      {kWholeDataSetFrom, kWholeDataSetTo, 77, 200, 200.0 / 15, 10, 20},
      // Across the gap: 5 s at 10 A before it, 3.1 s at 20 A after it.
      {5, 30, 42, 50 + 62, 112 / 8.1, 10, 20},
      // Wholly inside the gap: nothing was read.
      {12, 20, 0, kNaN, kNaN, kNaN, kNaN},
      // From inside the gap: only the 1.1 s after it.
      {12, 28, 6, 22, 20, 20, 20},
  };
  const TRangeIndex index(ds.Samples);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " .. " + std::to_string(c.b));
    for (const TRangeStats& r : {index.Stats(c.a, c.b), RangeStats(ds.Samples, c.a, c.b)}) {
      ASSERT_TRUE(r.Overlap);
      EXPECT_EQ(r.Samples, c.samples);
      ExpectFigure(r.ChargeAh, c.chargeAs / 3600, "charge");
      ExpectFigure(r.EnergyWh, 12 * c.chargeAs / 3600, "energy");
      ExpectFigure(r[chCurrent].Mean, c.meanAmps, "mean amps");
      ExpectFigure(r[chCurrent].Min, c.minAmps, "min amps");
      ExpectFigure(r[chCurrent].Max, c.maxAmps, "max amps");
      // The counters rose as the current's integral within each stretch.
      ExpectFigure(r.MeterAh, c.chargeAs / 3600, "meter Ah");
      ExpectFigure(r.MeterWh, 12 * c.chargeAs / 3600, "meter Wh");
    }
  }
}

TEST(Gaps, BatterySummaryLeavesOutTheGap) {
  TDataSet ds;
  ASSERT_TRUE(testing::FillGapRun(ds));
  const analysis::TBatterySummary b = analysis::SummarizeBattery(ds.Samples);
  EXPECT_DOUBLE_EQ(b.DurationS, 31.9);
  EXPECT_NEAR(b.CapacityAh, testing::kGapRunChargeAh, 1e-9);
  EXPECT_NEAR(b.CapacityWh, testing::kGapRunEnergyWh, 1e-9);
  EXPECT_NEAR(b.MeanAmps, testing::kGapRunMeanAmps, 1e-9);
  EXPECT_NEAR(b.MeanVolts, 12, 1e-9);
  // The current's rise after the gap is no load step.
  EXPECT_EQ(b.ResistanceSteps, 0);
}

// Files with no time span or with times that go back: the statistics of the whole run and the
// battery summary agree, and nothing is integrated over a negative interval.
TEST(Gaps, StatisticsAndBatteryAgreeOnOddTimes) {
  struct TCase {
    const char* what;
    std::vector<std::uint32_t> times;
    double chargeAs;  // amp-seconds counted
  };
  // The current of sample k is k + 1 amps, so that every interval weighs differently.
  const TCase cases[] = {
      {"one sample", {500}, 0},
      {"all at one time", {500, 500, 500}, 0},
      // 0..0.6 s joined, then two samples back in time, then on from 0.6 s to 0.7 and 0.9 s.
      {"time goes back",
       {0, 200, 400, 600, 300, 500, 700, 900},
       0.2 * (1.5 + 2.5 + 3.5) + 0.1 * (6 + 7) / 2 + 0.2 * (7 + 8) / 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDataSet ds;
    for (std::size_t k = 0; k < c.times.size(); ++k) {
      TSample s{};
      s.Time = c.times[k];
      s.Volts = 12 - 0.1f * static_cast<float>(k);
      s.Amps = static_cast<float>(k + 1);
      s.Watts = s.Volts * s.Amps;
      ASSERT_TRUE(ds.AppendSample(s));
    }
    const analysis::TBatterySummary b = analysis::SummarizeBattery(ds.Samples);
    const TRangeIndex index(ds.Samples);
    for (const TRangeStats& r :
         {index.Stats(), RangeStats(ds.Samples, kWholeDataSetFrom, kWholeDataSetTo)}) {
      ASSERT_TRUE(r.Overlap);
      EXPECT_DOUBLE_EQ(r.Duration(), b.DurationS);
      EXPECT_GE(r.Duration(), 0);
      ExpectFigure(r.ChargeAh, c.chargeAs / 3600, "charge");
      ExpectFigure(b.CapacityAh, c.chargeAs / 3600, "capacity");
      ExpectFigure(r.EnergyWh, b.CapacityWh, "energy");
      ExpectFigure(r[chVoltage].Mean, b.MeanVolts, "mean volts");
      ExpectFigure(r[chCurrent].Mean, b.MeanAmps, "mean amps");
      ExpectFigure(r[chWatts].Mean, b.MeanWatts, "mean watts");
    }
  }
}

}  // namespace
}  // namespace grendalux
