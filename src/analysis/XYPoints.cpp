#include "analysis/XYPoints.h"

#include <array>
#include <cmath>
#include <limits>

namespace grendalux {
namespace {

constexpr std::array<const char*, kXYChannelCount> kKeys = {
    "volts", "amps",  "watts",  "ampHours",     "wattHours", "rpm",
    "temp1", "temp2", "thrust", "gramsPerWatt", "time"};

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
  switch (channel) {
    case TXYChannel::RPM:
    case TXYChannel::Temp1:
    case TXYChannel::Temp2:
    case TXYChannel::Thrust:
    case TXYChannel::GramsPerWatt:
      return true;
    default:
      return false;
  }
}

double ThrustPerWatt(const TSample& sample) {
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
  for (std::size_t k = first; k < last; ++k) {
    const TSample& s = samples[k];
    const double seconds = index.TimeMs(k) / 1000.0;
    const double vx = Value(s, seconds, x);
    const double vy = Value(s, seconds, y);
    if (std::isnan(vx) || std::isnan(vy)) continue;
    series.X.push_back(vx);
    series.Y.push_back(vy);
  }
  return series;
}

}  // namespace grendalux
