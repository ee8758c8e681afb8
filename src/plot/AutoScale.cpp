/*
 * Finds axis ranges in one pass over the data, from start values that the data can only push
 * outwards. The channel graph takes its Y top from the channel maxima and leaves X to
 * AutoScaleTime.
 */
#include "plot/AutoScale.h"

#include <algorithm>
#include <cmath>

namespace grendalux {

TAxisRange AutoScaleTime(std::span<const TAutoScaleInput> dataSets) {
  TAxisRange x{0, kAutoScaleStart};
  for (const TAutoScaleInput& d : dataSets) {
    if (d.LastTimeMs == 0) continue;
    const double s = static_cast<double>(d.LastTimeMs) / 1000.0;
    // A recording of 60000 ms is 60 s and asks for a top of 61.2.
    const double g = s + s * kAutoScaleMargin;
    if (g > x.Max) x.Max = g;
  }
  return x;
}

TAutoScaleRanges AutoScaleChannelGraph(int page, std::span<const TAutoScaleInput> dataSets) {
  TAutoScaleRanges r;
  for (const TAutoScaleInput& d : dataSets) {
    double c = 0;
    if (page == kTempGraph) {
      c = std::max(d.Stats[chTemp1].Max, d.Stats[chTemp2].Max);
    } else {
      c = d.Stats[static_cast<std::size_t>(GraphChannel(page))].Max;
    }
    // Maxima of zero or less never pass the starting top of 0.1.
    if (c + c * kAutoScaleMargin > r.Y.Max) r.Y.Max = c + c * kAutoScaleMargin;
  }
  r.X = AutoScaleTime(dataSets);
  return r;
}

// Values -10 and 20 give -10.5 to 21; an empty span returns the start values, with Min above Max.
TAxisRange AutoScaleTrace(std::span<const float> values) {
  TAxisRange r{kTraceStartMin, kTraceStartMax};
  for (const float v : values) {
    // 5 % of the value's size on either side, so negative values stay inside the range.
    const double y = v, margin = kTraceMargin * std::abs(y);
    if (y - margin < r.Min) r.Min = y - margin;
    if (y + margin > r.Max) r.Max = y + margin;
  }
  return r;
}

}  // namespace grendalux
