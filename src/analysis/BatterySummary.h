#pragma once
// A battery test's result from a recorded discharge: the capacity delivered, the means over
// the run and the pack's internal resistance seen at the load steps.

#include "model/DataSet.h"

#include <cstddef>
#include <optional>

namespace grendalux::analysis {

struct TBatterySummary {
  double DurationS = 0;
  double CapacityAh = 0;  // the trapezoid integral of the amps over time
  double CapacityWh = 0;  // the same of the watts
  double MeanVolts = 0;   // time-weighted means
  double MeanAmps = 0;
  double MeanWatts = 0;
  // The median of -dV/dI over the load steps, in milliohms; none without a step.
  std::optional<double> ResistanceMilliohm;
  int ResistanceSteps = 0;
  // Samples with a value that is no reading, left out of the figures (Readings.h).
  std::size_t DamagedSamples = 0;
};

// The share of the run's maximum current by which the current must change, within two
// samples, for a load step.
inline constexpr double kLoadStepShare = 0.20;

// The summary of samples [first, first + count) (to the end when count is past it).
[[nodiscard]] TBatterySummary SummarizeBattery(const TSampleStore& samples, std::size_t first = 0,
                                               std::size_t count = static_cast<std::size_t>(-1));

}  // namespace grendalux::analysis
