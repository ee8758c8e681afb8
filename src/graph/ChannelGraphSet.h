#pragma once
// The eight channel graphs (Voltage ... Thrust) and the operations that build, fill and
// widen them. The main window owns the controls; the command-line tool uses the same
// operations to draw data files without a window.

#include "core/Channels.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"
#include "plot/GraphScale.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace grendalux {

// Whether the data set holds readings of the Pro meter's channels (RPM, temperatures,
// thrust): any of their minima or maxima is not zero.
[[nodiscard]] bool HasProChannels(const TDataSetRecord& rec);

// The label of a data set's curve on graph `graph`: its name, and on the temperature graph
// which temperature the curve is (`subset` odd: Temp2).
[[nodiscard]] QString CurveLabel(int graph, int subset, const QString& name);

// The label a data set's curve is listed under in the graph's legend: as CurveLabel, but on
// the temperature graph none (the curve is left out of the legend) for a temperature the
// data set has no readings of, unless the meter chosen now (`kind`) reads temperatures.
[[nodiscard]] QString LegendLabel(int graph, int subset, const QString& name,
                                  const TDataSetRecord& rec, TConnectionKind kind);

class TChannelGraphSet {
 public:
  // Graphs[g] is the graph of page g (0 to 7).
  std::array<PESGraph*, kChannelGraphCount> Graphs{};
  // Number of annotations placed on each graph page, the number the next one gets.
  std::array<int, kGraphPageCount> AnnotationCount{};
  // Graphs whose points ReloadGraphData writes, bit g for graph g (the command-line tool
  // draws one graph and fills only that one).
  std::uint32_t FilledGraphs = (1u << kChannelGraphCount) - 1;
  // Re-applies the time markers; run once per data set by ReloadGraphData.
  std::function<void()> ApplyTimeMarkers;

  // Rebuilds the eight graphs empty for `dataSets` data sets of `points` points. Without
  // keepScale X runs from 0 to maxTime and Y from 0 to the default maximum; with it the
  // ranges, plotting method and annotation visibility stay as they were.
  void InitGraph(int dataSets, int points, float maxTime, bool keepScale);

  // Writes every data set into the graphs (labels, colours, styles, annotations, points).
  // RPM, Temp and Thrust get the points of data sets that hold those channels, and of every
  // data set while the Pro meter is chosen. When a
  // custom graph is given, the selected data set's annotations are copied onto it too.
  void ReloadGraphData(std::span<TDataSet* const> dataSets, TConnectionKind kind,
                       int selectedIndex = -1, PESGraph* customGraph = nullptr);

  // Raises the capacity of every channel graph to `points`, keeping what they hold: a
  // recording's curves already hold every point written, so growing needs no rebuild.
  void GrowCapacity(int points);

  // Writes one sample into all eight graphs at (subset, point).
  void AddPointsToGraph(const TSample& sample, int subset, int point);

  // Widen the ranges when the data come within `threshold` of their ends; true when a
  // range changed.
  bool ScaleGraphToFitData(const TDataSetRecord& rec, double threshold, double margin);
  bool ScaleGraphToFitTime(double seconds, double threshold, double margin);

  // The scale stored in a data file: Y of the five basic graphs, X of all eight.
  void ApplySavedScale(const TDataSetRecord& rec);
  // The graphs' current manual ranges.
  [[nodiscard]] TGraphScale Scale() const;

  // Points of the voltage graph: the capacity of every channel graph.
  [[nodiscard]] int Points() const { return Graphs[0] ? Graphs[0]->Points() : 0; }

 private:
  void FillCurves(const TDataSet& ds, int subset, bool withPro);
  void WriteChannels(const TSample& s, int subset, int point, bool withPro);
  void WriteTime(int dataSet, int point, float seconds);

  // Per data set, the time column its nine curves share: a day's recording keeps one copy
  // of its times, not one per channel. The curves are not joined across gaps in it.
  std::vector<std::shared_ptr<TCurveKeys>> FTimes;
};

}  // namespace grendalux
