#pragma once
// The XY view: one channel of every listed data set against another, each data set as a
// cloud of points (optionally joined) in its own colour, restricted to a time range.

#include "analysis/RangeStats.h"
#include "analysis/XYPoints.h"
#include "graph/PESGraph.h"

#include <QString>

#include <span>
#include <vector>

namespace grendalux {

class TDataSet;

struct TXYChoice {
  TXYChannel X = TXYChannel::RPM;
  TXYChannel Y = TXYChannel::Thrust;
  bool Joined = false;  // a line through the points in time order
};

// The axis label of a channel, with its unit: "Thrust (g)", "Time (s)".
[[nodiscard]] QString XYChannelLabel(TXYChannel channel);

// One data set of the view: its samples (through their index), name and colour; with
// steps, the steps' figures stand for its samples, one point per step.
struct TXYSource {
  const TRangeIndex* Index = nullptr;
  QString Name;
  std::uint32_t Color = 0;  // 0x00BBGGRR
  const std::vector<analysis::TStep>* Steps = nullptr;
};

// Shapes the graph as the XY view of the sources over [from, to] (seconds; infinities for
// the whole data sets): one subset per source, the axes' labels and the title (which says
// when the points are steps). The ranges stay as they are; nothing is redrawn.
void LoadXYGraph(PESGraph& graph, std::span<const TXYSource> sources, const TXYChoice& choice,
                 double from = kWholeDataSetFrom, double to = kWholeDataSetTo);

// Sets both axes' manual ranges to the points with a little room around them; false, with
// the ranges unchanged, when the graph holds no point.
bool FitXYGraph(PESGraph& graph);

// The tracking read-out of point `point` of subset `subset`: "x, y  name", in the user's
// number format.
[[nodiscard]] QString XYReadout(const PESGraph& graph, int subset, int point, TXYChoice choice);

}  // namespace grendalux
