#pragma once
// The steady steps of a propulsion test (a motor and propeller run at a series of throttle
// settings): the stretches where current and RPM hold still, each with its means.

#include "model/DataSet.h"

#include <cstddef>
#include <vector>

namespace grendalux::analysis {

struct TStepOptions {
  double Tolerance = 0.03;     // share of the run's median that current and RPM may stray by
  double MinSeconds = 2.0;     // the shortest run that makes a step
  double SettleSeconds = 0.5;  // left out at the start of each run
  double AmpsFloor = 0.2;      // the tolerance never falls below these
  double RpmFloor = 50.0;
};

struct TStep {
  std::size_t First = 0;  // sample indices, both included
  std::size_t Last = 0;
  double Start = 0;  // s
  double End = 0;
  double Volts = 0;  // time-weighted means
  double Amps = 0;
  double Watts = 0;
  double Rpm = 0;
  double Thrust = 0;
  double GramsPerWatt = 0;  // mean thrust over mean watts; 0 without power
  double Temp1Max = 0;      // NaN where no temperature was read (Readings.h)
  double Temp2Max = 0;
};

// The steps found in samples, in time order: maximal runs where both current and RPM stay
// within the tolerance of the run's median for at least MinSeconds; each step is its run
// without the first SettleSeconds.
[[nodiscard]] std::vector<TStep> FindSteps(const TSampleStore& samples,
                                           const TStepOptions& options = {});

// A step's figures over samples [first, last], e.g. for two neighbours merged.
[[nodiscard]] TStep StepOver(const TSampleStore& samples, std::size_t first, std::size_t last);

}  // namespace grendalux::analysis
