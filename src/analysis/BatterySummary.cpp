#include "analysis/BatterySummary.h"
#include "analysis/Trapezoid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace grendalux::analysis {

TBatterySummary SummarizeBattery(const TSampleStore& samples, std::size_t first,
                                 std::size_t count) {
  TBatterySummary out;
  if (first >= samples.size() || count == 0) return out;
  const std::size_t last = first + std::min(count, samples.size() - first) - 1;
  using detail::Integral;
  using detail::Mean;
  const auto volts = [](const TSample& s) { return static_cast<double>(s.Volts); };
  const auto amps = [](const TSample& s) { return static_cast<double>(s.Amps); };
  const auto watts = [](const TSample& s) { return static_cast<double>(s.Watts); };
  out.DurationS = detail::Span(samples, first, last);
  out.CapacityAh = Integral(samples, first, last, amps) / 3600.0;
  out.CapacityWh = Integral(samples, first, last, watts) / 3600.0;
  out.MeanVolts = Mean(samples, first, last, volts);
  out.MeanAmps = Mean(samples, first, last, amps);
  out.MeanWatts = Mean(samples, first, last, watts);
  out.DamagedSamples = DamagedSamples(samples, first, last);

  // Load steps: the current moves by the share of its maximum from one sample to the next,
  // or over two samples when neither half does it alone.
  double maxAmps = 0;
  for (std::size_t i = first; i <= last; ++i) maxAmps = MaxOfReadings(maxAmps, amps(samples[i]));
  const double threshold = kLoadStepShare * maxAmps;
  if (!(threshold > 0)) return out;
  // A step is seen only between samples whose volts and amps were both read, within one
  // stretch: a change across a gap is no load step (SampleGaps.h).
  const auto read = [&](std::size_t k) {
    return IsReading(volts(samples[k])) && IsReading(amps(samples[k]));
  };
  std::vector<bool> starts(last - first + 1);  // by sample from first
  const std::uint32_t limit = JoinLimitMs(GapStepMs(samples));
  TSampleClock clock(samples[first].Time);
  for (std::size_t i = first + 1; i <= last; ++i)
    starts[i - first] = clock.Next(samples[i].Time, limit);
  const auto joined = [&](std::size_t a, std::size_t b) {  // b is at most two samples on
    for (std::size_t k = a + 1; k <= b; ++k)
      if (starts[k - first]) return false;
    return true;
  };
  const auto isStep = [&](std::size_t a, std::size_t b) {
    return read(a) && read(b) && joined(a, b) &&
           std::abs(amps(samples[b]) - amps(samples[a])) >= threshold;
  };
  std::vector<double> milliohms;
  for (std::size_t i = first; i < last;) {
    std::size_t j = 0;
    if (isStep(i, i + 1))
      j = i + 1;
    else if (i + 2 <= last && isStep(i, i + 2) && !isStep(i + 1, i + 2))
      j = i + 2;
    if (j == 0) {
      ++i;
      continue;
    }
    const double dv = volts(samples[j]) - volts(samples[i]);
    const double di = amps(samples[j]) - amps(samples[i]);
    milliohms.push_back(-dv / di * 1000.0);
    i = j;
  }
  out.ResistanceSteps = static_cast<int>(milliohms.size());
  if (!milliohms.empty()) out.ResistanceMilliohm = MedianOfReadings(std::move(milliohms));
  return out;
}

}  // namespace grendalux::analysis
