/*
 * Builds the point pairs of an XY plot from single samples or from the steady steps found before,
 * and maps its channels to text keys and back. Both builders return an empty series early when a
 * Pro channel is asked of data without them, then fetch an x and a y per item and keep the pair
 * only if both are readings. Undefined values are therefore passed along as NaN and dropped in
 * that one test, which keeps X and Y the same length.
 */
#include "analysis/XYPoints.h"

#include "analysis/Readings.h"
#include "core/ChannelTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

// The channels' keys from the channel table, then the derived channels'.
constexpr std::array<const char*, kXYChannelCount> kKeys = [] {
  std::array<const char*, kXYChannelCount> keys{};
  for (int c = 0; c < kChannelCount; ++c) keys[static_cast<std::size_t>(c)] = ChannelInfo(c).Key;
  keys[static_cast<std::size_t>(TXYChannel::GramsPerWatt)] = "gramsPerWatt";
  keys[static_cast<std::size_t>(TXYChannel::Time)] = "time";
  return keys;
}();

// The time comes in as an argument because the caller takes it from the index, not from the
// sample's stored time. The default case relies on the first enumerators having the channel
// table's numbers.
double Value(const TSample& s, double seconds, TXYChannel c) {
  switch (c) {
    case TXYChannel::GramsPerWatt:
      return ThrustPerWatt(s);
    case TXYChannel::Time:
      return seconds;
    default:
      return SampleChannel(s, static_cast<int>(c));
  }
}

}  // namespace

const char* XYChannelKey(TXYChannel channel) { return kKeys[static_cast<int>(channel)]; }

std::optional<TXYChannel> XYChannelFromKey(QStringView key) {
  for (int i = 0; i < kXYChannelCount; ++i)
    if (key == QLatin1String(kKeys[i])) return static_cast<TXYChannel>(i);
  return std::nullopt;
}

bool IsProChannel(TXYChannel channel) {
  const int c = static_cast<int>(channel);
  if (c < kChannelCount) return ChannelInfo(c).ProOnly;
  return channel == TXYChannel::GramsPerWatt;  // thrust per watt needs the thrust
}

double ThrustPerWatt(const TSample& sample) {
  // Written as a negated comparison so that NaN watts also end here; `Watts <= 0` would let them
  // through.
  if (!(sample.Watts > 0.0f)) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(sample.Thrust) / sample.Watts;
}

TXYSeries XYPoints(const TRangeIndex& index, TXYChannel x, TXYChannel y, double from, double to) {
  TXYSeries series;
  if ((IsProChannel(x) || IsProChannel(y)) && !index.HasPro()) return series;
  const auto [first, last] = index.SamplesIn(from, to);
  if (first >= last) return series;
  series.X.reserve(last - first);
  series.Y.reserve(last - first);
  const TSampleStore& samples = index.Store();
  // Stays set across skipped samples, so a gap is not lost when the sample right after it has no
  // point. If samples 0, 1 and 3 give points and sample 2 starts a stretch but holds NaN, sample 3
  // becomes point 2 and Breaks gets 2.
  bool gap = false;  // since the last point
  for (std::size_t k = first; k < last; ++k) {
    const TSample& s = samples[k];
    const double seconds = index.TimeMs(k) / 1000.0;
    if (k > first && index.StartsStretch(k)) gap = true;
    const double vx = Value(s, seconds, x);
    const double vy = Value(s, seconds, y);
    if (!analysis::IsReading(vx) || !analysis::IsReading(vy)) continue;
    // A gap ahead of the first point is dropped, as there is no earlier point to part it from.
    if (gap && !series.X.empty()) series.Breaks.push_back(static_cast<int>(series.X.size()));
    gap = false;
    series.X.push_back(vx);
    series.Y.push_back(vy);
  }
  return series;
}

TXYSeries XYStepPoints(const TRangeIndex& index, const std::vector<analysis::TStep>& steps,
                       TXYChannel x, TXYChannel y, double from, double to) {
  TXYSeries series;
  if ((IsProChannel(x) || IsProChannel(y)) && !index.HasPro()) return series;
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const auto value = [&index](const analysis::TStep& step, TXYChannel c) {
    switch (c) {
      case TXYChannel::Volts:
        return step.Volts;
      case TXYChannel::Amps:
        return step.Amps;
      case TXYChannel::Watts:
        return step.Watts;
      case TXYChannel::RPM:
        return step.Rpm;
      case TXYChannel::Thrust:
        return step.Thrust;
      case TXYChannel::Temp1:
        return step.Temp1Max;
      case TXYChannel::Temp2:
        return step.Temp2Max;
      case TXYChannel::GramsPerWatt:
        // A step without power stores 0 here, which would pass as a reading; NaN makes the loop
        // below leave it out.
        return step.Watts > 0 ? step.GramsPerWatt : kNone;
      case TXYChannel::Time:
        return (step.Start + step.End) / 2;
      case TXYChannel::AmpHours:
      case TXYChannel::WattHours: {
        // TStep holds no counter means, so they are computed from the index over the step's time
        // span.
        const TRangeStats stats = index.Stats(step.Start, step.End);
        return stats.Overlap ? stats[static_cast<TChannel>(c)].Mean : kNone;
      }
    }
    return kNone;
  };
  for (const analysis::TStep& step : steps) {
    const double middle = (step.Start + step.End) / 2;
    // The middle alone decides: a step from 10 to 14 s counts for a range starting at 12 but not
    // at 12.5.
    if (middle < from || middle > to) continue;
    const double vx = value(step, x), vy = value(step, y);
    if (!analysis::IsReading(vx) || !analysis::IsReading(vy)) continue;
    series.X.push_back(vx);
    series.Y.push_back(vy);
  }
  return series;
}

}  // namespace grendalux
