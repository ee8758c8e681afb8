#pragma once
// The custom graph: up to five channels of one data set, each trace on its own Y axis in
// one plot, against time in seconds.

#include "core/Channels.h"

#include <array>

namespace grendalux {

class PESGraph;
class TDataSet;

inline constexpr int kMaxCustomTraces = 5;
using TCustomChannels = std::array<bool, kChannelCount>;

// The selected channels in channel order, at most five.
[[nodiscard]] std::vector<int> CustomTraceChannels(const TCustomChannels& channels);

// Shapes the graph for the channel choice: one subset and one Y axis per selected channel,
// `points` points each.
void SetupCustomGraph(PESGraph& graph, const TCustomChannels& channels, int points);

// Shapes the graph for the data set and writes its samples; nothing is redrawn.
void LoadCustomGraphData(PESGraph& graph, const TCustomChannels& channels, const TDataSet& dataSet);

}  // namespace grendalux
