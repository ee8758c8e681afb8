#pragma once
// Statistics of a data set over a time range, answered from an index that is built once
// and extended as a recording grows, so that moving a range edge costs microseconds.
//
// Each channel is the piecewise-linear curve through its samples (time in seconds is the
// sample time / 1000). The range [a, b] is clipped to the first and last sample times.
// Integrals use the trapezoid rule over the curve including the partial intervals at both
// ends; means are time-weighted (the interpolated value when a = b); minimum and maximum
// are over the samples with a <= t <= b, or over the interpolated values at a and b when
// there are none. The curve is not joined across a gap or a time that goes back
// (SampleGaps.h): integrals, means and the meter's counter differences leave those intervals
// out, and a range end inside one has no value. A value that is no reading is left out as
// Readings.h says; a figure with nothing to count is NaN.

#include "core/Channels.h"
#include "model/DataSet.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace grendalux {

inline constexpr double kWholeDataSetFrom = -std::numeric_limits<double>::infinity();
inline constexpr double kWholeDataSetTo = std::numeric_limits<double>::infinity();

struct TChannelFigures {
  double Mean = 0;
  double Min = 0;
  double Max = 0;
};

struct TRangeStats {
  // False when the range misses the data set (or it has no samples): no figures then.
  bool Overlap = false;
  // The range clipped to the data set, in seconds.
  double From = 0;
  double To = 0;
  std::size_t Samples = 0;  // samples with From <= t <= To
  // Of those, the samples with a value that is no reading (Readings.h).
  std::size_t DamagedSamples = 0;
  // By channel index (TChannel), every channel.
  std::array<TChannelFigures, kChannelCount> Figures{};
  double ChargeAh = 0;  // integral of amps / 3600
  double EnergyWh = 0;  // integral of watts / 3600
  // The amp-hour channel's rise from From to To, summed over the stretches between gaps (the
  // meter's counter may start over after one).
  double MeterAh = 0;
  double MeterWh = 0;
  // Whether the data set carries the Pro meter's channels (RPM, temperatures, thrust).
  bool HasPro = false;
  // Mean thrust / mean watts; only with the Pro channels and a positive mean power.
  std::optional<double> GramsPerWatt;

  [[nodiscard]] double Duration() const { return To - From; }
  [[nodiscard]] const TChannelFigures& operator[](TChannel c) const { return Figures[c]; }
};

// The index of one data set's samples. It reads the store it was given, which must outlive
// it; Update() takes in the samples appended since the last call.
class TRangeIndex {
 public:
  // Samples per block: integrals are kept per block boundary and extremes per block, per
  // 64 blocks, and so on.
  static constexpr std::size_t kBlockShift = 6;
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockShift;

  explicit TRangeIndex(const TSampleStore& samples) : FSamples(samples) { Update(); }
  TRangeIndex(const TRangeIndex&) = delete;
  TRangeIndex& operator=(const TRangeIndex&) = delete;

  // Indexes the samples appended to the store since the last call (amortised constant time
  // per sample); starts over when the store holds fewer samples than were indexed.
  void Update();
  // Forgets everything and indexes the store as it is now.
  void Rebuild();

  [[nodiscard]] std::size_t size() const { return FTimes.size(); }
  [[nodiscard]] bool HasPro() const { return FHasPro; }
  [[nodiscard]] const TSampleStore& Store() const { return FSamples; }
  // A sample's time in ms as the index reads it: a time earlier than its predecessor's
  // counts as the predecessor's, so that times never go back.
  [[nodiscard]] std::uint32_t TimeMs(std::size_t i) const { return FTimes[i]; }
  // Whether sample i starts a new stretch: the curve is not joined from sample i - 1
  // (SampleGaps.h).
  [[nodiscard]] bool StartsStretch(std::size_t i) const {
    return std::binary_search(FStarts.begin(), FStarts.end(), i);
  }

  // The statistics over [from, to] in seconds; infinities select the whole data set.
  [[nodiscard]] TRangeStats Stats(double from, double to) const;
  [[nodiscard]] TRangeStats Stats() const { return Stats(kWholeDataSetFrom, kWholeDataSetTo); }

  // The indices [first, last) of the samples with from <= t <= to (seconds).
  [[nodiscard]] std::pair<std::size_t, std::size_t> SamplesIn(double from, double to) const;

 private:
  // Values in the order the sample stores them (volts, amps, amp-hours, watts, watt-hours,
  // RPM, Temp1, Temp2, thrust), so that a sample's nine floats are read in one go.
  static constexpr int kSlots = kChannelCount;
  using TValues = std::array<double, kSlots>;
  struct TExtremes {
    std::array<float, kSlots> Min;
    std::array<float, kSlots> Max;
  };

  // Twice the integral in value * ms over a stretch of samples, the ms of it that counted
  // (joined intervals with readings at both ends), the values' rise over those intervals and
  // the damaged samples in it.
  struct TSpan {
    TValues Sum{};
    TValues Time{};
    TValues Rise{};
    std::size_t Damaged = 0;
  };

  void Complete(std::size_t level, std::size_t node);
  void AddInterval(std::size_t m, const TValues& from, const TValues& to, TSpan& out) const;
  void Forget();
  // From sample 0 to sample k, both included.
  void PrefixSum(std::size_t k, TSpan& out) const;
  void SumBetween(std::size_t i, std::size_t j, TSpan& out) const;
  void ExtremesBetween(std::size_t i, std::size_t j, TExtremes& out) const;

  const TSampleStore& FSamples;
  std::vector<std::uint32_t> FTimes;  // effective ms of every indexed sample
  std::vector<std::size_t> FStarts;   // the samples that start a new stretch, ascending
  double FGapStepMs = 0;              // SampleGaps.h, from the first samples
  bool FGapStepFinal = false;         // whether enough samples were there to find it
  TValues FLast{};                    // values of the last indexed sample
  TValues FRunning{};                 // PrefixSum of the last indexed sample
  TValues FRunningTime{};             // and the ms that counted in it
  TValues FRunningRise{};             // and the counters' rise over it
  std::size_t FDamaged = 0;           // damaged samples indexed
  TExtremes FOpenBlock{};             // extremes of the block not yet complete
  // FBlockSums[b]: PrefixSum of sample b * kBlock.
  std::vector<TValues> FBlockSums;
  std::vector<TValues> FBlockTimes;  // the ms that counted, likewise
  // The meter's counters' rise (amp-hours, watt-hours), likewise.
  std::vector<std::array<double, 2>> FBlockRises;
  std::vector<std::size_t> FBlockDamaged;  // damaged samples up to b * kBlock, included
  // FLevels[0][n]: extremes of samples [n * 64, n * 64 + 64); FLevels[1][n] of 64 of those,
  // and so on; a node is added when it is complete.
  std::vector<std::vector<TExtremes>> FLevels;
  bool FHasPro = false;
};

// The statistics of one range in a single pass over the samples, keeping nothing: for a
// question asked once (the command-line tool). The same figures as an index gives, but for
// rounding.
TRangeStats RangeStats(const TSampleStore& samples, double from, double to);

}  // namespace grendalux
