#include "analysis/SimulatedRun.h"
#include "analysis/StepFinder.h"
#include "sim/SimMeterII.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace grendalux::analysis {
namespace {

constexpr double kIntervalS = 0.229;  // the Pro meter's samples

// A hand-made throttle sweep: segments held at a level or ramped from the previous level to
// the next one, sampled every 229 ms with noise on every channel.
struct TSegment {
  double Seconds;
  bool Ramp;  // a transition to the level over the segment's time
  double Amps, Rpm, Thrust;
};

struct TSweep {
  TDataSet Data;
  struct THold {
    double Start, End;
    double Amps, Rpm, Thrust;
  };
  std::vector<THold> Holds;  // where the levels were held
};

void Build(TSweep& out, const std::vector<TSegment>& segments, double noise = 0.008) {
  std::minstd_rand random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  double segmentStart = 0;
  double amps = segments.front().Amps, rpm = segments.front().Rpm, thrust = segments.front().Thrust;
  std::size_t k = 0;
  for (const TSegment& seg : segments) {
    const double from[] = {amps, rpm, thrust};
    const double end = segmentStart + seg.Seconds;
    if (!seg.Ramp) out.Holds.push_back({segmentStart, end, seg.Amps, seg.Rpm, seg.Thrust});
    for (; k * kIntervalS < end; ++k) {
      const double t = k * kIntervalS;
      const double f = seg.Ramp ? (t - segmentStart) / seg.Seconds : 1.0;
      amps = from[0] + (seg.Amps - from[0]) * f;
      rpm = from[1] + (seg.Rpm - from[1]) * f;
      thrust = from[2] + (seg.Thrust - from[2]) * f;
      TSample s{};
      s.Time = static_cast<std::uint32_t>(k * 229);
      s.Amps = static_cast<float>(amps * (1 + noise * unit(random)));
      s.Volts = static_cast<float>(12.0 - 0.02 * amps + 0.002 * unit(random));
      s.Watts = s.Volts * s.Amps;
      s.RPM = static_cast<float>(rpm * (1 + noise / 2 * unit(random)));
      s.Thrust = static_cast<float>(thrust + 2 * unit(random));
      s.Temp1 = static_cast<float>(30 + t / 10);
      s.Temp2 = static_cast<float>(28 + t / 20);
      ASSERT_TRUE(out.Data.AppendSample(s));
    }
    amps = seg.Amps;
    rpm = seg.Rpm;
    thrust = seg.Thrust;
    segmentStart = end;
  }
}

// Up through four plateaus and down through two, 1 s ramps between them; the third is held
// only 1.5 s, shorter than the 2 s a step needs.
const std::vector<TSegment> kSweep = {
    {1.0, false, 0.3, 0, 0},      {1.0, true, 2.0, 3000, 250},   {4.0, false, 2.0, 3000, 250},
    {1.0, true, 5.0, 4500, 480},  {5.0, false, 5.0, 4500, 480},  {1.0, true, 9.0, 5800, 720},
    {1.5, false, 9.0, 5800, 720}, {1.0, true, 14.0, 7000, 1000}, {4.0, false, 14.0, 7000, 1000},
    {1.0, true, 5.0, 4500, 480},  {3.0, false, 5.0, 4500, 480},  {1.0, true, 2.0, 3000, 250},
    {3.5, false, 2.0, 3000, 250}, {1.0, true, 0.3, 0, 0},        {1.0, false, 0.3, 0, 0},
};

TEST(StepFinder, FindsTheHeldPlateausOfAHandMadeSweep) {
  TSweep sweep;
  Build(sweep, kSweep);
  const std::vector<TStep> steps = FindSteps(sweep.Data.Samples);

  // The holds of 3 s and more; not the 1.5 s one, nor the idle of 1 s at either end.
  std::vector<TSweep::THold> expected;
  for (const auto& h : sweep.Holds)
    if (h.End - h.Start >= 3.0) expected.push_back(h);
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const TStep& s = steps[i];
    const auto& h = expected[i];
    // The hold without its first half second: its first sample may come up to a sample
    // after the hold began, the first after the settle time up to another one later. The
    // end within a sample.
    EXPECT_GE(s.Start, h.Start + 0.5 - 1e-6) << "step " << i;
    EXPECT_LE(s.Start, h.Start + 0.5 + 2 * kIntervalS + 1e-6) << "step " << i;
    EXPECT_NEAR(s.End, h.End, kIntervalS + 1e-6) << "step " << i;
    EXPECT_NEAR(s.Amps, h.Amps, 0.01 * h.Amps) << "step " << i;
    EXPECT_NEAR(s.Rpm, h.Rpm, 0.005 * h.Rpm) << "step " << i;
    EXPECT_NEAR(s.Thrust, h.Thrust, 1.0) << "step " << i;
    EXPECT_NEAR(s.Volts, 12.0 - 0.02 * h.Amps, 0.005) << "step " << i;
    EXPECT_NEAR(s.Watts, s.Volts * s.Amps, 0.01 * s.Watts) << "step " << i;
    EXPECT_DOUBLE_EQ(s.GramsPerWatt, s.Thrust / s.Watts) << "step " << i;
    // The temperatures rise throughout: their maximum is the step's last reading.
    const TSample& last = sweep.Data.Samples[s.Last];
    EXPECT_FLOAT_EQ(static_cast<float>(s.Temp1Max), last.Temp1) << "step " << i;
    EXPECT_FLOAT_EQ(static_cast<float>(s.Temp2Max), last.Temp2) << "step " << i;
    EXPECT_DOUBLE_EQ(s.Start, sweep.Data.Samples[s.First].Time / 1000.0);
    EXPECT_DOUBLE_EQ(s.End, last.Time / 1000.0);
  }
}

TEST(StepFinder, TheMinimumTimeSettleTimeAndToleranceAreSettable) {
  TSweep sweep;
  Build(sweep, kSweep);
  struct TCase {
    const char* Name = nullptr;
    TStepOptions Options;
    std::size_t Steps = 0;
  } cases[] = {
      {"defaults", {}, 5},
      // A shorter minimum takes in the 1.5 s hold; the idle at either end spans less than
      // its 1 s in samples.
      {"1 s minimum", {0.03, 1.0, 0.5}, 6},
      {"4.5 s minimum", {0.03, 4.5, 0.5}, 1},
      {"5 s minimum", {0.03, 5.0, 0.5}, 0},
      // Noise of 0.8 % on the current breaks every run at a tolerance of 0.2 % without the
      // floors; with them (0.2 A and 50 RPM cover this noise at every plateau) all stay.
      {"tight tolerance", {0.002, 2.0, 0.5, 0.0, 0.0}, 0},
      {"tight tolerance, floors kept", {0.002, 2.0, 0.5}, 5},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FindSteps(sweep.Data.Samples, c.Options).size(), c.Steps) << c.Name;

  // Without a settle time a step starts where its run does, at the hold's first sample.
  const std::vector<TStep> settled = FindSteps(sweep.Data.Samples);
  const std::vector<TStep> unsettled = FindSteps(sweep.Data.Samples, {0.03, 2.0, 0.0});
  ASSERT_EQ(unsettled.size(), settled.size());
  for (std::size_t i = 0; i < settled.size(); ++i) {
    EXPECT_NEAR(unsettled[i].Start, settled[i].Start - 0.5, kIntervalS + 1e-6);
    EXPECT_DOUBLE_EQ(unsettled[i].End, settled[i].End);
  }
}

TEST(StepFinder, BothCurrentAndRpmMustHoldAndTheFloorsCoverSmallValues) {
  // The current holds while the RPM drifts by 20 % over 3 s: no step there. The hold before
  // it keeps the drift's first 3 % (0.45 s).
  TSweep drift;
  Build(drift,
        {{5.0, false, 5.0, 4000, 400}, {3.0, true, 5.0, 4800, 400}, {0.3, false, 5.0, 4800, 400}});
  const std::vector<TStep> d = FindSteps(drift.Data.Samples);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_LT(d[0].End, 5.0 + 0.45 + kIntervalS);

  // Idle: 0.1 A with 50 % noise and no RPM; the floors of 0.2 A and 50 RPM keep it one step.
  TSweep idle;
  Build(idle, {{4.0, false, 0.1, 0, 0}}, 0.5);
  const std::vector<TStep> i = FindSteps(idle.Data.Samples);
  ASSERT_EQ(i.size(), 1u);
  EXPECT_NEAR(i[0].Amps, 0.1, 0.02);
  EXPECT_EQ(i[0].Rpm, 0.0);

  // No power: no thrust per watt.
  TSweep off;
  Build(off, {{3.0, false, 0.0, 0, 0}});
  const std::vector<TStep> o = FindSteps(off.Data.Samples);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].GramsPerWatt, 0.0);

  TDataSet empty;
  EXPECT_TRUE(FindSteps(empty.Samples).empty());
}

TEST(StepFinder, AStepOverChosenSamplesAsWhenTwoNeighboursMerge) {
  TSweep sweep;
  Build(sweep, kSweep);
  const std::vector<TStep> steps = FindSteps(sweep.Data.Samples);
  ASSERT_GE(steps.size(), 2u);
  const TStep merged = StepOver(sweep.Data.Samples, steps[0].First, steps[1].Last);
  EXPECT_EQ(merged.First, steps[0].First);
  EXPECT_EQ(merged.Last, steps[1].Last);
  EXPECT_DOUBLE_EQ(merged.Start, steps[0].Start);
  EXPECT_DOUBLE_EQ(merged.End, steps[1].End);
  EXPECT_GT(merged.Amps, steps[0].Amps);
  EXPECT_LT(merged.Amps, steps[1].Amps);
  EXPECT_DOUBLE_EQ(merged.Temp1Max, steps[1].Temp1Max);
}

TEST(StepFinder, FindsTheSimulatedSweepsPlateausUpAndDown) {
  TDataSet ds;
  test::RecordSimulatedRun(ds, sim::TSimProfile::Sweep, 300);  // one sweep: 68.5 s
  const std::vector<TStep> steps = FindSteps(ds.Samples);
  ASSERT_EQ(steps.size(), 11u);
  for (std::size_t k = 1; k < steps.size(); ++k) {
    EXPECT_EQ(steps[k].Rpm > steps[k - 1].Rpm, k < 6) << "step " << k;
    EXPECT_EQ(steps[k].Thrust > steps[k - 1].Thrust, k < 6) << "step " << k;
    EXPECT_GE(steps[k].End - steps[k].Start, 2.0) << "step " << k;
  }
  // Six levels: the way down comes back to the way up's.
  for (std::size_t k = 0; k < 5; ++k)
    EXPECT_NEAR(steps[10 - k].Rpm, steps[k].Rpm, 0.01 * steps[k].Rpm) << "level " << k;
  // Efficiency falls as the throttle rises.
  EXPECT_GT(steps[0].GramsPerWatt, steps[5].GramsPerWatt);
}

}  // namespace
}  // namespace grendalux::analysis
