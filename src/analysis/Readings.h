#pragma once
// Which values count. A value that is not a finite number (NaN or an infinity: a damaged
// file, a recovered journal) is no reading. Every figure of analysis leaves it out of its
// channel: medians and extremes skip it, an integral skips the intervals it ends (the
// trapezoid has no height there), a time-weighted mean divides by the time of the intervals
// that count, and a figure with nothing to count is NaN, which outputs show as no figure.
// Summaries say how many samples held such a value. Zero of either sign, very large and
// denormal numbers are readings like any other.

#include "model/DataSet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace grendalux::analysis {

inline constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

[[nodiscard]] inline bool IsReading(double v) { return std::isfinite(v); }

// Whether every channel of the sample is a reading.
[[nodiscard]] inline bool IsWholeSample(const TSample& s) {
  float v[kChannelCount];
  std::memcpy(v, &s.Volts, sizeof v);
  return std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); });
}

// The samples among [first, last] (to the end when last is past it) with a value that is
// no reading.
[[nodiscard]] inline std::size_t DamagedSamples(const TSampleStore& samples, std::size_t first,
                                                std::size_t last) {
  std::size_t n = 0;
  for (std::size_t i = first; i <= last && i < samples.size(); ++i) n += !IsWholeSample(samples[i]);
  return n;
}

// The median of the readings among `values`; kNoFigure without one.
[[nodiscard]] inline double MedianOfReadings(std::vector<double> values) {
  std::erase_if(values, [](double v) { return !IsReading(v); });
  const std::size_t n = values.size();
  if (n == 0) return kNoFigure;
  std::sort(values.begin(), values.end());
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The greater of two figures, a value that is no reading left out.
[[nodiscard]] inline double MaxOfReadings(double a, double b) {
  if (!IsReading(a)) return IsReading(b) ? b : kNoFigure;
  return IsReading(b) ? std::max(a, b) : a;
}

}  // namespace grendalux::analysis
