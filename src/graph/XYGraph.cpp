/*
 * Fills a PESGraph with one channel plotted against another, fits its axes to the points and words
 * the tracking read-out. LoadXYGraph first gathers a series for each source, because the graph
 * must be sized for the longest one before points are written into it. FitXYGraph works from the
 * points the graph holds, so it belongs after a load. XYReadout reads the same stored points and
 * takes the channel choice only for its decimals, so it must be given the choice the graph was
 * loaded with.
 */
#include "graph/XYGraph.h"

#include "core/ChannelTable.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

// Room left around the points by a fit, as a share of their span.
constexpr double kFitMargin = 0.05;

// Decimals of a read-out value by channel; the derived ones get three.
int Decimals(TXYChannel c) {
  // The test also keeps derived channels, numbered from kChannelCount up, away from the
  // ChannelInfo lookup.
  const int channel = static_cast<int>(c);
  return channel < kChannelCount ? ChannelInfo(channel).ReadoutDecimals : 3;
}

}  // namespace

QString XYChannelLabel(TXYChannel channel) {
  switch (channel) {
    case TXYChannel::GramsPerWatt:
      return QStringLiteral("Thrust per Watt (g/W)");
    case TXYChannel::Time:
      return QStringLiteral("Time (s)");
    default:
      return ChannelText(ChannelInfo(static_cast<int>(channel)).XYLabel);
  }
}

void LoadXYGraph(PESGraph& graph, std::span<const TXYSource> sources, const TXYChoice& choice,
                 double from, double to) {
  const int count = static_cast<int>(sources.size());
  graph.SetMultiAxesSubsets({});
  // The graph keeps at least one subset even without sources; that one is emptied and left unnamed
  // below.
  graph.SetSubsets(std::max(1, count));
  std::vector<TXYSeries> series;
  series.reserve(sources.size());
  // Starting from 1 keeps the point count handed to the graph above zero when every series is
  // empty.
  std::size_t most = 1;
  bool steps = false;
  for (const TXYSource& s : sources) {
    steps = steps || s.Steps;
    if (!s.Index) {
      // An empty series holds the place of a source without an index, so that series[k] still
      // belongs to sources[k].
      series.emplace_back();
    } else if (s.Steps) {
      series.push_back(XYStepPoints(*s.Index, *s.Steps, choice.X, choice.Y, from, to));
    } else {
      series.push_back(XYPoints(*s.Index, choice.X, choice.Y, from, to));
    }
    most = std::max(most, series.back().X.size());
  }
  graph.SetPoints(static_cast<int>(std::min<std::size_t>(most, INT_MAX)));
  if (count == 0) {
    graph.ReserveSubset(0, 0);
    graph.SetSubsetLabel(0, QString());
  }
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const TXYSeries& xy = series[k];
    // A data set without points here (no Pro channels, or none in the range) keeps its
    // entry in the legend, saying so, so that its absence is not taken for a fault.
    graph.SetSubsetLabel(
        i, xy.X.empty() ? sources[k].Name + QStringLiteral(" (no points)") : sources[k].Name);
    graph.SetSubsetColor(i, sources[k].Color);
    graph.SetSubsetLineType(i, 0);
    const int n = static_cast<int>(std::min<std::size_t>(xy.X.size(), INT_MAX));
    graph.ReserveSubset(i, n);
    for (int p = 0; p < n; ++p) {
      graph.SetXData(i, p, static_cast<float>(xy.X[static_cast<std::size_t>(p)]));
      graph.SetYData(i, p, static_cast<float>(xy.Y[static_cast<std::size_t>(p)]));
    }
    // Joined, the line stops at gaps in time, whatever the axes show.
    graph.SetSubsetBreaks(i, xy.Breaks);
  }
  graph.SetPlottingMethod(choice.Joined ? sgPointsPlusLine : sgPoint);
  graph.SetXAxisLabel(XYChannelLabel(choice.X));
  graph.SetYAxisLabel(XYChannelLabel(choice.Y));
  graph.SetMainTitle(XYChannelLabel(choice.Y) + QStringLiteral(" against ") +
                     XYChannelLabel(choice.X) + (steps ? QStringLiteral(", by step") : QString()));
}

bool FitXYGraph(PESGraph& graph) {
  // The limits start inverted, low at plus infinity and high at minus infinity, so the first
  // finite point sets all four.
  double xLo = std::numeric_limits<double>::infinity(), xHi = -xLo;
  double yLo = xLo, yHi = -xLo;
  for (int s = 0; s < graph.Subsets(); ++s) {
    const TCurveData* d = graph.SubsetData(s);
    if (!d) continue;
    for (int p = 0; p < d->Used(); ++p) {
      const double x = d->X(p), y = d->Y(p);
      // A point counts only if both coordinates are finite; otherwise its good half would still
      // stretch one axis.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      xLo = std::min(xLo, x);
      xHi = std::max(xHi, x);
      yLo = std::min(yLo, y);
      yHi = std::max(yHi, y);
    }
  }
  // Still inverted limits mean no usable point was found. Returning here, before the first setter,
  // leaves the graph's zoom and ranges alone.
  if (!(xLo <= xHi)) return false;
  const auto widen = [](double& lo, double& hi) {
    const double span = hi - lo;
    // A span of 0 to 100 gets 5 on each side, giving -5 to 105. If all values are equal the room
    // comes from the value itself, at least 1: 10 becomes 9 to 11, and 200 becomes 190 to 210.
    // Without that the range would have no width.
    const double room = span > 0 ? span * kFitMargin : std::max(1.0, std::abs(lo) * kFitMargin);
    lo -= room;
    hi += room;
  };
  widen(xLo, xHi);
  widen(yLo, yHi);
  graph.UndoZoom();
  graph.SetManualScaleControlX(sgManualMinAndMax);
  graph.SetManualMinX(xLo);
  graph.SetManualMaxX(xHi);
  // Axis 0 is selected before the Y setters, which take no axis number of their own.
  graph.SetWorkingAxis(0);
  graph.SetManualScaleControlY(sgManualMinAndMax);
  graph.SetManualMinY(yLo);
  graph.SetManualMaxY(yHi);
  return true;
}

QString XYReadout(const PESGraph& graph, int subset, int point, TXYChoice choice) {
  const TCurveData* d = graph.SubsetData(subset);
  // An unknown subset or a point outside the used ones gives an empty string.
  if (!d || point < 0 || point >= d->Used()) return {};
  return QStringLiteral("%1, %2  %3")
      .arg(FormatFixed(d->X(point), Decimals(choice.X)),
           FormatFixed(d->Y(point), Decimals(choice.Y)), graph.SubsetLabel(subset));
}

}  // namespace grendalux
