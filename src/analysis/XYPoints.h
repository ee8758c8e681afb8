#pragma once
// The channels an XY view can set against each other, and the point pairs of a data set.

#include "analysis/RangeStats.h"
#include "analysis/StepFinder.h"
#include "core/Channels.h"

#include <QStringView>

#include <optional>
#include <vector>

namespace grendalux {

// The nine channels in their usual order, then the derived ones.
enum class TXYChannel : int {
  Volts = chVoltage,
  Amps = chCurrent,
  Watts = chWatts,
  AmpHours = chAmpHours,
  WattHours = chWattHours,
  RPM = chRPM,
  Temp1 = chTemp1,
  Temp2 = chTemp2,
  Thrust = chThrust,
  GramsPerWatt,  // thrust per watt, where the power is positive
  Time,          // seconds
};
inline constexpr int kXYChannelCount = 11;

// The name as in the statistics' JSON keys: volts, amps, watts, ampHours, wattHours, rpm,
// temp1, temp2, thrust, gramsPerWatt, time.
const char* XYChannelKey(TXYChannel channel);
std::optional<TXYChannel> XYChannelFromKey(QStringView key);
// RPM, the temperatures, thrust and thrust per watt: only data sets with the Pro meter's
// channels have them.
bool IsProChannel(TXYChannel channel);

// Thrust per watt of a sample in g/W; NaN unless the power is positive.
double ThrustPerWatt(const TSample& sample);

struct TXYSeries {
  std::vector<double> X;
  std::vector<double> Y;
  // The points, ascending, that a line through the points in order does not join to the
  // point before them: a gap in time, or a time that goes back, lies between (SampleGaps.h).
  std::vector<int> Breaks;
};

// One point per sample with from <= t <= to (seconds; the default is the whole data set),
// leaving out samples where either value is undefined (thrust per watt without power).
// A point follows a gap when two consecutive samples from the one before it to it are more
// than kGapIntervals sample intervals of the data set apart. Empty when a Pro channel is
// chosen for a data set without them.
TXYSeries XYPoints(const TRangeIndex& index, TXYChannel x, TXYChannel y,
                   double from = kWholeDataSetFrom, double to = kWholeDataSetTo);

// One point per step, in step order: the step's means (its temperatures' maxima, the middle
// of the step for time, the counters' time-weighted means over it from the index), for the
// steps whose middle lies in [from, to]; a step without a value (thrust per watt without
// power) is left out. Empty when a Pro channel is chosen for a data set without them.
TXYSeries XYStepPoints(const TRangeIndex& index, const std::vector<analysis::TStep>& steps,
                       TXYChannel x, TXYChannel y, double from = kWholeDataSetFrom,
                       double to = kWholeDataSetTo);

}  // namespace grendalux
