// A recording with a gap in time (the meter lost for a while) is not joined across the gap:
// on the channel graphs, loaded or drawn live point by point, and on the XY view's joined
// line, whatever its X. A stretch under five sample intervals is joined as ever. Drawn off
// screen and read back pixel by pixel.

#include "analysis/RangeStats.h"
#include "graph/ChannelGraphSet.h"
#include "graph/QtTestApp.h"
#include "graph/XYGraph.h"
#include "support/EventWaits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace grendalux {
namespace {

using testing::TimersOf;
using testing::WaitForDeferredWork;

constexpr std::uint32_t kRed = 0x0000C0;  // 0x00BBGGRR
constexpr int kBefore = 60;               // samples before the gap
constexpr int kAfter = 60;
constexpr int kStepMs = 229;

// Samples 229 ms apart with `gapIntervals` intervals between samples kBefore - 1 and kBefore:
// volts a flat 12; amps falling 0.05 a sample and by 2 more across the gap, so that an XY
// view with amps across runs right to left and the gap is a stretch of amps too.
std::unique_ptr<TDataSet> RunWithGap(int gapIntervals) {
  auto ds = std::make_unique<TDataSet>();
  ds->SetName(QStringLiteral("run"));
  ds->Rec.LineColors[0] = kRed;
  std::uint32_t t = 0;
  for (int k = 0; k < kBefore + kAfter; ++k) {
    if (k > 0) t += static_cast<std::uint32_t>(k == kBefore ? gapIntervals * kStepMs : kStepMs);
    TSample s{};
    s.Time = t;
    s.Volts = 12;
    s.Amps = 10 - 0.05f * static_cast<float>(k) - (k >= kBefore ? 2.0f : 0.0f);
    EXPECT_TRUE(ds->AppendSample(s));
    ds->Rec.PointCount = k + 1;
    ds->Rec.LastTime = static_cast<std::int32_t>(t);
  }
  return ds;
}

double Seconds(const TDataSet& ds, int k) {
  return ds.Samples[static_cast<std::size_t>(k)].Time / 1000.0;
}

// Pixels of the plot area in columns [from, to] (graph units on X) that have the curve's
// colour, smoothed or not.
int RedPixels(PESGraph& g, double from, double to) {
  const QImage image = g.grab().toImage();
  const QRect area = g.axisRect()->rect();
  const int left =
      std::max(area.left(), static_cast<int>(g.xAxis->coordToPixel(std::min(from, to))));
  const int right =
      std::min(area.right(), static_cast<int>(g.xAxis->coordToPixel(std::max(from, to))));
  int n = 0;
  for (int x = left; x <= right; ++x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() - std::max(c.green(), c.blue()) > 60) ++n;
    }
  }
  return n;
}

void Show(PESGraph& g) {
  g.resize(800, 500);
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  g.Redraw();
  g.replot(QCustomPlot::rpImmediateRefresh);
}

class GraphGaps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int g = 0; g < kChannelGraphCount; ++g) {
      owned.push_back(std::make_unique<PESGraph>());
      set.Graphs[static_cast<std::size_t>(g)] = owned.back().get();
    }
    set.InitGraph(1, 5, 60, false);
  }
  // The voltage graph over the whole run, volts 0 to 20.
  PESGraph& Voltage(const TDataSet& ds) {
    PESGraph& v = *set.Graphs[0];
    v.SetManualMinX(0);
    v.SetManualMaxX(ds.Rec.LastTime / 1000.0);
    v.SetManualMinY(0);
    v.SetManualMaxY(20);
    return v;
  }

  std::vector<std::unique_ptr<PESGraph>> owned;
  TChannelGraphSet set;
};

TEST_F(GraphGaps, ChannelGraphsDoNotJoinAcrossAGapLoadedOrLive) {
  for (const int interval : {30, 4}) {
    SCOPED_TRACE(interval);
    const bool gap = interval > 5;
    const auto ds = RunWithGap(interval);
    std::vector<TDataSet*> list{ds.get()};
    // The stretch of the gap, a few pixels in from the samples at its ends.
    const double from = Seconds(*ds, kBefore - 1), to = Seconds(*ds, kBefore);
    const double inset = (to - from) / 8;

    // A file opened.
    set.InitGraph(1, ds->Rec.PointCount, 1, true);
    set.ReloadGraphData(list, ckProMeter);
    PESGraph& loaded = Voltage(*ds);
    Show(loaded);
    EXPECT_GT(RedPixels(loaded, 0, from), 0);  // the line is drawn
    if (gap) {
      EXPECT_EQ(RedPixels(loaded, from + inset, to - inset), 0);
    } else {
      EXPECT_GT(RedPixels(loaded, from + inset, to - inset), 0);
    }
    // The channels of a data set read one time column: the temperature graph's two curves too.
    EXPECT_EQ(set.Graphs[kTempGraph]->SubsetData(1)->XData(), loaded.SubsetData(0)->XData());

    // Recorded: the points arrive one by one and only the new stretch is drawn each time.
    TDataSet recording;
    recording.Rec.LineColors[0] = kRed;
    std::vector<TDataSet*> recorded{&recording};
    set.InitGraph(1, 5, 1, true);
    set.ReloadGraphData(recorded, ckProMeter);
    PESGraph& live = Voltage(*ds);
    Show(live);
    for (int k = 0; k < ds->Rec.PointCount; ++k) {
      if (k >= set.Points()) set.GrowCapacity(set.Points() * 2);
      set.AddPointsToGraph(ds->Samples[static_cast<std::size_t>(k)], 0, k);
      live.PartialResetImage(std::max(k - 1, 0), 2);
      QTest::qWait(k % 8 == 0 ? 20 : 0);
    }
    ASSERT_TRUE(WaitForDeferredWork(TimersOf(live)));
    const QImage drawnLive = live.grab().toImage();
    EXPECT_GT(RedPixels(live, 0, from), 0);
    if (gap) {
      EXPECT_EQ(RedPixels(live, from + inset, to - inset), 0);
    } else {
      EXPECT_GT(RedPixels(live, from + inset, to - inset), 0);
    }
    live.replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_TRUE(drawnLive == live.grab().toImage());  // as a whole draw
  }
}

TEST(XYGraphGaps, AJoinedLineStopsAtAGapInTimeWhateverItsX) {
  for (const int interval : {30, 4}) {
    const auto ds = RunWithGap(interval);
    const TRangeIndex index(ds->Samples);
    const TXYSource source{&index, ds->Name(), kRed, nullptr};
    // By time (a curve sorted by X) and by amps (X running backwards, drawn as a scatter).
    for (const TXYChannel x : {TXYChannel::Time, TXYChannel::Amps}) {
      SCOPED_TRACE(::testing::Message() << "interval " << interval << ", x " << XYChannelKey(x));
      const TDataSet& d = *ds;
      const auto at = [&](int k) {
        const TSample& s = d.Samples[static_cast<std::size_t>(k)];
        return x == TXYChannel::Time ? s.Time / 1000.0 : double{s.Amps};
      };
      const double from = at(kBefore - 1), to = at(kBefore);
      const double inset = (to - from) / 8;
      PESGraph g;
      LoadXYGraph(g, std::span<const TXYSource>(&source, 1), {x, TXYChannel::Volts, true});
      ASSERT_TRUE(FitXYGraph(g));
      Show(g);
      EXPECT_GT(RedPixels(g, at(0), at(kBefore - 1)), 0);
      if (interval > 5) {
        EXPECT_EQ(RedPixels(g, from + inset, to - inset), 0);
      } else {
        EXPECT_GT(RedPixels(g, from + inset, to - inset), 0);
      }
    }
  }
}

}  // namespace
}  // namespace grendalux
