#pragma once
// Gaps in a recording: while the meter was lost, consecutive samples lie far apart in time.
// This is the one rule every curve and every figure follows. The samples fall into stretches:
// a stretch ends where the next sample lies more than kGapIntervals sample intervals later (a
// gap) or earlier than the one before it (a time that goes back). A curve is not joined
// across a stretch's end, so that the missing stretch shows; integrals, time-weighted means
// and the meter's counter differences leave out the same intervals, so that a figure never
// runs across time nothing was read in, nor over a negative interval.
//
// The sample interval is taken from the data: the median of the first steps between sample
// times (a few outliers among them, such as a gap near the start, do not move it).

#include "model/DataSet.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace grendalux {

// Consecutive samples further apart than this many sample intervals are not joined.
inline constexpr int kGapIntervals = 5;
// The interval is the median of at most this many steps from the start.
inline constexpr int kTypicalSteps = 256;

// The sample interval of times time(0) .. time(count - 1): the median of the positive steps
// among the first kTypicalSteps; 0 when there is none.
template <typename TimeAt>
double TypicalSampleStep(int count, TimeAt time) {
  std::array<double, kTypicalSteps> steps{};
  int n = 0;
  const int last = std::min(count - 1, kTypicalSteps);
  for (int i = 1; i <= last; ++i) {
    const double step = static_cast<double>(time(i)) - static_cast<double>(time(i - 1));
    if (step > 0) steps[static_cast<std::size_t>(n++)] = step;
  }
  if (n == 0) return 0;
  const auto middle = steps.begin() + n / 2;
  std::nth_element(steps.begin(), middle, steps.begin() + n);
  return *middle;
}

// The largest step two joined samples may be apart: infinite while the interval is unknown.
inline double GapStep(double typicalStep) {
  return typicalStep > 0 ? kGapIntervals * typicalStep : std::numeric_limits<double>::infinity();
}

// Whether a sample at `now` starts a new stretch after one at `before` (in the unit of
// gapStep): a gap, or a time that goes back.
[[nodiscard]] inline bool StartsStretch(double before, double now, double gapStep) {
  return now < before || now - before > gapStep;
}

// The largest step in whole ms that joins two samples, as TSampleClock takes it. Sample times
// stay below 2^31 ms, so the limit never needs to be larger.
inline constexpr std::uint32_t kNoJoinLimit = std::uint32_t{1} << 31;
[[nodiscard]] inline std::uint32_t JoinLimitMs(double gapStepMs) {
  // Times are whole ms: a step joins when it is at most the limit's whole part.
  return gapStepMs >= kNoJoinLimit ? kNoJoinLimit : static_cast<std::uint32_t>(gapStepMs);
}

// A data set's sample times as the figures read them, in ms: a time earlier than the one
// before counts as that one (after it has started a new stretch), so that times never go back.
class TSampleClock {
 public:
  explicit TSampleClock(std::uint32_t first) : FTime(first) {}
  // Takes the next sample's stored time; returns whether it starts a new stretch: a step
  // beyond limitMs (JoinLimitMs), or a time that goes back, whose step wraps past any limit.
  bool Next(std::uint32_t stored, std::uint32_t limitMs) {
    const std::uint32_t step = stored - FTime;
    const bool back = stored < FTime;
    FStep = back ? 0 : step;
    FTime = back ? FTime : stored;
    return step > limitMs;
  }
  [[nodiscard]] std::uint32_t Time() const { return FTime; }  // of the sample taken last
  [[nodiscard]] std::uint32_t Step() const { return FStep; }  // from the one before it

 private:
  std::uint32_t FTime;
  std::uint32_t FStep = 0;
};

// The largest step in ms two joined samples of a data set may be apart, from the first
// kTypicalSteps steps of its times as the figures read them.
[[nodiscard]] inline double GapStepMs(const TSampleStore& samples) {
  if (samples.empty()) return GapStep(0);
  std::array<std::uint32_t, kTypicalSteps + 1> times{};
  const std::size_t n = std::min<std::size_t>(samples.size(), times.size());
  TSampleClock clock(samples[0].Time);
  for (std::size_t i = 0; i < n; ++i) {
    (void)clock.Next(samples[i].Time, kNoJoinLimit);
    times[i] = clock.Time();
  }
  return GapStep(TypicalSampleStep(static_cast<int>(n),
                                   [&times](int i) { return times[static_cast<std::size_t>(i)]; }));
}

}  // namespace grendalux
