#pragma once
// Gaps in a recording: while the meter was lost, consecutive samples lie far apart in time.
// A curve is not joined across a gap, so that the missing stretch shows.
//
// The sample interval is taken from the data: the median of the first steps between sample
// times (a few outliers among them, such as a gap near the start, do not move it).

#include <algorithm>
#include <array>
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

}  // namespace grendalux
