#pragma once
// The benchmarks' long recording: sample i of a smooth, slowly drifting run, 0.229 s apart.

#include "core/Channels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace grendalux::bench {

inline TSample LongRunSample(std::size_t i) {
  TSample s{};
  const float t = static_cast<float>(i) * 0.229f;
  s.Time = static_cast<std::uint32_t>(i * 229);
  s.Volts = 12.6f - 0.0001f * t + 0.05f * std::sin(t);
  s.Amps = 18.0f + 2.0f * std::sin(t * 0.3f);
  s.Watts = s.Volts * s.Amps;
  s.AmpHours = t * 18.0f / 3600.0f;
  s.WattHours = t * 220.0f / 3600.0f;
  s.RPM = 9000.0f + 100.0f * std::sin(t);
  s.Temp1 = 25.0f + t * 0.001f;
  s.Temp2 = 31.0f + 0.5f * std::sin(t * 0.01f);
  s.Thrust = 812.5f;
  return s;
}

}  // namespace grendalux::bench
