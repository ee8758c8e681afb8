#include "analysis/StepFinder.h"
#include "analysis/Trapezoid.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace grendalux::analysis {

namespace {

// The values of a sliding run of samples, kept in two sorted halves so that its median,
// least and greatest value are at hand as samples join at the end and leave at the start.
// A value that is no reading is left out (it would break the sets' order).
class TMedianWindow {
 public:
  void Add(double x) {
    if (!IsReading(x)) return;
    if (FLow.empty() || x <= *FLow.rbegin())
      FLow.insert(x);
    else
      FHigh.insert(x);
    Balance();
  }
  void Remove(double x) {
    if (!IsReading(x)) return;
    if (!FLow.empty() && x <= *FLow.rbegin())
      FLow.erase(FLow.find(x));
    else
      FHigh.erase(FHigh.find(x));
    Balance();
  }
  // Every value within the tolerance of the median.
  [[nodiscard]] bool Within(double share, double floor) const {
    if (FLow.empty()) return true;
    const double median =
        FLow.size() > FHigh.size() ? *FLow.rbegin() : (*FLow.rbegin() + *FHigh.begin()) / 2.0;
    const double tolerance = std::max(share * std::abs(median), floor);
    const double low = *FLow.begin();
    const double high = FHigh.empty() ? *FLow.rbegin() : *FHigh.rbegin();
    return low >= median - tolerance && high <= median + tolerance;
  }

 private:
  void Balance() {
    while (FLow.size() > FHigh.size() + 1) {
      FHigh.insert(*FLow.rbegin());
      FLow.erase(std::prev(FLow.end()));
    }
    while (FHigh.size() > FLow.size()) {
      FLow.insert(*FHigh.begin());
      FHigh.erase(FHigh.begin());
    }
  }

  std::multiset<double> FLow;   // the lower half and the median
  std::multiset<double> FHigh;  // the upper half
};

}  // namespace

TStep StepOver(const TSampleStore& samples, std::size_t first, std::size_t last) {
  using detail::Mean;
  TStep s;
  s.First = first;
  s.Last = last;
  s.Start = detail::Seconds(samples[first]);
  s.End = detail::Seconds(samples[last]);
  s.Volts = Mean(samples, first, last, [](const TSample& x) { return double{x.Volts}; });
  s.Amps = Mean(samples, first, last, [](const TSample& x) { return double{x.Amps}; });
  s.Watts = Mean(samples, first, last, [](const TSample& x) { return double{x.Watts}; });
  s.Rpm = Mean(samples, first, last, [](const TSample& x) { return double{x.RPM}; });
  s.Thrust = Mean(samples, first, last, [](const TSample& x) { return double{x.Thrust}; });
  s.GramsPerWatt = s.Watts > 0 && IsReading(s.Thrust) ? s.Thrust / s.Watts : 0.0;
  s.Temp1Max = kNoFigure;
  s.Temp2Max = kNoFigure;
  for (std::size_t i = first; i <= last; ++i) {
    s.Temp1Max = MaxOfReadings(s.Temp1Max, samples[i].Temp1);
    s.Temp2Max = MaxOfReadings(s.Temp2Max, samples[i].Temp2);
  }
  return s;
}

std::vector<TStep> FindSteps(const TSampleStore& samples, const TStepOptions& options) {
  std::vector<TStep> steps;
  const std::size_t n = samples.size();
  TMedianWindow amps;
  TMedianWindow rpm;
  const auto add = [&](std::size_t k) {
    amps.Add(samples[k].Amps);
    rpm.Add(samples[k].RPM);
  };
  const auto remove = [&](std::size_t k) {
    amps.Remove(samples[k].Amps);
    rpm.Remove(samples[k].RPM);
  };
  const auto steady = [&] {
    return amps.Within(options.Tolerance, options.AmpsFloor) &&
           rpm.Within(options.Tolerance, options.RpmFloor);
  };
  const auto seconds = [&](std::size_t k) { return detail::Seconds(samples[k]); };

  // A sliding run: each sample joins at the right; while the run is then not steady, samples
  // leave it at the left. The run just before such a shrink is maximal to the right and a
  // candidate. Candidates overlap where a run shed a few samples at its start (the end of a
  // transition) and went on: of overlapping ones the longest stands for the step.
  struct TRun {
    std::size_t First, Last;
  };
  std::vector<TRun> runs;
  const auto consider = [&](std::size_t first, std::size_t last) {
    const double span = seconds(last) - seconds(first);
    if (span < options.MinSeconds) return;
    if (!runs.empty() && first <= runs.back().Last) {
      if (span > seconds(runs.back().Last) - seconds(runs.back().First))
        runs.back() = {first, last};
      return;
    }
    runs.push_back({first, last});
  };
  std::size_t i = 0;
  for (std::size_t j = 0; j < n; ++j) {
    add(j);
    if (steady()) continue;
    if (j > i) consider(i, j - 1);
    while (i < j && !steady()) remove(i++);
  }
  if (n > 0) consider(i, n - 1);

  for (const TRun& run : runs) {
    std::size_t first = run.First;
    while (first < run.Last && seconds(first) < seconds(run.First) + options.SettleSeconds) ++first;
    TStep step = StepOver(samples, first, run.Last);
    // Current and RPM held still only where they were read.
    if (IsReading(step.Amps) && IsReading(step.Rpm)) steps.push_back(step);
  }
  return steps;
}

}  // namespace grendalux::analysis
