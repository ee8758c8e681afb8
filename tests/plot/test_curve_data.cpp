// The curve store and its pixel-column reduction.

#include "plot/CurveData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace grendalux {
namespace {

// A recording-like curve: steady time steps, noise, and rare spikes both ways.
void Fill(TCurveData& c, int n, std::mt19937& rng, float step = 0.229f) {
  std::normal_distribution<float> noise(0, 0.3f);
  std::uniform_int_distribution<int> spike(0, 500);
  for (int i = 0; i < n; ++i) {
    float y = 12 + std::sin(i / 300.0f) + noise(rng);
    const int s = spike(rng);
    if (s == 0) y += 40;
    if (s == 1) y -= 40;
    c.Set(i, i * step, y);
  }
}

struct TColumn {
  float Min = INFINITY, Max = -INFINITY;
  std::vector<double> Seen;
};

// Groups points by the pixel column the reduction uses.
int ColumnOf(double key, const TKeyMapping& m) {
  return static_cast<int>(std::floor(m.Offset + key * m.Scale));
}

TEST(CurveData, ReductionKeepsEveryColumnMinimumAndMaximum) {
  struct TCase {
    int Points;
    double KeyLo, KeyHi;
    int Width;
  };
  const TCase cases[] = {
      {1000, 0, 229, 800},          // fewer points than pixels
      {100000, 0, 22900, 640},      // about 150 points per column
      {100000, 5000, 6000, 333},    // a zoomed part of the curve
      {300000, -100, 80000, 1920},  // range wider than the data
  };
  std::mt19937 rng(7);
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Points);
    TCurveData c;
    Fill(c, tc.Points, rng);
    TKeyMapping m;
    m.Scale = tc.Width / (tc.KeyHi - tc.KeyLo);
    m.Offset = 50 - tc.KeyLo * m.Scale;  // the plot starts 50 pixels from the left

    std::vector<TCurvePoint> out;
    c.Reduce(tc.KeyLo, tc.KeyHi, m, true, out);

    std::map<int, TColumn> expected, drawn;
    for (int i = 0; i < c.Used(); ++i) {
      if (c.X(i) < tc.KeyLo || c.X(i) > tc.KeyHi) continue;
      TColumn& col = expected[ColumnOf(c.X(i), m)];
      col.Min = std::min(col.Min, c.Y(i));
      col.Max = std::max(col.Max, c.Y(i));
    }
    for (const TCurvePoint& p : out) drawn[ColumnOf(p.Key, m)].Seen.push_back(p.Value);
    for (const auto& [column, col] : expected) {
      SCOPED_TRACE(column);
      const std::vector<double>& seen = drawn[column].Seen;
      EXPECT_NE(std::find(seen.begin(), seen.end(), double{col.Min}), seen.end());
      EXPECT_NE(std::find(seen.begin(), seen.end(), double{col.Max}), seen.end());
    }
    // Bounded by the columns, not by the points (plus one neighbour on each side).
    EXPECT_LE(out.size(), 4 * expected.size() + 2);
    // Keys never run backwards, so the polyline is drawn left to right.
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].Key, out[i].Key);
  }
}

TEST(CurveData, LinesLeavingThePlotKeepTheirNeighbours) {
  TCurveData c;
  for (int i = 0; i < 100; ++i) c.Set(i, static_cast<float>(i), static_cast<float>(i % 7));
  TKeyMapping m{0, 10};
  std::vector<TCurvePoint> out;
  c.Reduce(20.5, 30.5, m, true, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().Key, 20);  // the last point before the range
  EXPECT_EQ(out.back().Key, 31);   // the first point after it
  EXPECT_EQ(out.size(), 12u);      // one point per column here: all drawn as they are
}

TEST(CurveData, MinMaxFollowsOverwritesAndAppends) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-100, 100);
  TCurveData c;
  for (int i = 0; i < 20000; ++i) c.Set(i, static_cast<float>(i), value(rng));
  std::uniform_int_distribution<int> index(0, 19999);
  for (int round = 0; round < 200; ++round) {
    // Overwrite inside the summarised part, append at the end, then query.
    c.SetY(index(rng), value(rng) * 3);
    c.Set(c.Used(), static_cast<float>(c.Used()), value(rng));
    int a = index(rng), b = index(rng);
    if (a > b) std::swap(a, b);
    float mn = 0, mx = 0;
    ASSERT_TRUE(c.RangeMinMax(a, b + 1, mn, mx));
    const float* y = c.YData();
    EXPECT_EQ(mn, *std::min_element(y + a, y + b + 1));
    EXPECT_EQ(mx, *std::max_element(y + a, y + b + 1));
  }
}

TEST(CurveData, UnsortedCurvesAreDrawnPointByPoint) {
  TCurveData c;
  for (int i = 0; i < 5000; ++i) c.Set(i, static_cast<float>((i * 37) % 5000), 1.0f * i);
  EXPECT_FALSE(c.IsSortedByX());
  std::vector<TCurvePoint> out;
  c.Reduce(0, 5000, TKeyMapping{0, 0.1}, true, out);
  EXPECT_EQ(out.size(), 5000u);
}

TEST(CurveData, WritingBeyondTheEndFillsWithZerosAndClearForgets) {
  TCurveData c;
  c.SetY(5, 3.0f);
  EXPECT_EQ(c.Used(), 6);
  EXPECT_EQ(c.Y(2), 0.0f);
  EXPECT_EQ(c.X(5), 0.0f);
  EXPECT_EQ(c.Y(5), 3.0f);
  EXPECT_EQ(c.Y(99), 0.0f);
  c.Clear();
  EXPECT_EQ(c.Used(), 0);
  float mn, mx;
  EXPECT_FALSE(c.RangeMinMax(0, 10, mn, mx));
}

TEST(CurveData, ReserveAndResizeKeepValuesOrderAndExtremes) {
  TCurveData c;
  c.Reserve(1000);
  EXPECT_EQ(c.Used(), 0);
  for (int i = 0; i < 500; ++i) c.Set(i, static_cast<float>(i), static_cast<float>(i % 97));
  const float* before = c.YData();
  for (int i = 500; i < 1000; ++i) c.Set(i, static_cast<float>(i), static_cast<float>(i % 97));
  EXPECT_EQ(c.YData(), before);  // filled in place: no reallocation after Reserve
  float mn = 0, mx = 0;
  ASSERT_TRUE(c.RangeMinMax(0, 1000, mn, mx));
  EXPECT_EQ(mx, 96.0f);

  // Shrinking forgets the summary of the blocks that went; a tall point in a cut block
  // must not survive as a maximum.
  c.SetY(300, 5000.0f);
  ASSERT_TRUE(c.RangeMinMax(0, 1000, mn, mx));
  EXPECT_EQ(mx, 5000.0f);
  c.Resize(290);
  EXPECT_EQ(c.Used(), 290);
  ASSERT_TRUE(c.RangeMinMax(0, 1000, mn, mx));
  EXPECT_EQ(mx, 96.0f);
  // Growing again reads zeros, and a decreasing X written there unsorts the curve.
  c.Resize(400);
  EXPECT_EQ(c.Y(350), 0.0f);
  EXPECT_EQ(c.X(350), 0.0f);
  EXPECT_FALSE(c.IsSortedByX());
  for (int i = 290; i < 400; ++i) c.Set(i, static_cast<float>(i), -1.0f);
  EXPECT_TRUE(c.IsSortedByX());
  ASSERT_TRUE(c.RangeMinMax(0, 400, mn, mx));
  EXPECT_EQ(mn, -1.0f);
  EXPECT_EQ(mx, 96.0f);
}

TEST(CurveData, CurvesSharingKeysReadEveryKeyWrittenOnce) {
  // Two channels of one data set and a curve of its own.
  auto times = std::make_shared<TCurveKeys>();
  TCurveData volts, amps, own;
  volts.ShareKeys(times);
  amps.ShareKeys(times);
  for (int i = 0; i < 100; ++i) {
    times->Set(i, i * 0.229f);  // the one writer of the times
    volts.SetY(i, 12.0f);
    own.Set(i, static_cast<float>(i), 1.0f);
  }
  amps.SetY(49, 3.0f);  // a curve shorter than its keys
  EXPECT_EQ(volts.XData(), amps.XData());
  EXPECT_EQ(amps.Used(), 50);
  EXPECT_FLOAT_EQ(amps.X(49), 49 * 0.229f);
  EXPECT_EQ(amps.X(50), 0.0f);  // beyond its own points

  // An X written through one curve is every sharing curve's, and their drawings go stale.
  const std::uint64_t before = amps.Changes();
  volts.SetX(10, 5.0f);
  EXPECT_EQ(amps.X(10), 5.0f);
  EXPECT_NE(amps.Changes(), before);
  EXPECT_FALSE(amps.IsSortedByX());
  volts.SetX(10, 10 * 0.229f);
  EXPECT_TRUE(amps.IsSortedByX());
  // A key beyond a curve's points does not unsort it.
  times->Set(99, -1.0f);
  EXPECT_TRUE(amps.IsSortedByX());
  EXPECT_FALSE(volts.IsSortedByX());
  times->Set(99, 99 * 0.229f);

  // Shrinking one curve leaves the shared keys to the others; its own keys go with it.
  amps.Resize(10);
  amps.Clear();
  EXPECT_EQ(times->Size(), 100);
  EXPECT_FLOAT_EQ(volts.X(99), 99 * 0.229f);
  own.Resize(10);
  EXPECT_EQ(own.Keys().Size(), 10);
  // Growing a curve past its keys grows them with zeros.
  volts.SetY(120, 1.0f);
  EXPECT_EQ(times->Size(), 121);
  EXPECT_EQ(volts.X(110), 0.0f);

  // Taking other keys changes the count too, even to keys written less often.
  const std::uint64_t shared = volts.Changes();
  volts.ShareKeys(std::make_shared<TCurveKeys>());
  EXPECT_GT(volts.Changes(), shared);
  EXPECT_EQ(volts.Keys().Size(), volts.Used());
}

// A recording with samples 229 ms apart and one stretch of `gapIntervals` intervals between
// points `at` - 1 and `at`.
void FillWithGap(TCurveData& c, int n, int at, float gapIntervals) {
  c.Keys().BreakAtGaps();
  float t = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) t += i == at ? gapIntervals * 0.229f : 0.229f;
    c.Set(i, t, 5.0f + static_cast<float>(i % 3));
  }
}

TEST(CurveData, LinesBreakAtGapsLongerThanFiveSampleIntervals) {
  struct TCase {
    const char* What;
    float GapIntervals;
    double KeyHi;  // keys 0 to KeyHi across
    int Width;     // pixels
    bool Reduce;
    bool Broken;  // the line breaks before point kAt
  };
  constexpr int kPoints = 20000, kAt = 12000;
  const TCase cases[] = {
      {"a point per pixel or more", 30, 300, 1000, true, true},
      {"about 24 points per column", 30, 4600, 800, true, true},
      {"not reduced", 30, 4600, 800, false, true},
      {"a gap narrower than a pixel", 30, 9000, 300, true, false},
      {"exactly five intervals", 5, 300, 1000, true, false},
      {"six intervals", 6, 300, 1000, true, true},
      {"four intervals", 4, 4600, 800, false, false},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.What);
    TCurveData c;
    FillWithGap(c, kPoints, kAt, tc.GapIntervals);
    const TKeyMapping m{10, tc.Width / tc.KeyHi};
    std::vector<TCurvePoint> out;
    std::vector<int> breaks;
    // From well before the gap to well after it.
    c.Reduce(c.X(kAt) - tc.KeyHi / 2, c.X(kAt) + tc.KeyHi / 2, m, tc.Reduce, out, &breaks);
    ASSERT_FALSE(out.empty());
    if (!tc.Broken) {
      EXPECT_TRUE(breaks.empty());
      continue;
    }
    ASSERT_EQ(breaks.size(), 1u);
    const auto b = static_cast<std::size_t>(breaks[0]);
    ASSERT_GT(b, 0u);
    // The line stops at the last point before the gap and starts again at the first after it.
    EXPECT_EQ(out[b - 1].Key, c.X(kAt - 1));
    EXPECT_EQ(out[b].Key, c.X(kAt));
  }
}

TEST(CurveData, TheSampleIntervalComesFromTheKeysAndBreaksFollowRewrites) {
  // A gap among the first steps does not make the interval: four gaps, the third one early.
  TCurveData c;
  c.Keys().BreakAtGaps();
  float t = 0;
  for (int i = 0; i < 1000; ++i) {
    if (i > 0) t += (i == 3 || i == 400 || i == 401 || i == 900) ? 20.0f : 0.5f;
    c.Set(i, t, 1.0f);
  }
  EXPECT_EQ(c.Keys().Breaks(), (std::vector<int>{3, 400, 401, 900}));
  // A key rewritten closes its gaps; the others stay.
  c.SetX(400, c.X(399) + 0.5f);
  EXPECT_EQ(c.Keys().Breaks(), (std::vector<int>{3, 401, 900}));
  c.Resize(500);
  EXPECT_EQ(c.Keys().Breaks(), (std::vector<int>{3, 401}));
  // Breaks given by the writer stand whatever the keys are; curves without either join all.
  c.Keys().SetBreaks({7, 8});
  EXPECT_EQ(c.Keys().Breaks(), (std::vector<int>{7, 8}));
  TCurveData plain;
  for (int i = 0; i < 10; ++i) plain.Set(i, i * 100.0f, 1.0f);
  EXPECT_TRUE(plain.Keys().Breaks().empty());
}

}  // namespace
}  // namespace grendalux
