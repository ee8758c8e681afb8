// The chart control's wheel zoom and the scroll bars of a zoomed graph.

#include "PESGraphFixture.h"
#include "graph/PESGraph.h"
#include "graph/QtTestApp.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace grendalux {
namespace {

class PESGraphZoom : public test::PESGraphFixture {
 protected:
  void SetUp() override {
    ShowFlatLine(1);
    g.SetAllowZooming(sgHorzPlusVertZooming);
    g.Options().ScrollingHorzZoom = g.Options().ScrollingVertZoom = true;
    DrawNow();
  }
  void Wheel(const QPoint& at, int delta) {
    QWheelEvent e(QPointF(at), g.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g, &e);
  }
};

TEST_F(PESGraphZoom, WheelZoomsAboutThePointerScrollsAndZoomsBackOut) {
  QSignalSpy in(&g, &PESGraph::ZoomIn), out(&g, &PESGraph::ZoomOut);
  const QPoint at = PixelOf(25, 5);
  const double x = g.xAxis->pixelToCoord(at.x()), y = g.yAxis->pixelToCoord(at.y());
  Wheel(at, 120);
  ASSERT_TRUE(g.IsZoomed());
  EXPECT_EQ(in.count(), 1);
  // What was under the pointer still is; each notch shows 80 % of the range.
  EXPECT_NEAR(g.xAxis->pixelToCoord(at.x()), x, 1e-9);
  EXPECT_NEAR(g.yAxis->pixelToCoord(at.y()), y, 1e-9);
  EXPECT_NEAR(g.xAxis->range().size(), 80, 1e-9);
  EXPECT_NEAR(g.yAxis->range().size(), 8, 1e-9);
  EXPECT_DOUBLE_EQ(g.ManualMaxX(), 100);  // the manual ranges stay for the undo

  // Scroll bars while zoomed; moving one keeps the zoomed width.
  ASSERT_NE(g.HorzScrollBar(), nullptr);
  ASSERT_NE(g.VertScrollBar(), nullptr);
  EXPECT_TRUE(g.HorzScrollBar()->isVisible());
  EXPECT_TRUE(g.VertScrollBar()->isVisible());
  EXPECT_FALSE(g.PlotRect().intersects(g.HorzScrollBar()->geometry()));
  g.HorzScrollBar()->setValue(g.HorzScrollBar()->maximum());
  EXPECT_NEAR(g.xAxis->range().upper, 100, 1e-9);
  EXPECT_NEAR(g.xAxis->range().size(), 80, 1e-9);
  g.VertScrollBar()->setValue(0);  // the top of the bar is the top of the range
  EXPECT_NEAR(g.yAxis->range().upper, 10, 1e-9);

  // Two more notches in, then out beyond the whole range: back to the manual ranges.
  Wheel(at, 240);
  EXPECT_NEAR(g.xAxis->range().size(), 51.2, 1e-9);
  EXPECT_EQ(out.count(), 0);
  Wheel(at, -120 * 4);
  EXPECT_FALSE(g.IsZoomed());
  EXPECT_EQ(out.count(), 1);
  EXPECT_DOUBLE_EQ(g.xAxis->range().lower, 0);
  EXPECT_DOUBLE_EQ(g.xAxis->range().upper, 100);
  EXPECT_DOUBLE_EQ(g.yAxis->range().upper, 10);
  EXPECT_FALSE(g.HorzScrollBar()->isVisible());
  EXPECT_FALSE(g.VertScrollBar()->isVisible());
  // Not zoomed, the wheel out does nothing.
  Wheel(at, -120);
  EXPECT_FALSE(g.IsZoomed());
  EXPECT_EQ(out.count(), 1);
}

TEST_F(PESGraphZoom, ZoomingOutStaysInsideTheWholeRangeAndBoxZoomGetsScrollBars) {
  const QRect r = g.PlotRect();
  // Near the left edge a notch out keeps the view inside 0 to 100.
  Wheel(PixelOf(50, 5), 360);
  Wheel(QPoint(r.left() + 2, r.center().y()), -120);
  EXPECT_GE(g.xAxis->range().lower, 0);
  EXPECT_LE(g.xAxis->range().upper, 100);
  g.UndoZoom();
  // A box zoom shows the bars too; without the scrolling options it shows none.
  g.ZoomToPixels(QRect(PixelOf(20, 8), PixelOf(40, 2)));
  EXPECT_TRUE(g.HorzScrollBar()->isVisible());
  g.UndoZoom();
  g.Options().ScrollingHorzZoom = g.Options().ScrollingVertZoom = false;
  g.ZoomToPixels(QRect(PixelOf(20, 8), PixelOf(40, 2)));
  EXPECT_TRUE(g.IsZoomed());
  EXPECT_FALSE(g.HorzScrollBar()->isVisible());
  EXPECT_FALSE(g.VertScrollBar()->isVisible());
}

}  // namespace
}  // namespace grendalux
