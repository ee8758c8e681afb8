// PESGraph's curves: the line through a scatter's points in time order (the XY view
// joined), cut to what the painter would draw of it: per pixel column, its first, lowest,
// highest and last point.

#include "graph/PESGraphItems.h"
#include "graph/PESGraphPixels.h"

#include <cmath>
#include <vector>

namespace grendalux {

void TPESCurve::ReduceScatterLine(const TCurveData& d, const TPixelMapping& map,
                                  double columnShift) {
  // Points in time order; a run of them within one pixel column draws that column from its
  // lowest to its highest point whatever lies between, so the run's first, lowest, highest
  // and last point (in their order) draw the same picture.
  struct TRunPoint {
    QPointF At;
    int Index = 0;
  };
  TRunPoint first, low, high, last;
  bool open = false;
  double column = 0;
  const auto flush = [&] {
    if (!open) return;
    const bool lowFirst = low.Index <= high.Index;
    int previous = first.Index;
    FLine.push_back(first.At);
    for (const TRunPoint* p : {lowFirst ? &low : &high, lowFirst ? &high : &low, &last}) {
      if (p->Index == previous || (p != &last && p->Index == last.Index)) continue;
      FLine.push_back(p->At);
      previous = p->Index;
    }
  };
  const int count = d.Used();
  const float* xs = d.XData();
  const float* ys = d.YData();
  const std::vector<int>& breaks = d.Keys().Breaks();
  auto nextBreak = breaks.cbegin();
  bool broken = false;  // the line breaks before the next point drawn
  QPointF pixel;
  for (int i = 0; i < count; ++i) {
    for (; nextBreak != breaks.cend() && *nextBreak <= i; ++nextBreak) broken |= *nextBreak == i;
    if (!map.Pixel(map.KeyPixel(xs[i]), ys[i], pixel)) continue;
    const double c = std::floor(pixel.x() + columnShift);
    if (open && c == column && !broken) {
      if (pixel.y() < low.At.y()) low = {pixel, i};
      if (pixel.y() > high.At.y()) high = {pixel, i};
      last = {pixel, i};
      continue;
    }
    flush();
    if (broken && !FLine.empty()) FLineRuns.push_back(static_cast<int>(FLine.size()));
    broken = false;
    open = true;
    column = c;
    first = low = high = last = {pixel, i};
  }
  flush();
}

}  // namespace grendalux
