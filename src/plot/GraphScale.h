#pragma once
// The widget-free rules of the channel graphs: pages and labels, default ranges, how the
// point capacity grows while recording, and how ranges widen to fit the data. The chart
// control, the window, the recording session and the command-line tool share them.

#include "core/Channels.h"

#include <array>
#include <cstdint>
#include <span>

namespace grendalux {

// Graph pages: 0..5 follow the channels, 6 holds both temperatures, 7 thrust, 8 the custom graph.
inline constexpr int kGraphPageCount = 9;
inline constexpr int kChannelGraphCount = 8;
inline constexpr int kTempGraph = 6;
inline constexpr int kThrustGraph = 7;
inline constexpr int kCustomGraph = 8;

// Page captions of the nine graph pages.
extern const std::array<const char*, kGraphPageCount> GraphPageCaptions;
extern const std::array<const char*, kChannelGraphCount> GraphAxisLabels;
extern const std::array<const char*, kChannelGraphCount> GraphTitles;
// Y maximum of each channel graph after a rebuild without keeping the scale.
extern const std::array<double, kChannelGraphCount> DefaultGraphMaxY;
// X maximum (seconds) of the channel graphs when the program starts.
inline constexpr double kDefaultGraphMaxX = 60.0;

// Point capacity after the current one has been reached while recording: doubling while
// small, then 2000 points at a time.
[[nodiscard]] constexpr int GrownCapacity(int points) {
  return points * 2 < points + 2000 ? points * 2 : points + 2000;
}

// The channel of each Y value of a channel graph; on the temperature graph subset 2i is
// Temp1 and 2i + 1 Temp2 of data set i.
[[nodiscard]] int GraphChannel(int graph, int subsetOfTempGraph = 0);
// Curves per data set on a channel graph: the channels the channel table puts on it (two on
// the temperature graph, one elsewhere).
[[nodiscard]] int GraphCurves(int graph);
// Which of its data set's curves on its graph a channel is (Temp2: 1, the others 0).
[[nodiscard]] int GraphCurveOf(int channel);

// Seconds of a sample time in milliseconds, as the graphs store it.
[[nodiscard]] inline float TimeSeconds(std::uint32_t ms) {
  return static_cast<float>(ms) / 1000.0f;
}

using TChannelStatsView = std::span<const TChannelStats, kChannelCount>;

// The widening rules on plain numbers: the Y maximum of channel graph g fitted to a data
// set's maxima, and the X maximum fitted to a time in seconds; the current value when no
// widening is due. A range widens when the data come within `threshold` of its end, and
// then gets `margin` of headroom.
[[nodiscard]] double FittedMaxY(int graph, TChannelStatsView stats, double current,
                                double threshold, double margin);
[[nodiscard]] double FittedMaxX(double seconds, double current, double threshold, double margin);

// Widening while recording: a range grows when the data come within 2 % of its end, and
// then gets 25 % headroom.
inline constexpr double kRecordingFitThreshold = 0.02;
inline constexpr double kRecordingFitMargin = 0.25;
// Fitting the ranges to data sets already listed: 2 % near the end, 2 % headroom.
inline constexpr double kListedFitThreshold = 0.02;
inline constexpr double kListedFitMargin = 0.02;

// The ranges of the eight channel graphs, as numbers.
struct TGraphScale {
  std::array<double, kChannelGraphCount> MinY{};
  std::array<double, kChannelGraphCount> MaxY = DefaultGraphMaxY;
  double MinX = 0;
  double MaxX = kDefaultGraphMaxX;

  // Widen as the graphs widen while recording; true when a range changed.
  bool FitData(TChannelStatsView stats, double threshold, double margin);
  bool FitTime(double seconds, double threshold, double margin);
  // The widening of a recording after each sample: its maxima so far and its time.
  bool FollowRecording(TChannelStatsView stats, double seconds);
};

// The scale a data file keeps: Y maximum and minimum of the five basic graphs, then time
// from 0 to the last sample.
void StoreSavedScale(const TGraphScale& scale, std::int32_t lastTimeMs,
                     std::span<float, kSavedScaleCount> out);

}  // namespace grendalux
