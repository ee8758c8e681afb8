// The chart control: storage, ranges, axes, annotations, zoom, hot spots and reset.

#include "PESGraphFixture.h"
#include "graph/PESGraph.h"
#include "graph/PESGraphItems.h"
#include "graph/QtTestApp.h"
#include "support/EventWaits.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace grendalux {
namespace {

using testing::TimersOf;
using testing::WaitForDeferredWork;

// Every test starts from the same laid-out chart: curve 0 is flat at y = 5 for x 0 to 99, and
// curve 1 exists but has no point written. The immediate draw in the set-up matters because tests
// turn graph units into mouse pixels, which needs a plot rectangle already laid out.
class PESGraphTest : public test::PESGraphFixture {
 protected:
  void SetUp() override {
    ShowFlatLine(2);
    DrawNow();
  }
};

TEST_F(PESGraphTest, StoresPointsAndCurveSettings) {
  EXPECT_EQ(g.Subsets(), 2);
  EXPECT_EQ(g.Points(), 100);
  EXPECT_EQ(g.XData(0, 42), 42.0f);
  EXPECT_EQ(g.YData(0, 42), 5.0f);
  EXPECT_EQ(g.YData(1, 42), 0.0f);  // never written
  // With Points at 100 the valid indices are 0 to 99, so 100 is the first one out. Neither the
  // write nor the read there grows the curve.
  g.SetYData(1, 100, 7.0f);         // beyond Points: ignored
  EXPECT_EQ(g.YData(1, 100), 0.0f);
  g.SetSubsetLabel(1, QStringLiteral("New Graph [1]"));
  g.SetSubsetColor(1, 0xFF0000);
  g.SetSubsetLineType(1, kLineRecording);
  EXPECT_EQ(g.SubsetLabel(1), QStringLiteral("New Graph [1]"));
  EXPECT_EQ(g.SubsetColor(1), 0xFF0000u);
  EXPECT_EQ(g.SubsetLineType(1), kLineRecording);
  EXPECT_EQ(ColorFromRef(0xFF0000), QColor(0, 0, 255));  // 0x00BBGGRR: blue
  // Green 0x80 stays in the middle byte and blue 0x80 goes to the top one, with red 0 at the
  // bottom: 0x808000.
  EXPECT_EQ(RefFromColor(QColor(0, 0x80, 0x80)), 0x808000u);
}

TEST_F(PESGraphTest, ShowsExactlyTheManualRanges) {
  // The axis ranges are read straight after the setters, with no redraw between, so the setters
  // themselves must move the axes. The odd bounds would show up any rounding to a tick.
  g.SetManualMinX(1.25);
  g.SetManualMaxX(73.75);
  g.SetManualMaxY(12.5);
  EXPECT_DOUBLE_EQ(g.ManualMaxX(), 73.75);
  EXPECT_DOUBLE_EQ(g.xAxis->range().lower, 1.25);
  EXPECT_DOUBLE_EQ(g.xAxis->range().upper, 73.75);
  EXPECT_DOUBLE_EQ(g.yAxis->range().upper, 12.5);
}

TEST_F(PESGraphTest, YSettingsActOnTheWorkingAxis) {
  // One subset per axis: subset 0 on axis 0, subset 1 on axis 1. The fixture set its Y range
  // before the second axis existed, so axis 1 gets its own scale control and limits below, while
  // axis 0 must still read 10.
  g.SetMultiAxesSubsets({1, 1});
  ASSERT_EQ(g.AxisCount(), 2);
  EXPECT_EQ(g.AxisOfSubset(1), 1);
  g.SetWorkingAxis(1);
  g.SetManualScaleControlY(sgManualMinAndMax);
  g.SetManualMinY(70);
  g.SetManualMaxY(180);
  g.SetYAxisLabel(QStringLiteral("Thrust (g)"));
  g.SetWorkingAxis(0);
  EXPECT_DOUBLE_EQ(g.ManualMaxY(), 10);
  g.SetWorkingAxis(1);
  EXPECT_DOUBLE_EQ(g.ManualMinY(), 70);
  EXPECT_DOUBLE_EQ(g.ManualMaxY(), 180);
  EXPECT_EQ(g.YAxisLabel(), QStringLiteral("Thrust (g)"));
  g.SetWorkingAxis(5);  // no such axis
  EXPECT_EQ(g.WorkingAxis(), 1);
}

TEST_F(PESGraphTest, PixelsConvertToGraphUnitsInsideThePlotRectangle) {
  const QRect r = g.PlotRect();
  ASSERT_GT(r.width(), 100);
  double x = 0, y = 0;
  // Pixel y grows downwards, so the bottom left corner is the graph's (0, 0). The tolerances allow
  // about a pixel: 100 units over at most 800 pixels is at least 0.125 a pixel.
  ASSERT_TRUE(g.PixelToGraph(0, r.left(), r.bottom(), x, y));
  EXPECT_NEAR(x, 0, 0.2);
  EXPECT_NEAR(y, 0, 0.05);
  ASSERT_TRUE(g.PixelToGraph(0, r.right(), r.top(), x, y));
  EXPECT_NEAR(x, 100, 0.2);
  EXPECT_NEAR(y, 10, 0.05);
  EXPECT_FALSE(g.PixelToGraph(3, 0, 0, x, y));
}

TEST_F(PESGraphTest, AGraphResizedWhileHiddenFitsItsNewSizeWhenShown) {
  g.hide();
  g.resize(500, 300);
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  // No explicit draw comes before this read: showing the widget must be enough to lay it out
  // again.
  const QRect r = g.PlotRect();
  EXPECT_LT(r.right(), 500);
  EXPECT_LT(r.bottom(), 300);
  EXPECT_GT(r.width(), 300);  // laid out for the new size, not left at the old one
  double x = 0, y = 0;
  ASSERT_TRUE(g.PixelToGraph(0, r.right(), r.top(), x, y));
  EXPECT_NEAR(x, 100, 0.3);
  EXPECT_NEAR(y, 10, 0.05);
}

TEST_F(PESGraphTest, ZoomInAndUndoRaiseTheirNotifications) {
  g.SetAllowZooming(sgHorzPlusVertZooming);
  QSignalSpy in(&g, &PESGraph::ZoomIn), out(&g, &PESGraph::ZoomOut);
  // The two points are opposite corners of the zoom box: y = 8 lies above y = 2 on the screen, so
  // the drag runs from top left to bottom right. PixelOf cuts to whole pixels, hence the loose
  // limits below.
  const QPoint a = PixelOf(20, 8), b = PixelOf(40, 2);
  QTest::mousePress(&g, Qt::LeftButton, {}, a);
  QTest::mouseMove(&g, (a + b) / 2);
  QTest::mouseMove(&g, b);
  QTest::mouseRelease(&g, Qt::LeftButton, {}, b);
  ASSERT_EQ(in.count(), 1);
  EXPECT_TRUE(g.IsZoomed());
  EXPECT_NEAR(g.xAxis->range().lower, 20, 0.5);
  EXPECT_NEAR(g.xAxis->range().upper, 40, 0.5);
  EXPECT_NEAR(g.yAxis->range().upper, 8, 0.1);
  EXPECT_DOUBLE_EQ(g.ManualMaxX(), 100);  // the manual range is kept for the undo
  g.UndoZoom();
  EXPECT_EQ(out.count(), 1);
  EXPECT_FALSE(g.IsZoomed());
  EXPECT_DOUBLE_EQ(g.xAxis->range().upper, 100);
  g.UndoZoom();  // not zoomed: nothing to report
  EXPECT_EQ(out.count(), 1);
}

TEST_F(PESGraphTest, APressOnADataPointIsAHotSpotNotAClick) {
  g.SetAllowDataHotSpots(true);
  g.SetHotSpotSize(sgLargeHotSpots);
  QSignalSpy hot(&g, &PESGraph::DataHotSpot), click(&g, &PESGraph::Clicked);
  QTest::mouseClick(&g, Qt::LeftButton, {}, PixelOf(30, 5));
  ASSERT_EQ(hot.count(), 1);
  // The first argument is the curve, not the point: the point pressed is number 30.
  EXPECT_EQ(hot.at(0).at(0).toInt(), 0);
  EXPECT_EQ(click.count(), 0);
  // Four units above the flat line is 40 % of the plot height, out of reach even for the large hot
  // spot, so the press counts as a plain click.
  QTest::mouseClick(&g, Qt::LeftButton, {}, PixelOf(30, 9));
  EXPECT_EQ(hot.count(), 1);
  EXPECT_EQ(click.count(), 1);
}

TEST_F(PESGraphTest, CrossHairReportsTheSubsetAndPointUnderIt) {
  g.SetCursorMode(sgCrossHair);
  g.SetMouseCursorControl(true);
  QSignalSpy moved(&g, &PESGraph::CursorMoved);
  // Slightly above the line, at x = 61. Points are several pixels apart, so the cut to whole
  // pixels cannot shift the nearest one to 60 or 62.
  QTest::mouseMove(&g, PixelOf(61, 5.2));
  ASSERT_GE(moved.count(), 1);
  EXPECT_EQ(g.CursorSubset(), 0);
  EXPECT_EQ(g.CursorPoint(), 61);
  QTest::keyClick(&g, Qt::Key_Right);
  EXPECT_EQ(g.CursorPoint(), 62);
}

TEST_F(PESGraphTest, AnnotationsAndVerticalLinesKeepTheirSettings) {
  g.SetGraphAnnotationX(3000, 12.5);
  g.SetGraphAnnotationY(3000, 4.5);
  g.SetGraphAnnotationText(3000, QStringLiteral("peak"));
  g.SetGraphAnnotationType(3000, kAnnotationMarkCross);
  g.SetGraphAnnotationColor(3000, 0x0000FF);
  g.SetGraphAnnotationText(3001, QStringLiteral("beyond the last number"));
  EXPECT_DOUBLE_EQ(g.GraphAnnotationX(3000), 12.5);
  EXPECT_EQ(g.GraphAnnotationText(3000), QStringLiteral("peak"));
  EXPECT_EQ(g.GraphAnnotationType(3000), kAnnotationMarkCross);
  EXPECT_EQ(g.GraphAnnotationColor(3000), 0x0000FFu);
  EXPECT_TRUE(g.GraphAnnotationText(3001).isEmpty());
  g.SetAllGraphAnnotationColors(0x00FF00);
  EXPECT_EQ(g.GraphAnnotationColor(3000), 0x00FF00u);
  // Sizes above 100 are held at 100.
  g.SetGraphAnnotationTextSize(120);
  EXPECT_EQ(g.GraphAnnotationTextSize(), 100);

  g.SetVertLineX(9, 33.5);
  g.SetVertLineType(9, kVertLineShown);
  g.SetVertLineColor(9, 0x0000FF);
  g.SetVertLineText(9, QStringLiteral("|h 9"));
  EXPECT_EQ(g.VertLineType(9), kVertLineShown);
  EXPECT_DOUBLE_EQ(g.VertLineX(9), 33.5);
  EXPECT_EQ(g.VertLineType(10), kVertLineNone);
  g.replot(QCustomPlot::rpImmediateRefresh);  // draws them without trouble
}

TEST_F(PESGraphTest, ResetBringsBackTheDefaultLook) {
  g.SetGraphForeColor(0x00FFFF);
  g.SetPlottingMethod(sgPoint);
  g.SetGraphAnnotationText(5, QStringLiteral("x"));
  g.SetMainTitle(QStringLiteral("Volts"));
  g.Reset();
  EXPECT_EQ(g.Subsets(), 0);
  EXPECT_EQ(g.Points(), 0);
  EXPECT_EQ(g.GraphBackColor(), 0xFFFFFFu);
  EXPECT_EQ(g.DeskColor(), 0xFFFFFFu);
  EXPECT_EQ(g.GraphForeColor(), 0x000000u);
  EXPECT_EQ(g.TextColor(), 0x000000u);
  EXPECT_EQ(g.DataPrecision(), 3);
  EXPECT_EQ(g.PlottingMethod(), sgLine);
  EXPECT_EQ(g.GridLineControl(), sgGridBoth);
  EXPECT_EQ(g.LegendLocation(), sgLegendTop);
  EXPECT_TRUE(g.GraphAnnotationText(5).isEmpty());
  EXPECT_TRUE(g.MainTitle().isEmpty());
}

TEST_F(PESGraphTest, LineStylesLookClearlyDifferent) {
  // Normal, recording and selected curves differ in weight at least.
  g.SetSubsetLineType(0, kLineNormal);
  const QPen normal = g.plottable(0)->pen();
  g.SetSubsetLineType(0, kLineRecording);
  const QPen recording = g.plottable(0)->pen();
  g.SetSubsetLineType(0, kLineSelected);
  const QPen selected = g.plottable(0)->pen();
  // Each style must be more than one pixel wider than the one before; a normal width of 1 would
  // need a recording width above 2.
  EXPECT_LT(normal.widthF() + 1, recording.widthF());
  EXPECT_LT(recording.widthF() + 1, selected.widthF());
}

TEST_F(PESGraphTest, LivePointsRedrawTheCurvesOnlyAndAtMostOncePerFrame) {
  ASSERT_TRUE(WaitForDeferredWork(TimersOf(g)));  // the set-up's queued replots are done
  auto* curve = dynamic_cast<TPESCurve*>(g.plottable(0));
  ASSERT_NE(curve, nullptr);
  // QCustomPlot emits afterReplot for a replot of the whole plot, not for one layer drawn alone,
  // so this count tells the two apart.
  QSignalSpy fullReplots(&g, &QCustomPlot::afterReplot);
  const int before = curve->LastDrawnPoints();

  // A burst of points inside the ranges: the curves' layer is drawn once, the rest not.
  for (int p = 100; p < 110; ++p) {
    // Points must grow first, since a write at or beyond Points is dropped. The x values run from
    // 50.5 to 59.5 and y is 6, so no range has to move.
    g.SetPoints(p + 1);
    g.SetXData(0, p, static_cast<float>(p - 50) + 0.5f);
    g.SetYData(0, p, 6.0f);
    // Starts one point back so that the segment joining the new point to the last one is drawn
    // too.
    g.PartialResetImage(p - 1, 2);
  }
  ASSERT_TRUE(WaitForDeferredWork(TimersOf(g)));
  EXPECT_EQ(fullReplots.count(), 0);
  EXPECT_GT(curve->LastDrawnPoints(), before);
  EXPECT_EQ(g.SubsetData(0)->Used(), 110);

  // A point that moves a range draws the whole plot, once.
  g.SetManualMaxY(20);
  g.PartialResetImage(109, 1);
  g.PartialResetImage(109, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fullReplots.count() > 0; }, 5000));
  // Waiting for the first replot is not enough: a second one still queued would be missed by the
  // count below.
  ASSERT_TRUE(WaitForDeferredWork(TimersOf(g)));
  EXPECT_EQ(fullReplots.count(), 1);
}

// Paint events' regions of a widget, as they come.
class TPaintRegions : public QObject {
 public:
  explicit TPaintRegions(QWidget* w) { w->installEventFilter(this); }
  std::vector<QRect> Rects;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Records the bounding rectangle of the painted region. Returning false lets the widget go on
    // to paint itself; true would swallow the event.
    if (e->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
};

// Counts pixels whose red, green and blue differences add up to more than the tolerance: 20 in
// each channel makes 60 and is not counted by default. Images of different sizes count as wholly
// different.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance = 60) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
              std::abs(p.blue() - q.blue()) >
          tolerance)
        ++n;
    }
  }
  return n;
}

TEST_F(PESGraphTest, LivePointsRepaintOnlyTheirTailAndLookAsAWholeDraw) {
  struct TCase {
    int Subset;
    TPlottingMethod Method;
    int LineType;
    float Left, Step, Base, Swing;  // x of the first point, x step, y and its zig-zag
    int Points;
  };
  const TCase cases[] = {
      {0, sgLine, kLineNormal, 10.5f, 1.0f, 2.0f, 2.5f, 30},  // zig-zag with a gap
      {0, sgPointsPlusLine, kLineNormal, 60.5f, 1.0f, 2.0f, 2.5f, 30},
      {1, sgLine, 1, 20.5f, 0.15f, 8.5f, 0.0f, 150},  // a new dashed curve, a pixel a point
      // The recording's heavy line, zig-zagging: the joins of the stretches must not show.
      {0, sgLine, kLineRecording, 70.5f, 0.5f, 3.0f, 1.5f, 40},
  };
  // The next free index of each curve, carried from case to case: curve 0 takes 100 to 129, then
  // 130 to 159, and 160 to 199 in the last case.
  int next[2] = {100, 0};  // the first curve has its flat line already
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.Method << ", line " << c.LineType);
    g.SetPlottingMethod(c.Method);
    g.SetSubsetLineType(c.Subset, c.LineType);
    // The style change may cause whole draws, so these are finished before the spies start
    // counting.
    g.replot(QCustomPlot::rpImmediateRefresh);
    ASSERT_TRUE(WaitForDeferredWork(TimersOf(g)));
    const QImage before = g.grab().toImage();
    TPaintRegions paints(&g);
    QSignalSpy fullReplots(&g, &QCustomPlot::afterReplot);

    // A point per display frame or so.
    int& p = next[c.Subset];
    for (int i = 0; i < c.Points; ++i, ++p) {
      // Never lowers Points: curve 1 starts at index 0 while curve 0 already holds 160 points.
      g.SetPoints(std::max(g.Points(), p + 1));
      g.SetXData(c.Subset, p, c.Left + c.Step * static_cast<float>(i));
      // Point 17 of each zig-zag case is NaN, which breaks the line there; the dashed case has no
      // swing and so no gap.
      const bool gap = c.Swing > 1 && i == 17;
      g.SetYData(c.Subset, p, gap ? NAN : c.Base + static_cast<float>(p % 3) * c.Swing);
      g.PartialResetImage(std::max(p - 1, 0), 2);
      // Three points in four only let pending events run, so one frame may have to draw several
      // points.
      QTest::qWait(p % 4 == 0 ? 20 : 0);
    }
    ASSERT_TRUE(WaitForDeferredWork(TimersOf(g)));  // the last frame's tail is drawn
    EXPECT_EQ(fullReplots.count(), 0);
    ASSERT_FALSE(paints.Rects.empty());
    const QRect area = g.axisRect()->rect();
    // Checked before the next grab, which paints the whole widget and would add a full-size
    // rectangle.
    for (const QRect& r : paints.Rects) {
      EXPECT_LT(r.width() * r.height(), area.width() * area.height() / 4) << r.x() << "," << r.y();
    }
    const QImage live = g.grab().toImage();
    // Without this, the comparison below would also pass if no point had been drawn.
    EXPECT_GT(DifferingPixels(before, live), 100);  // the new points are there

    g.replot(QCustomPlot::rpImmediateRefresh);
    const QImage whole = g.grab().toImage();
    // Zero tolerance, so a smoothed edge drawn twice or a tail cut short would fail.
    EXPECT_EQ(DifferingPixels(live, whole, 0), 0);  // not a pixel apart
  }
}

}  // namespace
}  // namespace grendalux
