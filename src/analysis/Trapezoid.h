#pragma once
// Time integrals and time-weighted means over a stretch of samples, by the trapezoid rule,
// counting only readings (Readings.h) and leaving out the intervals the curves leave out: a
// gap or a time that goes back (SampleGaps.h).

#include "analysis/Readings.h"
#include "analysis/SampleGaps.h"
#include "model/DataSet.h"

#include <cstddef>

namespace grendalux::analysis::detail {

inline double Seconds(const TSample& s) { return s.Time / 1000.0; }

struct TTrapezoid {
  double Integral = 0;  // value * s
  double Seconds = 0;   // the time of the intervals that count
};

// The seconds from sample first to sample last as the figures read the times (never going
// back): the span the statistics of those samples cover, gaps included.
inline double Span(const TSampleStore& samples, std::size_t first, std::size_t last) {
  TSampleClock clock(samples[first].Time);
  for (std::size_t i = first + 1; i <= last; ++i) (void)clock.Next(samples[i].Time, kNoJoinLimit);
  return (clock.Time() - samples[first].Time) / 1000.0;
}

// The integral over time in seconds of field over samples [first, last], and the time it
// covers: an interval counts when both its ends are readings and it joins its samples.
template <typename Field>
TTrapezoid Trapezoid(const TSampleStore& samples, std::size_t first, std::size_t last, Field field,
                     double gapStepMs) {
  TTrapezoid t;
  TSampleClock clock(samples[first].Time);
  const std::uint32_t limit = JoinLimitMs(gapStepMs);
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (clock.Next(samples[i].Time, limit)) continue;
    const double a = field(samples[i - 1]);
    const double b = field(samples[i]);
    if (!IsReading(a) || !IsReading(b)) continue;
    const double dt = clock.Step() / 1000.0;
    t.Integral += (a + b) / 2.0 * dt;
    t.Seconds += dt;
  }
  return t;
}

template <typename Field>
TTrapezoid Trapezoid(const TSampleStore& samples, std::size_t first, std::size_t last,
                     Field field) {
  return Trapezoid(samples, first, last, field, GapStepMs(samples));
}

template <typename Field>
double Integral(const TSampleStore& samples, std::size_t first, std::size_t last, Field field) {
  return Trapezoid(samples, first, last, field).Integral;
}

// The time-weighted mean. Over no time at all (one sample, or all at one time) the value at
// that time, the first sample's, as the range statistics read the curve there; kNoFigure
// where nothing counts.
template <typename Field>
double Mean(const TSampleStore& samples, std::size_t first, std::size_t last, Field field) {
  const TTrapezoid t = Trapezoid(samples, first, last, field);
  if (t.Seconds > 0) return t.Integral / t.Seconds;
  const double v = field(samples[first]);
  return Span(samples, first, last) == 0 && IsReading(v) ? v : kNoFigure;
}

}  // namespace grendalux::analysis::detail
