#pragma once
// A shown 800x500 chart with `subsets` curves, both ranges fixed (x 0-100, y 0-10) and a
// flat line of 100 points at y = 5 in the first curve.

#include "graph/PESGraph.h"

#include <QTest>

#include <gtest/gtest.h>

namespace grendalux::test {

class PESGraphFixture : public ::testing::Test {
 protected:
  void ShowFlatLine(int subsets) {
    g.resize(800, 500);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.SetSubsets(subsets);
    g.SetPoints(100);
    g.SetManualScaleControlX(sgManualMinAndMax);
    g.SetManualScaleControlY(sgManualMinAndMax);
    g.SetManualMinX(0);
    g.SetManualMaxX(100);
    g.SetManualMinY(0);
    g.SetManualMaxY(10);
    for (int p = 0; p < 100; ++p) {
      g.SetXData(0, p, static_cast<float>(p));
      g.SetYData(0, p, 5.0f);
    }
  }
  // Draws now, laying out the plot rectangle.
  void DrawNow() {
    g.Redraw();
    g.replot(QCustomPlot::rpImmediateRefresh);
  }
  [[nodiscard]] QPoint PixelOf(double x, double y) const {
    return QPoint(static_cast<int>(g.xAxis->coordToPixel(x)),
                  static_cast<int>(g.yAxis->coordToPixel(y)));
  }
  PESGraph g;
};

}  // namespace grendalux::test
