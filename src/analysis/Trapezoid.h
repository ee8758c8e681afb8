#pragma once
// Time integrals and time-weighted means over a stretch of samples, by the trapezoid rule,
// counting only readings (Readings.h).

#include "analysis/Readings.h"
#include "model/DataSet.h"

#include <cstddef>

namespace grendalux::analysis::detail {

inline double Seconds(const TSample& s) { return s.Time / 1000.0; }

struct TTrapezoid {
  double Integral = 0;  // value * s
  double Seconds = 0;   // the time of the intervals that count
};

// The integral over time in seconds of field over samples [first, last], and the time it
// covers: an interval counts when both its ends are readings.
template <typename Field>
TTrapezoid Trapezoid(const TSampleStore& samples, std::size_t first, std::size_t last,
                     Field field) {
  TTrapezoid t;
  for (std::size_t i = first + 1; i <= last; ++i) {
    const double a = field(samples[i - 1]);
    const double b = field(samples[i]);
    if (!IsReading(a) || !IsReading(b)) continue;
    const double dt = Seconds(samples[i]) - Seconds(samples[i - 1]);
    t.Integral += (a + b) / 2.0 * dt;
    t.Seconds += dt;
  }
  return t;
}

template <typename Field>
double Integral(const TSampleStore& samples, std::size_t first, std::size_t last, Field field) {
  return Trapezoid(samples, first, last, field).Integral;
}

// The time-weighted mean; the plain mean of the readings when no counted interval spans any
// time; kNoFigure without a reading.
template <typename Field>
double Mean(const TSampleStore& samples, std::size_t first, std::size_t last, Field field) {
  const TTrapezoid t = Trapezoid(samples, first, last, field);
  if (t.Seconds > 0) return t.Integral / t.Seconds;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const double v = field(samples[i]);
    if (!IsReading(v)) continue;
    sum += v;
    ++n;
  }
  return n > 0 ? sum / static_cast<double>(n) : kNoFigure;
}

}  // namespace grendalux::analysis::detail
