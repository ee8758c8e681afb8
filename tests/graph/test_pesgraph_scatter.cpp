// Curves whose X goes back and forth (the XY view's clouds): a redraw that changes nothing
// reuses the pixels found, every change that can move them finds them anew, a joined line
// reduced per pixel column draws what every point draws (within a pixel), a joined line left
// out where the dots cover it draws what the whole line draws, and the point under the
// pointer is found among the pixels.

#include "graph/PESGraph.h"
#include "graph/PESGraphItems.h"
#include "graph/QtTestApp.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace grendalux {
namespace {

constexpr int kPoints = 40000;

// A wandering cloud in time order: X swings back and forth, both with noise; `shift` moves
// every point up.
void FillCloud(PESGraph& g, int subset, float shift, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  g.SetPoints(kPoints);
  g.ReserveSubset(subset, kPoints);
  for (int p = 0; p < kPoints; ++p) {
    const float t = static_cast<float>(p) * 0.0001f;
    g.SetXData(subset, p, 50.0f + 40.0f * std::sin(t * 3.1f) + noise(random));
    g.SetYData(subset, p, 5.0f + shift + 3.5f * std::cos(t * 1.3f) + 0.1f * noise(random));
  }
}

struct TLook {
  float Shift = 0;
  double MaxX = 100;
  QSize Size{800, 500};
  std::uint32_t Color = 0x0000C0;
  TPlottingMethod Method = sgPoint;
  int LineType = kLineNormal;
};

void Shape(PESGraph& g, const TLook& look) {
  g.resize(look.Size);
  g.SetSubsets(2);
  g.SetManualScaleControlX(sgManualMinAndMax);
  g.SetManualScaleControlY(sgManualMinAndMax);
  g.SetManualMinX(0);
  g.SetManualMaxX(look.MaxX);
  g.SetManualMinY(0);
  g.SetManualMaxY(10);
  g.SetSubsetColor(0, look.Color);
  g.SetSubsetColor(1, 0x008000);
  g.SetSubsetLineType(0, look.LineType);
  g.SetPlottingMethod(look.Method);
  FillCloud(g, 0, look.Shift, 7);
  FillCloud(g, 1, -2.0f, 11);
  g.Redraw();
  g.replot(QCustomPlot::rpImmediateRefresh);
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return n;
}

QImage Picture(PESGraph& g) { return g.grab().toImage(); }

TEST(PESGraphScatter, EachChangeDrawsWhatAFreshGraphDraws) {
  PESGraph g;
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  TLook look;
  Shape(g, look);
  const QImage first = Picture(g);
  const struct {
    const char* What;
    void (*Change)(TLook&);
  } changes[] = {
      {"the same again", [](TLook&) {}},
      {"the points moved", [](TLook& l) { l.Shift = 1.5f; }},
      {"the X axis", [](TLook& l) { l.MaxX = 80; }},
      {"the size", [](TLook& l) { l.Size = QSize(700, 520); }},
      {"the colour", [](TLook& l) { l.Color = 0xC00000; }},
      {"joined", [](TLook& l) { l.Method = sgPointsPlusLine; }},
      {"a wide line", [](TLook& l) { l.LineType = kLineSelected; }},
      {"a dashed line", [](TLook& l) { l.LineType = 1; }},
      {"a thin line again", [](TLook& l) { l.LineType = kLineNormal; }},
      {"a line only", [](TLook& l) { l.Method = sgLine; }},
      {"points again", [](TLook& l) { l.Method = sgPoint; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.What);
    c.Change(look);
    Shape(g, look);
    const QImage changed = Picture(g);
    PESGraph fresh;
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    Shape(fresh, look);
    EXPECT_EQ(DifferingPixels(changed, Picture(fresh)), 0);
  }
  // The first change really changed the picture.
  EXPECT_GT(DifferingPixels(first, Picture(g)), 1000);
}

TEST(PESGraphScatter, AJoinedLineReducedPerColumnDrawsWhatEveryPointDraws) {
  for (const TPlottingMethod method : {sgLine, sgPointsPlusLine}) {
    SCOPED_TRACE(method);
    PESGraph reduced, whole;
    whole.SetReduceCurves(false);
    for (PESGraph* g : {&reduced, &whole}) {
      g->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
      Shape(*g, {.Method = method});
    }
    const auto* curve = dynamic_cast<const TPESCurve*>(reduced.plottable(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_LT(curve->LastDrawnPoints(), kPoints / 2);  // runs within a column went
    // The same picture, but for a few pixels that a stretch shorter than a pixel column
    // lights or not by where it crosses the column's middle; each of them beside the line.
    const QImage a = Picture(reduced), b = Picture(whole);
    int inked = 0, differing = 0, astray = 0;
    const QRgb paper = a.pixel(a.width() - 2, a.height() - 2);
    const auto inkNear = [paper](const QImage& image, int x, int y) {
      for (int v = std::max(0, y - 1); v <= std::min(image.height() - 1, y + 1); ++v)
        for (int u = std::max(0, x - 1); u <= std::min(image.width() - 1, x + 1); ++u)
          if ((u != x || v != y) && image.pixel(u, v) != paper) return true;
      return false;
    };
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        inked += b.pixel(x, y) != paper ? 1 : 0;
        if (a.pixel(x, y) == b.pixel(x, y)) continue;
        ++differing;
        astray += inkNear(a, x, y) && inkNear(b, x, y) ? 0 : 1;
      }
    }
    EXPECT_LT(differing, inked / 10) << inked;
    EXPECT_EQ(astray, 0);
  }
}

// Joined clouds of points in time order, each the way a line through them could come out of
// the dots or fail to: the point at p of n.
struct TJoinedCloud {
  const char* What = "";
  float (*X)(int p, int n, float noise) = nullptr;
  float (*Y)(int p, int n, float noise) = nullptr;
  int BreakEvery = 0;  // a gap in time before every so many points
};

// Back and forth across the plot, a pixel or so of noise either way (the X axis spans 100,
// the Y axis 10, over some 750 by 450 pixels).
float SweepX(int p, int, float noise) {
  const float phase = static_cast<float>(p % 6000) / 6000.0f;
  return 10.0f + 80.0f * (1.0f - std::abs(2.0f * phase - 1.0f)) + 0.15f * noise;
}
float SweepY(int p, int n, float noise) {
  const float x = SweepX(p, n, 0.0f) / 100.0f;
  return 1.0f + 8.0f * x * x * x + 0.02f * noise;
}

// Pixel for pixel in these clouds. (Elsewhere a join between very short stretches can, now
// and then, light a pixel beside the line a little further out than the dots reach.)
TEST(PESGraphScatter, AJoinedLineLeftOutUnderItsDotsDrawsWhatTheWholeLineDraws) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const TJoinedCloud clouds[] = {
      {"a sweep back and forth", SweepX, SweepY},
      {"doubling back inside a pixel",
       [](int p, int n, float noise) {
         // Creeping right, every other point a third of a pixel back, now and then a jump.
         const float creep = 10.0f + 80.0f * static_cast<float>(p) / static_cast<float>(n);
         return creep + ((p & 1) != 0 ? -0.045f : 0.0f) + (p % 500 == 0 ? 3.0f * noise : 0.0f);
       },
       [](int p, int, float noise) {
         return 5.0f + 2.0f * std::sin(static_cast<float>(p) * 0.0005f) +
                ((p & 2) != 0 ? 0.007f : -0.007f) + 0.004f * noise;
       }},
      {"gaps in time", SweepX, SweepY, 997},
      {"points that are not numbers",
       [](int p, int n, float noise) { return p % 211 == 0 ? kNaN : SweepX(p, n, noise); },
       [](int p, int n, float noise) { return p % 101 == 0 ? kNaN : SweepY(p, n, noise); }},
      {"leaving the plot",
       [](int p, int n, float noise) { return 1.3f * SweepX(p, n, noise) - 16.0f; },
       [](int p, int n, float noise) { return 1.3f * SweepY(p, n, noise) - 0.3f; }},
      {"along the plot's edges",
       [](int p, int, float noise) {
         // Round the inside of the frame, within a pixel or so of it.
         const int side = (p / 2000) % 4;
         const float along = static_cast<float>(p % 2000) / 20.0f;
         const float in = 0.12f * std::abs(noise);
         return side == 0 ? in : side == 1 ? 100.0f - in : along;
       },
       [](int p, int, float noise) {
         const int side = (p / 2000) % 4;
         const float along = static_cast<float>(p % 2000) / 200.0f;
         const float in = 0.03f + 0.015f * std::abs(noise);
         return side == 2 ? in : side == 3 ? 10.0f - in : along;
       }},
  };
  constexpr int kEach = 60000;
  for (const TJoinedCloud& cloud : clouds) {
    SCOPED_TRACE(cloud.What);
    PESGraph cut, whole;
    whole.SetCutScatterLines(false);
    std::vector<QImage> pictures;
    for (PESGraph* g : {&cut, &whole}) {
      g->resize(800, 500);
      g->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
      g->SetSubsets(1);
      g->SetPoints(kEach);
      g->SetManualScaleControlX(sgManualMinAndMax);
      g->SetManualScaleControlY(sgManualMinAndMax);
      g->SetManualMinX(0);
      g->SetManualMaxX(100);
      g->SetManualMinY(0);
      g->SetManualMaxY(10);
      g->SetPlottingMethod(sgPointsPlusLine);
      g->SetSubsetColor(0, 0x0000C0);
      std::mt19937 random(5);
      std::normal_distribution<float> noise(0.0f, 1.0f);
      g->ReserveSubset(0, kEach);
      std::vector<int> breaks;
      for (int p = 0; p < kEach; ++p) {
        g->SetXData(0, p, cloud.X(p, kEach, noise(random)));
        g->SetYData(0, p, cloud.Y(p, kEach, noise(random)));
        if (cloud.BreakEvery > 0 && p > 0 && p % cloud.BreakEvery == 0) breaks.push_back(p);
      }
      g->SetSubsetBreaks(0, breaks);
      g->Redraw();
      g->replot(QCustomPlot::rpImmediateRefresh);
      pictures.push_back(Picture(*g));
    }
    const auto* curve = dynamic_cast<const TPESCurve*>(cut.plottable(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_LT(curve->LastDrawnPoints(), kEach / 4);  // most of the line went
    EXPECT_EQ(DifferingPixels(pictures[0], pictures[1]), 0);
  }
}

TEST(PESGraphScatter, CloudsMadeSideBySideDrawWhatOneByOneDraws) {
  // Enough points for the curves to be made on several cores before the replot; a second
  // set of axes moves them all, as a pan does.
  constexpr int kCurves = 4, kEach = 60000;
  for (const TPlottingMethod method : {sgPoint, sgPointsPlusLine}) {
    SCOPED_TRACE(method);
    PESGraph sideBySide, oneByOne;
    oneByOne.SetScattersSideBySide(false);
    std::vector<QImage> pictures;
    for (PESGraph* g : {&sideBySide, &oneByOne}) {
      g->resize(800, 500);
      g->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
      g->SetSubsets(kCurves);
      g->SetPoints(kEach);
      g->SetManualScaleControlX(sgManualMinAndMax);
      g->SetManualScaleControlY(sgManualMinAndMax);
      g->SetManualMinY(0);
      g->SetManualMaxY(10);
      g->SetPlottingMethod(method);
      for (int s = 0; s < kCurves; ++s) {
        g->SetSubsetColor(s, 0x300000u * static_cast<std::uint32_t>(s + 1) + 0x40u);
        std::mt19937 random(static_cast<unsigned>(s + 3));
        std::normal_distribution<float> noise(0.0f, 2.0f);
        g->ReserveSubset(s, kEach);
        for (int p = 0; p < kEach; ++p) {
          g->SetXData(s, p, 50.0f + 10.0f * static_cast<float>(s) + noise(random));
          g->SetYData(s, p, 5.0f + noise(random));
        }
      }
      for (const double maxX : {100.0, 120.0}) {
        g->SetManualMinX(maxX - 100);
        g->SetManualMaxX(maxX);
        g->Redraw();
        g->replot(QCustomPlot::rpImmediateRefresh);
        pictures.push_back(Picture(*g));
      }
    }
    EXPECT_EQ(DifferingPixels(pictures[0], pictures[2]), 0);
    EXPECT_EQ(DifferingPixels(pictures[1], pictures[3]), 0);
    EXPECT_GT(DifferingPixels(pictures[0], pictures[1]), 1000);  // the pan moved them
  }
}

TEST(PESGraphScatter, ThePointUnderThePointerIsFoundAmongThePixels) {
  PESGraph g;
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  Shape(g, {});
  // Every point measured, for comparison.
  const auto nearest = [&g](const QPoint& at, int& subset, int& point) {
    double best = std::numeric_limits<double>::infinity();
    for (int s = 0; s < g.Subsets(); ++s) {
      for (int p = 0; p < g.SubsetData(s)->Used(); ++p) {
        const double dx = g.xAxis->coordToPixel(g.XData(s, p)) - at.x();
        const double dy = g.yAxis->coordToPixel(g.YData(s, p)) - at.y();
        if (dx * dx + dy * dy < best) {
          best = dx * dx + dy * dy;
          subset = s;
          point = p;
        }
      }
    }
    return std::sqrt(best);
  };
  const auto distance = [&g](const QPoint& at, int s, int p) {
    return std::hypot(g.xAxis->coordToPixel(g.XData(s, p)) - at.x(),
                      g.yAxis->coordToPixel(g.YData(s, p)) - at.y());
  };
  for (const bool zoomed : {false, true}) {
    SCOPED_TRACE(zoomed ? "after the X axis changed, not yet drawn" : "as drawn");
    if (zoomed) g.SetManualMaxX(90);  // the pixels found before no longer hold
    int found = 0;
    for (const double x : {10.0, 30.0, 50.0, 50.3, 70.0, 89.0}) {
      for (const double y : {1.5, 3.0, 5.0, 7.5, 9.9}) {
        const QPoint at(static_cast<int>(g.xAxis->coordToPixel(x)),
                        static_cast<int>(g.yAxis->coordToPixel(y)));
        int bestSubset = -1, bestPoint = -1;
        const double best = nearest(at, bestSubset, bestPoint);
        int subset = -1, point = -1;
        const bool hit = g.DataPointAt(at, subset, point);
        // Found when a point lies in reach (hot spots reach 6 pixels at most), and then no
        // more than a pixel and a half further off than the nearest.
        if (best < 4.5) {
          EXPECT_TRUE(hit) << x << ", " << y;
        } else if (best > 6.5) {
          EXPECT_FALSE(hit) << x << ", " << y;
        }
        if (!hit) continue;
        ++found;
        EXPECT_LE(distance(at, subset, point), best + 1.5) << x << ", " << y;
      }
    }
    EXPECT_GT(found, 5);
  }
}

}  // namespace
}  // namespace grendalux
