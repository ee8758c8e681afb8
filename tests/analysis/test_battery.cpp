#include "analysis/BatterySummary.h"
#include "analysis/SimulatedRun.h"
#include "sim/SimMeterII.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace grendalux::analysis {
namespace {

struct TPoint {
  double T;  // s
  double Volts;
  double Amps;
};

void Fill(TDataSet& ds, const std::vector<TPoint>& points) {
  for (const TPoint& p : points) {
    TSample s{};
    s.Time = static_cast<std::uint32_t>(std::lround(p.T * 1000));
    s.Volts = static_cast<float>(p.Volts);
    s.Amps = static_cast<float>(p.Amps);
    s.Watts = static_cast<float>(p.Volts * p.Amps);
    ASSERT_TRUE(ds.AppendSample(s));
  }
}

TEST(BatterySummary, CapacityAndMeansAreTimeIntegrals) {
  // 10 A for 360 s while the voltage falls evenly from 12 V to 11 V: 1 Ah, 11.5 Wh.
  TDataSet even;
  std::vector<TPoint> points;
  for (int k = 0; k <= 360; ++k) points.push_back({double(k), 12.0 - k / 360.0, 10.0});
  Fill(even, points);
  const TBatterySummary a = SummarizeBattery(even.Samples);
  EXPECT_DOUBLE_EQ(a.DurationS, 360.0);
  EXPECT_NEAR(a.CapacityAh, 1.0, 1e-6);
  EXPECT_NEAR(a.CapacityWh, 11.5, 1e-4);
  EXPECT_NEAR(a.MeanVolts, 11.5, 1e-5);
  EXPECT_NEAR(a.MeanAmps, 10.0, 1e-6);
  EXPECT_NEAR(a.MeanWatts, 115.0, 1e-4);

  // Uneven spacing weighs each reading by its time: 0 A, then 10 A over 9 s.
  TDataSet uneven;
  Fill(uneven, {{0, 12, 0}, {1, 12, 10}, {10, 12, 10}});
  const TBatterySummary b = SummarizeBattery(uneven.Samples);
  EXPECT_NEAR(b.CapacityAh, 95.0 / 3600, 1e-9);
  EXPECT_NEAR(b.MeanAmps, 9.5, 1e-9);
  EXPECT_NEAR(b.MeanWatts, 114.0, 1e-6);

  // A part of the run: from the second sample on.
  const TBatterySummary c = SummarizeBattery(uneven.Samples, 1);
  EXPECT_DOUBLE_EQ(c.DurationS, 9.0);
  EXPECT_NEAR(c.CapacityAh, 90.0 / 3600, 1e-9);

  // Nothing to summarise, or a single reading.
  TDataSet empty;
  EXPECT_EQ(SummarizeBattery(empty.Samples).DurationS, 0.0);
  EXPECT_FALSE(SummarizeBattery(empty.Samples).ResistanceMilliohm.has_value());
  const TBatterySummary one = SummarizeBattery(uneven.Samples, 2, 1);
  EXPECT_EQ(one.CapacityAh, 0.0);
  EXPECT_NEAR(one.MeanAmps, 10.0, 1e-9);
}

// A pack of open-circuit voltage 12 V and internal resistance r under the currents given,
// one sample a second.
std::vector<TPoint> UnderLoad(const std::vector<double>& amps, const std::vector<double>& ohms) {
  std::vector<TPoint> out;
  for (std::size_t k = 0; k < amps.size(); ++k) {
    const double r = ohms[std::min(k, ohms.size() - 1)];
    out.push_back({double(k), 12.0 - amps[k] * r, amps[k]});
  }
  return out;
}

TEST(BatterySummary, InternalResistanceIsTheMedianOverTheLoadSteps) {
  struct TCase {
    const char* Name;
    std::vector<double> Amps;
    std::vector<double> Ohms;  // the pack's resistance from each sample on (the last holds)
    int Steps;
    double Milliohm;  // when Steps > 0
  } cases[] = {
      {"one step up and one down", {10, 10, 20, 20, 20, 10, 10}, {0.050}, 2, 50.0},
      // The median, not the mean: 40, 50 and 90 milliohm at three steps.
      {"three steps, median",
       {10, 20, 20, 10, 10, 20, 20},
       {0.040, 0.040, 0.050, 0.050, 0.090, 0.090, 0.090},
       3,
       50.0},
      // Four steps: the mean of the middle two (40, 50, 60, 70 -> 55).
      {"four steps, even count",
       {10, 20, 20, 10, 10, 20, 20, 10},
       {0.040, 0.040, 0.050, 0.050, 0.060, 0.060, 0.070, 0.070},
       4,
       55.0},
      // 10 -> 13 -> 16 A: neither half reaches 20 % of 16 A, the two samples together do.
      {"a step over two samples", {10, 10, 13, 16, 16}, {0.045}, 1, 45.0},
      // 10 -> 16 A over four samples: no two samples make 20 % of 16 A.
      {"a ramp is not a step", {10, 10, 11.5, 13, 14.5, 16, 16}, {0.045}, 0, 0},
      {"19 % wobble", {16, 16, 13, 16, 13}, {0.045}, 0, 0},
      {"exactly 20 %", {20, 20, 16, 16}, {0.030}, 1, 30.0},
      {"no current", {0, 0, 0, 0}, {0.030}, 0, 0},
      // Switched on from rest: 0 -> 8 A is a step too.
      {"from rest", {0, 0, 8, 8, 8}, {0.045}, 1, 45.0},
  };
  for (const TCase& c : cases) {
    TDataSet ds;
    Fill(ds, UnderLoad(c.Amps, c.Ohms));
    const TBatterySummary s = SummarizeBattery(ds.Samples);
    EXPECT_EQ(s.ResistanceSteps, c.Steps) << c.Name;
    if (c.Steps == 0) {
      EXPECT_FALSE(s.ResistanceMilliohm.has_value()) << c.Name;
    } else {
      ASSERT_TRUE(s.ResistanceMilliohm.has_value()) << c.Name;
      EXPECT_NEAR(*s.ResistanceMilliohm, c.Milliohm, 0.05) << c.Name;
    }
  }
}

TEST(BatterySummary, TheSimulatedDischargeShowsItsPackAndItsLoadSteps) {
  TDataSet ds;
  test::RecordSimulatedRun(ds, sim::TSimProfile::Discharge, 2000);
  // To the cut-off: the last sample above 10 V.
  std::size_t cutoff = 0;
  while (cutoff + 1 < ds.Samples.size() && ds.Samples[cutoff + 1].Volts >= 10.0f) ++cutoff;
  ASSERT_LT(cutoff + 1, ds.Samples.size());
  const TBatterySummary s = SummarizeBattery(ds.Samples, 0, cutoff + 1);
  // The meter's own counter agrees with the integral.
  EXPECT_NEAR(s.CapacityAh, ds.Samples[cutoff].AmpHours, 0.001);
  EXPECT_NEAR(s.CapacityWh, ds.Samples[cutoff].WattHours, 0.1);
  EXPECT_GT(s.CapacityAh, 0.4);  // most of the 0.5 Ah pack
  EXPECT_LT(s.CapacityAh, 0.5);
  EXPECT_GT(s.DurationS, 150.0);
  EXPECT_GT(s.MeanVolts, 10.0);
  EXPECT_LT(s.MeanVolts, 12.6);
  // The load switched on, four steps up and four down: the pack's 45 milliohm.
  EXPECT_EQ(s.ResistanceSteps, 9);
  ASSERT_TRUE(s.ResistanceMilliohm.has_value());
  EXPECT_NEAR(*s.ResistanceMilliohm, 45.0, 2.0);
}

}  // namespace
}  // namespace grendalux::analysis
