#pragma once
// Autoscale on plain numbers: the ranges that fit every listed data set, the trace ranges
// of the custom graph, and the one-level undo snapshot.

#include "core/Channels.h"
#include "plot/GraphScale.h"

#include <array>
#include <cstdint>
#include <span>

namespace grendalux {

// What autoscale reads of one data set.
struct TAutoScaleInput {
  TChannelStatsView Stats;
  std::int32_t LastTimeMs = 0;
};

struct TAxisRange {
  double Min = 0;
  double Max = 0;
};

inline constexpr double kAutoScaleStart = 0.1;  // top of both axes when nothing is larger
inline constexpr double kAutoScaleMargin = 0.02;
inline constexpr double kTraceMargin = 0.05;
inline constexpr double kTraceStartMin = 9999;
inline constexpr double kTraceStartMax = -9999;
inline constexpr int kMaxUndoTraceAxes = 9;

// Channel graph `page` (0 to 7): X and Y from 0, tops 2 % above the largest maximum of the
// page's channel (the larger temperature on the temperature graph) and the longest recording.
struct TAutoScaleRanges {
  TAxisRange X{0, kAutoScaleStart};
  TAxisRange Y{0, kAutoScaleStart};
};
[[nodiscard]] TAutoScaleRanges AutoScaleChannelGraph(int page,
                                                     std::span<const TAutoScaleInput> dataSets);

// The time axis alone: 0 to the longest recording plus 2 %, at least 0.1.
[[nodiscard]] TAxisRange AutoScaleTime(std::span<const TAutoScaleInput> dataSets);

// One trace of the custom graph: 5 % of each value's size beyond it, starting from 9999 /
// -9999 (a trace entirely above 9999 / 0.95 keeps 9999 as its minimum, one below
// -9999 / 1.05 keeps -9999 as its maximum).
[[nodiscard]] TAxisRange AutoScaleTrace(std::span<const float> values);

// The ranges before the latest autoscale, kept as 32-bit floats.
struct TScaleUndo {
  int Page = -1;  // -1: nothing to undo
  float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
  float CustomMinX = 0, CustomMaxX = 0;
  std::array<float, kMaxUndoTraceAxes> CustomMinY{};
  std::array<float, kMaxUndoTraceAxes> CustomMaxY{};
};

}  // namespace grendalux
