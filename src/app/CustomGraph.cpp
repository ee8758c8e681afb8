/*
 * Turns a channel choice and a data set into a graph with one trace and one Y axis per channel.
 * CustomTraceChannels fixes which channel is which trace; set-up and loading both use it, so axis
 * labels and samples agree. Loading shapes the graph first and then fills it.
 */
#include "app/CustomGraph.h"

#include "core/ChannelTable.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"

#include <memory>

namespace grendalux {

// With channels 0, 2 and 3 ticked the result is {0, 2, 3}, so channel 2 is trace 1. Ticked
// channels after the fifth are left out.
std::vector<int> CustomTraceChannels(const TCustomChannels& channels) {
  std::vector<int> traces;
  for (int ch = 0; ch < kChannelCount && static_cast<int>(traces.size()) < kMaxCustomTraces; ++ch) {
    if (channels[static_cast<std::size_t>(ch)]) traces.push_back(ch);
  }
  return traces;
}

void SetupCustomGraph(PESGraph& graph, const TCustomChannels& channels, int points) {
  const std::vector<int> traces = CustomTraceChannels(channels);
  const int n = static_cast<int>(traces.size());
  graph.SetSubsets(n);
  graph.SetPoints(points);
  // One entry per axis, each giving that axis a single subset.
  graph.SetMultiAxesSubsets(std::vector<int>(static_cast<std::size_t>(n), 1));
  graph.SetXAxisLabel(QStringLiteral("Seconds"));
  for (int j = 0; j < n; ++j) {
    const QString label = ChannelText(ChannelInfo(traces[static_cast<std::size_t>(j)]).AxisLabel);
    // Chosen first, because the Y axis settings below go to the working axis.
    graph.SetWorkingAxis(j);
    graph.SetYAxisLabel(label);
    graph.SetSubsetLabel(j, label);
    graph.SetManualScaleControlY(sgManualMinAndMax);
  }
  graph.SetManualScaleControlX(sgManualMinAndMax);
  graph.SetAllowZooming(sgHorzPlusVertZooming);
  graph.SetShowAnnotations(true);
  graph.SetAnnotationsInFront(true);
  TGraphOptions& o = graph.Options();
  o.ShowGraphAnnotations = true;
  o.AllowAxisPage = true;
  o.NullDataGaps = true;
  o.PrepareImages = true;
  o.NoHelp = true;
  o.NoCustomParms = true;
  graph.Redraw();
}

void LoadCustomGraphData(PESGraph& graph, const TCustomChannels& channels,
                         const TDataSet& dataSet) {
  SetupCustomGraph(graph, channels, dataSet.Rec.PointCount);
  const std::vector<int> traces = CustomTraceChannels(channels);
  // Bounded by both the stored count and the samples present: 1000 points with 900 samples gives
  // 900, and a negative count gives 0.
  const std::size_t count = std::min<std::size_t>(
      dataSet.Samples.size(), static_cast<std::size_t>(std::max(0, dataSet.Rec.PointCount)));
  // The traces are one data set's: they share its times, and none is joined across a gap.
  auto times = std::make_shared<TCurveKeys>();
  times->BreakAtGaps();
  for (std::size_t e = 0; e < traces.size(); ++e) {
    graph.ShareSubsetKeys(static_cast<int>(e), times);
    graph.ReserveSubset(static_cast<int>(e), static_cast<int>(count));
  }
  for (std::size_t k = 0; k < count; ++k) {
    const TSample& s = dataSet.Samples[k];
    // Milliseconds to seconds: 2500 becomes 2.5.
    const float x = s.Time == 0 ? 0.0f : static_cast<float>(s.Time) / 1000.0f;
    // Written once, through subset 0, since all traces share these times. With no channel chosen
    // there is no subset 0 to write to.
    if (!traces.empty()) graph.SetXData(0, static_cast<int>(k), x);
    for (std::size_t e = 0; e < traces.size(); ++e)
      graph.SetYData(static_cast<int>(e), static_cast<int>(k), SampleChannel(s, traces[e]));
  }
}

}  // namespace grendalux
