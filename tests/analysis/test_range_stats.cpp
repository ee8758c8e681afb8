// Range statistics: the definitions on small hand-computed cases, and the index that answers
// them checked against a plain walk over the samples and against itself built afresh.

#include "analysis/RangeStats.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace grendalux {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One sample to type in, time in milliseconds. The counters in kPro do not fit the current: they
// rise by 4 Ah while the amps integrate to 11 / 3600 Ah, so a figure taken from the wrong source
// shows.
struct TRow {
  std::uint32_t time;
  float volts, amps, watts, ampHours, wattHours, rpm, temp1, temp2, thrust;
};

void Fill(TDataSet& ds, const std::vector<TRow>& rows) {
  for (const TRow& r : rows) {
    TSample s{};
    s.Time = r.time;
    s.Volts = r.volts;
    s.Amps = r.amps;
    s.Watts = r.watts;
    s.AmpHours = r.ampHours;
    s.WattHours = r.wattHours;
    s.RPM = r.rpm;
    s.Temp1 = r.temp1;
    s.Temp2 = r.temp2;
    s.Thrust = r.thrust;
    // ASSERT_TRUE needs a void function, and a failure here ends Fill but not the test that called
    // it.
    ASSERT_TRUE(ds.AppendSample(s));
  }
}

// Four samples, the last two seconds after the third, so that ranges can end inside an
// interval of either length.
const std::vector<TRow> kPro = {
    //  ms    V     A    W     Ah    Wh     rpm     T1     T2    thrust
    {0, 10, 2, 20, 0, 0, 1000, 20, 30, 100},
    {1000, 12, 4, 48, 1, 10, 2000, 22, 31, 300},
    {2000, 11, 0, 0, 2, 20, 0, 25, 29, 0},
    {4000, 13, 6, 78, 4, 60, 3000, 21, 35, 600},
};

// The mean is over time, not over samples: the volts of kPro have the area 11 + 11.5 + 24 = 46.5 V
// s over 4 s, the last interval being two seconds long.
struct TFig {
  double mean, min, max;
};

// a and b are the range asked for, from and to what is left of it within the data. The meter
// figures are the counters' difference between the interpolated ends (3 - 0.5 = 2.5 Ah for 0.5 to
// 3 s), and gramsPerWatt is the thrust area over the power area, 950 / 136 for the whole run,
// empty where there is no power.
struct TCase {
  const char* what{};
  double a{}, b{};
  std::size_t samples{};
  double from{}, to{};
  TFig volts{}, amps{}, watts{}, thrust{}, temp2{};
  double chargeAh{}, energyWh{}, meterAh{}, meterWh{};
  std::optional<double> gramsPerWatt;
};

// Integrals worked by hand from the table above (trapezoids, partial ends interpolated).
const TCase kCases[] = {
    {"whole data set",
     -kInf,
     kInf,
     4,
     0,
     4,
     {46.5 / 4, 10, 13},
     {11.0 / 4, 0, 6},
     {136.0 / 4, 0, 78},
     {950.0 / 4, 0, 600},
     {124.5 / 4, 29, 35},
     11 / 3600.0,
     136 / 3600.0,
     4,
     60,
     950.0 / 136},
    // Ends at 0.5 s and 3 s: values there 11 V 3 A 34 W 0.5 Ah 5 Wh 200 g 30.5 C, and
    // 12 V 3 A 39 W 3 Ah 40 Wh 300 g 32 C; the samples inside are those at 1 s and 2 s.
    // Temp2's extremes stay those of the two samples, not the interpolated 32.
    {"partial intervals at both ends",
     0.5,
     3,
     2,
     0.5,
     3,
     {28.75 / 2.5, 11, 12},
     {5.25 / 2.5, 0, 4},
     {64 / 2.5, 0, 48},
     {425 / 2.5, 0, 300},
     {75.875 / 2.5, 29, 31},
     5.25 / 3600,
     64 / 3600.0,
     2.5,
     35,
     425.0 / 64},
    // Inside the last interval: no sample; extremes are the interpolated ends.
    {"range between two samples",
     2.5,
     3.5,
     0,
     2.5,
     3.5,
     {12, 11.5, 12.5},
     {3, 1.5, 4.5},
     {39, 19.5, 58.5},
     {300, 150, 450},
     {32, 30.5, 33.5},
     3 / 3600.0,
     39 / 3600.0,
     1,
     20,
     300.0 / 39},
    {"a = b between samples",
     0.25,
     0.25,
     0,
     0.25,
     0.25,
     {10.5, 10.5, 10.5},
     {2.5, 2.5, 2.5},
     {27, 27, 27},
     {150, 150, 150},
     {30.25, 30.25, 30.25},
     0,
     0,
     0,
     0,
     150.0 / 27},
    {"a = b on a sample without power: no g/W",
     2,
     2,
     1,
     2,
     2,
     {11, 11, 11},
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0},
     {29, 29, 29},
     0,
     0,
     0,
     0,
     std::nullopt},
    {"range reaching before the start, even below zero",
     -1,
     1,
     2,
     0,
     1,
     {11, 10, 12},
     {3, 2, 4},
     {34, 20, 48},
     {200, 100, 300},
     {30.5, 30, 31},
     3 / 3600.0,
     34 / 3600.0,
     1,
     10,
     200.0 / 34},
    {"range past the end",
     3,
     99,
     1,
     3,
     4,
     {12.5, 13, 13},
     {4.5, 6, 6},
     {58.5, 78, 78},
     {450, 600, 600},
     {33.5, 35, 35},
     4.5 / 3600,
     58.5 / 3600,
     1,
     20,
     450 / 58.5},
};

TEST(RangeStats, DefinitionsOnHandComputedCases) {
  TDataSet ds;
  Fill(ds, kPro);
  const TRangeIndex index(ds.Samples);
  for (const TCase& c : kCases) {
    for (const bool indexed : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (indexed ? ", from the index" : ", in one pass"));
      const TRangeStats r = indexed ? index.Stats(c.a, c.b) : RangeStats(ds.Samples, c.a, c.b);
      ASSERT_TRUE(r.Overlap);
      EXPECT_TRUE(r.HasPro);
      EXPECT_EQ(r.Samples, c.samples);
      EXPECT_DOUBLE_EQ(r.From, c.from);
      EXPECT_DOUBLE_EQ(r.To, c.to);
      EXPECT_DOUBLE_EQ(r.Duration(), c.to - c.from);
      const struct {
        TChannel channel;
        TFig want;
      } figures[] = {{chVoltage, c.volts},
                     {chCurrent, c.amps},
                     {chWatts, c.watts},
                     {chThrust, c.thrust},
                     {chTemp2, c.temp2}};
      for (const auto& f : figures) {
        SCOPED_TRACE(ChannelAxisLabels[f.channel]);
        EXPECT_NEAR(r[f.channel].Mean, f.want.mean, 1e-9);
        EXPECT_DOUBLE_EQ(r[f.channel].Min, f.want.min);
        EXPECT_DOUBLE_EQ(r[f.channel].Max, f.want.max);
      }
      EXPECT_NEAR(r.ChargeAh, c.chargeAh, 1e-12);
      EXPECT_NEAR(r.EnergyWh, c.energyWh, 1e-12);
      EXPECT_NEAR(r.MeterAh, c.meterAh, 1e-12);
      EXPECT_NEAR(r.MeterWh, c.meterWh, 1e-12);
      ASSERT_EQ(r.GramsPerWatt.has_value(), c.gramsPerWatt.has_value());
      if (c.gramsPerWatt) {
        EXPECT_NEAR(*r.GramsPerWatt, *c.gramsPerWatt, 1e-9);
      }
    }
  }
}

// Each range misses the samples in its own way: just past the last one at 4 s, before the first,
// reversed, not a number, and infinitely late. HasPro stays true because it describes the data
// set, not the range.
TEST(RangeStats, NoOverlapGivesNoFigures) {
  TDataSet ds;
  Fill(ds, kPro);
  const TRangeIndex index(ds.Samples);
  const struct {
    double a, b;
  } ranges[] = {{4.001, 9}, {-3, -0.5}, {3, 2}, {std::nan(""), 1}, {kInf, kInf}};
  for (const auto& range : ranges) {
    for (const TRangeStats& r :
         {index.Stats(range.a, range.b), RangeStats(ds.Samples, range.a, range.b)}) {
      EXPECT_FALSE(r.Overlap) << range.a << " " << range.b;
      EXPECT_TRUE(r.HasPro);
      EXPECT_EQ(r.Samples, 0u);
      EXPECT_FALSE(r.GramsPerWatt);
    }
  }
  TDataSet empty;
  EXPECT_FALSE(TRangeIndex(empty.Samples).Stats().Overlap);
  EXPECT_FALSE(RangeStats(empty.Samples, kWholeDataSetFrom, kWholeDataSetTo).Overlap);
}

TEST(RangeStats, DataSetWithoutProChannels) {
  TDataSet ds;
  std::vector<TRow> rows = kPro;
  for (TRow& r : rows) r.rpm = r.temp1 = r.temp2 = r.thrust = 0;
  Fill(ds, rows);
  const TRangeStats r = RangeStats(ds.Samples, 0.5, 3);
  ASSERT_TRUE(r.Overlap);
  EXPECT_FALSE(r.HasPro);
  EXPECT_FALSE(r.GramsPerWatt);  // though the power is positive
  EXPECT_NEAR(r[chWatts].Mean, 64 / 2.5, 1e-9);

  // A single Pro reading anywhere marks the data set as carrying them.
  TDataSet one;
  // This row is at 4 s, outside the range of 0 to 1 s asked for below, so the answer cannot come
  // from the range alone.
  rows[3].temp1 = 0.5f;
  Fill(one, rows);
  EXPECT_TRUE(RangeStats(one.Samples, 0, 1).HasPro);
}

TEST(RangeStats, SamplesAtTypedDecimalTimesAreInside) {
  TDataSet ds;
  std::vector<TRow> rows;
  // Row k is at k * 10 ms, so rows 32 to 71 lie in the range, 40 with both ends. The extremes sit
  // on the end rows themselves: losing either to rounding would change the count and one extreme.
  for (std::uint32_t t = 0; t <= 1000; t += 10) rows.push_back({t, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  rows[32].volts = 5;   // at 0.32 s
  rows[71].volts = -5;  // at 0.71 s
  Fill(ds, rows);
  const TRangeIndex index(ds.Samples);
  for (const TRangeStats& r : {RangeStats(ds.Samples, 0.32, 0.71), index.Stats(0.32, 0.71)}) {
    EXPECT_EQ(r.Samples, 40u);
    EXPECT_EQ(r[chVoltage].Max, 5);
    EXPECT_EQ(r[chVoltage].Min, -5);
  }
}

// The definitions walked sample by sample, as a reference for the index.
TRangeStats Reference(const TSampleStore& s, double a, double b) {
  TRangeStats r;
  // Needs at least one sample and times that do not go back, and joins every pair of neighbours,
  // whatever the gap; FillLong's data, with steps of at most 40 ms, fits that.
  const std::size_t n = s.size();
  const auto sec = [&](std::size_t k) { return s[k].Time / 1000.0; };
  const double from = std::max(a, sec(0));
  const double to = std::min(b, sec(n - 1));
  if (from > to) return r;
  r.Overlap = true;
  r.From = from;
  r.To = to;
  // The curve at x; on a run of samples at x the first (left) or the last.
  const auto at = [&](double x, bool left) {
    std::array<double, kChannelCount> v{};
    // The search ends because x was clipped to lie between the first and the last time.
    std::size_t k = 0;
    while (sec(k) < x) ++k;
    if (sec(k) == x) {
      while (!left && k + 1 < n && sec(k + 1) == x) ++k;
      for (int c = 0; c < kChannelCount; ++c) v[c] = SampleChannel(s[k], c);
      return v;
    }
    // Here x lies strictly between samples k - 1 and k, so k is at least 1 and the divisor above
    // zero; x = 1.25 between 1 s and 2 s gives 0.25.
    const double f = (x - sec(k - 1)) / (sec(k) - sec(k - 1));
    for (int c = 0; c < kChannelCount; ++c) {
      const double v0 = SampleChannel(s[k - 1], c);
      v[c] = v0 + (SampleChannel(s[k], c) - v0) * f;
    }
    return v;
  };
  const auto va = at(from, true);
  const auto vb = at(to, false);
  std::array<double, kChannelCount> area{};
  std::array<double, kChannelCount> mn{};
  std::array<double, kChannelCount> mx{};
  mn.fill(kInf);
  mx.fill(-kInf);
  double prevT = from;
  auto prev = va;
  for (std::size_t k = 0; k < n; ++k) {
    if (sec(k) < from || sec(k) > to) continue;
    ++r.Samples;
    for (int c = 0; c < kChannelCount; ++c) {
      const double v = SampleChannel(s[k], c);
      // A trapezoid from the point before; samples sharing a time have zero width between them and
      // add nothing, though they still count for the extremes.
      area[c] += (prev[c] + v) / 2 * (sec(k) - prevT);
      prev[c] = v;
      mn[c] = std::min(mn[c], v);
      mx[c] = std::max(mx[c], v);
    }
    prevT = sec(k);
  }
  for (int c = 0; c < kChannelCount; ++c) {
    // The piece from the last sample to the end of the range: for kPro's volts up to 3 s that is
    // (11 + 12) / 2 * 1 = 11.5. It has zero width when the range ends on a sample.
    area[c] += (prev[c] + vb[c]) / 2 * (to - prevT);
    // With no sample inside, prev is still va and the line above covered the whole range; its
    // extremes are then at its ends, the curve being straight between them.
    if (r.Samples == 0) {
      mn[c] = std::min(va[c], vb[c]);
      mx[c] = std::max(va[c], vb[c]);
    }
    // A range of no length has no area to divide, so its mean is the value there.
    r.Figures[c] = {to > from ? area[c] / (to - from) : va[c], mn[c], mx[c]};
  }
  return r;
}

// Enough irregular samples (some sharing a time) for three levels of extremes.
void FillLong(TDataSet& ds, std::size_t n) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> step(0, 40);
  std::normal_distribution<float> noise(0, 1);
  // Starts at 1.5 s, so that ranges from 0 or below begin ahead of the first sample.
  std::uint32_t t = 1500;
  for (std::size_t k = 0; k < n; ++k) {
    TSample s{};
    s.Time = t;
    // Two draws: the first gives a step of zero in 2 of 41 cases, otherwise the second gives 0 to
    // 40 ms, so about 7 % of the samples share the time of the one before.
    t += static_cast<std::uint32_t>(step(gen) < 2 ? 0 : step(gen));
    const float x = static_cast<float>(k);
    s.Volts = 12 + noise(gen);
    s.Amps = 20 * std::sin(x * 0.001f) + noise(gen);
    s.Watts = s.Volts * s.Amps;
    s.AmpHours = x * 0.01f;
    s.WattHours = x * 0.1f;
    s.RPM = 9000 + 500 * noise(gen);
    s.Temp1 = 25 + noise(gen);
    s.Temp2 = 30 + noise(gen);
    s.Thrust = 800 + 40 * noise(gen);
    ASSERT_TRUE(ds.AppendSample(s));
  }
}

// Needs at least 64 * 64 * 2 + 1 = 8193 samples for the last range.
std::vector<std::pair<double, double>> Ranges(const TSampleStore& s) {
  const double end = s.back().Time / 1000.0;
  std::vector<std::pair<double, double>> r = {{-kInf, kInf}, {0, end}, {-5, end * 0.5}};
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> x(0, end);
  for (int i = 0; i < 16; ++i) {
    double a = x(gen);
    double b = i % 4 == 0 ? a + 0.05 : x(gen);  // some within a few samples
    if (a > b) std::swap(a, b);
    r.emplace_back(a, b);
  }
  // A range of no length exactly on a sample, then one whose ends lie on samples 64 and 8192,
  // multiples of 64 like the sizes the tests build on.
  r.emplace_back(s[300].Time / 1000.0, s[300].Time / 1000.0);
  r.emplace_back(s[64].Time / 1000.0, s[std::size_t{64} * 64 * 2].Time / 1000.0);
  return r;
}

TEST(RangeIndex, IndexAndOnePassAgreeWithAWalkOverTheSamples) {
  TDataSet ds;
  FillLong(ds, 64 * 64 * 64 + 5000);
  const TRangeIndex index(ds.Samples);
  for (const auto& [a, b] : Ranges(ds.Samples)) {
    SCOPED_TRACE(std::to_string(a) + " .. " + std::to_string(b));
    const TRangeStats want = Reference(ds.Samples, a, b);
    for (const TRangeStats& got : {index.Stats(a, b), RangeStats(ds.Samples, a, b)}) {
      ASSERT_EQ(got.Overlap, want.Overlap);
      EXPECT_EQ(got.Samples, want.Samples);
      for (int c = 0; c < kChannelCount; ++c) {
        // Means come from long sums and get a tolerance, relative above 1 and absolute below;
        // extremes are picked, not summed, so they must match exactly.
        EXPECT_NEAR(got.Figures[c].Mean, want.Figures[c].Mean,
                    1e-9 * std::max(1.0, std::abs(want.Figures[c].Mean)))
            << c;
        EXPECT_EQ(got.Figures[c].Min, want.Figures[c].Min) << c;
        EXPECT_EQ(got.Figures[c].Max, want.Figures[c].Max) << c;
      }
    }
  }
}

// Compares without tolerance, so both sides must come out of the arithmetic bit for bit alike; a
// NaN in both counts as a difference.
bool Same(const TRangeStats& x, const TRangeStats& y) {
  bool same = x.Overlap == y.Overlap && x.From == y.From && x.To == y.To &&
              x.Samples == y.Samples && x.ChargeAh == y.ChargeAh && x.EnergyWh == y.EnergyWh &&
              x.MeterAh == y.MeterAh && x.MeterWh == y.MeterWh && x.HasPro == y.HasPro &&
              x.GramsPerWatt == y.GramsPerWatt;
  for (int c = 0; c < kChannelCount; ++c)
    same = same && x.Figures[c].Mean == y.Figures[c].Mean && x.Figures[c].Min == y.Figures[c].Min &&
           x.Figures[c].Max == y.Figures[c].Max;
  return same;
}

// Feeds a second data set in batches of 1 to 150 samples, as a recording grows, and updates the
// index after each, so updates stop at irregular places and not just at multiples of 64.
TEST(RangeIndex, GrowingWithARecordingMatchesAFreshBuild) {
  TDataSet all;
  FillLong(all, 64 * 64 * 3 + 77);
  TDataSet live;
  TRangeIndex growing(live.Samples);
  std::mt19937 gen(3);
  std::uniform_int_distribution<std::size_t> batch(1, 150);
  std::size_t k = 0;
  while (k < all.Samples.size()) {
    const std::size_t end = std::min(all.Samples.size(), k + batch(gen));
    for (; k < end; ++k) ASSERT_TRUE(live.AppendSample(all.Samples[k]));
    growing.Update();
    ASSERT_EQ(growing.size(), k);
    // The live row: the whole recording so far, every time.
    const TRangeStats now = growing.Stats();
    EXPECT_EQ(now.To, live.Samples.back().Time / 1000.0);
    EXPECT_EQ(now.Samples, k);
  }
  const TRangeIndex fresh(live.Samples);
  for (const auto& [a, b] : Ranges(live.Samples)) {
    EXPECT_TRUE(Same(growing.Stats(a, b), fresh.Stats(a, b))) << a << " .. " << b;
  }

  // A store emptied and refilled with fewer samples is indexed anew.
  live.FreeSamples();
  // The index knew 12365 samples and now finds 10, so it cannot go on from where it stopped.
  for (std::size_t i = 0; i < 10; ++i) ASSERT_TRUE(live.AppendSample(all.Samples[i]));
  growing.Update();
  EXPECT_EQ(growing.size(), 10u);
  EXPECT_TRUE(Same(growing.Stats(), TRangeIndex(live.Samples).Stats()));
}

}  // namespace
}  // namespace grendalux
