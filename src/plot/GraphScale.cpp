/*
 * Matches channels to the curves of each graph and widens axis maxima so that the data stay inside
 * them. The lookups count channels by their GraphPage, so channel order decides curve order.
 * TGraphScale holds the current ranges and replaces a maximum by what FittedMaxY or FittedMaxX
 * returns, leaving the minima alone.
 */
#include "plot/GraphScale.h"

#include "core/ChannelTable.h"

#include <algorithm>

namespace grendalux {

const std::array<const char*, kGraphPageCount> GraphPageCaptions = {
    "Voltage", "Current", "Power", "Amp-Hours", "Watt-Hours", "RPM", "Temp", "Thrust", "Custom"};

// Graphs 0 to 7 only: the custom graph, 8, has a page caption but no entry in this array or the
// next two.
const std::array<const char*, kChannelGraphCount> GraphAxisLabels = {
    "Volts", "Amps", "Watts", "Amp-Hours", "Watt-Hours", "RPM", "Degrees Centigrade", "Thrust (g)"};

const std::array<const char*, kChannelGraphCount> GraphTitles = {
    "Volts", "Current", "Power", "Amp-Hours", "Watt-Hours", "RPM", "Temperature", "Thrust"};

const std::array<double, kChannelGraphCount> DefaultGraphMaxY = {5, 5, 25, 1, 1, 10000, 60, 1000};

int GraphCurves(int graph) {
  int n = 0;
  for (const TChannelInfo& c : kChannelTable) n += c.GraphPage == graph;
  return n;
}

int GraphCurveOf(int channel) {
  int n = 0;
  for (int c = 0; c < channel; ++c) n += ChannelInfo(c).GraphPage == ChannelInfo(channel).GraphPage;
  return n;
}

int GraphChannel(int graph, int subsetOfTempGraph) {
  const int curves = GraphCurves(graph);
  if (curves == 0) return graph;  // no channel's graph (the custom graph)
  // The second remainder brings a negative subset into range: with two curves, -1 % 2 is -1 and
  // (-1 + 2) % 2 is 1.
  const int curve = (subsetOfTempGraph % curves + curves) % curves;
  for (int c = 0; c < kChannelCount; ++c) {
    if (ChannelInfo(c).GraphPage == graph && GraphCurveOf(c) == curve) return c;
  }
  return graph;
}

double FittedMaxY(int g, TChannelStatsView stats, double current, double a, double b) {
  if (g == kTempGraph) {
    const double t1 = stats[chTemp1].Max, t2 = stats[chTemp2].Max;
    const double t = std::max(t1 + t1 * a, t2 + t2 * a);
    return t > current ? t : current;
  }
  const double m = stats[static_cast<std::size_t>(GraphChannel(g))].Max;
  // With a = 0.02, b = 0.25 and current = 5, a maximum of 4.95 reaches 5.049, so the axis becomes
  // 4.95 * 1.25 = 6.1875.
  return m + m * a > current ? m + m * b : current;
}

double FittedMaxX(double s, double current, double a, double b) {
  return s + s * a > current ? s + s * b : current;
}

bool TGraphScale::FitData(TChannelStatsView stats, double threshold, double margin) {
  bool changed = false;
  for (std::size_t g = 0; g < MaxY.size(); ++g) {
    const double fitted = FittedMaxY(static_cast<int>(g), stats, MaxY[g], threshold, margin);
    if (fitted != MaxY[g]) {
      MaxY[g] = fitted;
      changed = true;
    }
  }
  return changed;
}

bool TGraphScale::FitTime(double seconds, double threshold, double margin) {
  const double fitted = FittedMaxX(seconds, MaxX, threshold, margin);
  if (fitted == MaxX) return false;
  MaxX = fitted;
  return true;
}

bool TGraphScale::FollowRecording(TChannelStatsView stats, double seconds) {
  const bool data = FitData(stats, kRecordingFitThreshold, kRecordingFitMargin);
  // FitTime stands left of || so that it runs even when FitData has already changed a range.
  return FitTime(seconds, kRecordingFitThreshold, kRecordingFitMargin) || data;
}

void StoreSavedScale(const TGraphScale& scale, std::int32_t lastTimeMs,
                     std::span<float, kSavedScaleCount> out) {
  for (std::size_t g = 0; g < kBasicGraphCount; ++g) {
    out[2 * g] = static_cast<float>(scale.MaxY[g]);
    out[2 * g + 1] = static_cast<float>(scale.MinY[g]);
  }
  // The five Y pairs are stored maximum first, the time pair after them minimum first.
  constexpr std::size_t kTime = 2 * std::size_t{kBasicGraphCount};
  out[kTime] = 0.0f;
  out[kTime + 1] = lastTimeMs == 0 ? 0.0f : static_cast<float>(lastTimeMs) / 1000.0f;
}

}  // namespace grendalux
