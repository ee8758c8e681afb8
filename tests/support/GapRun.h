#pragma once
// A recording that lost its meter and went on: 10 A for 10 s, a gap of 16.9 s, then 20 A for
// 5 s, samples 200 ms apart. The meter's counters started the recording at 0.5 Ah and
// 6 Wh and started over from zero when it came back, each rising as the current's integral.

#include "model/DataSet.h"

#include <cstdint>

namespace grendalux::testing {

inline constexpr double kGapRunChargeAh = (10.0 * 10 + 20.0 * 5) / 3600;  // the gap left out
inline constexpr double kGapRunEnergyWh = 12 * kGapRunChargeAh;
inline constexpr double kGapRunMeanAmps = (10.0 * 10 + 20.0 * 5) / 15;

inline bool FillGapRun(TDataSet& ds) {
  const auto add = [&ds](std::uint32_t ms, float amps, float ampHours) {
    TSample s{};
    s.Time = ms;
    s.Volts = 12;
    s.Amps = amps;
    s.Watts = 12 * amps;
    s.AmpHours = ampHours;
    s.WattHours = 12 * ampHours;
    return ds.AppendSample(s);
  };
  bool ok = true;
  for (std::uint32_t k = 0; k <= 50; ++k)
    ok = ok && add(k * 200, 10, 0.5f + 10.0f * static_cast<float>(k) * 0.2f / 3600);
  for (std::uint32_t k = 0; k <= 25; ++k)
    ok = ok && add(26900 + k * 200, 20, 20.0f * static_cast<float>(k) * 0.2f / 3600);
  ds.Rec.PointCount = static_cast<std::int32_t>(ds.Samples.size());
  ds.Rec.LastTime = static_cast<std::int32_t>(ds.Samples.back().Time);
  return ok;
}

}  // namespace grendalux::testing
