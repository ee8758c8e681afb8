#pragma once
// Time integrals and time-weighted means over a stretch of samples, by the trapezoid rule.

#include "model/DataSet.h"

#include <cstddef>

namespace grendalux::analysis::detail {

inline double Seconds(const TSample& s) { return s.Time / 1000.0; }

// The integral over time in seconds of field over samples [first, last].
template <typename Field>
double Integral(const TSampleStore& samples, std::size_t first, std::size_t last, Field field) {
  double sum = 0;
  for (std::size_t i = first + 1; i <= last; ++i)
    sum += (field(samples[i - 1]) + field(samples[i])) / 2.0 *
           (Seconds(samples[i]) - Seconds(samples[i - 1]));
  return sum;
}

// The time-weighted mean; the plain mean when the samples span no time.
template <typename Field>
double Mean(const TSampleStore& samples, std::size_t first, std::size_t last, Field field) {
  const double span = Seconds(samples[last]) - Seconds(samples[first]);
  if (span > 0) return Integral(samples, first, last, field) / span;
  double sum = 0;
  for (std::size_t i = first; i <= last; ++i) sum += field(samples[i]);
  return sum / static_cast<double>(last - first + 1);
}

}  // namespace grendalux::analysis::detail
