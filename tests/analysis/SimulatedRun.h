/*
 * Steps the simulated meter model through a chosen profile and appends each frame's readings to a
 * data set as samples.
 */
#pragma once
// The simulated Pro meter's run as the program records it: a sample every 229 ms.

#include "model/DataSet.h"
#include "sim/SimMeterII.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace grendalux::test {

inline void RecordSimulatedRun(TDataSet& ds, sim::TSimProfile profile, int frames) {
  sim::TSimMeterIIModel model(profile);
  for (int k = 0; k < frames; ++k) {
    const sim::TSimReadings& r = model.Next();
    TSample s{};
    // Frame 0 is at 0 ms, and 2000 frames end at 1999 * 229 = 457771 ms.
    s.Time = static_cast<std::uint32_t>(k * 229);
    s.Volts = static_cast<float>(r.Volts);
    s.Amps = static_cast<float>(r.Amps);
    s.Watts = static_cast<float>(r.Watts);
    s.AmpHours = static_cast<float>(r.AmpHours);
    s.WattHours = static_cast<float>(r.WattHours);
    s.RPM = static_cast<float>(r.Rpm);
    s.Temp1 = static_cast<float>(r.Temp1);
    s.Temp2 = static_cast<float>(r.Temp2);
    s.Thrust = static_cast<float>(r.Thrust);
    // A failure leaves this function only; the calling test runs on.
    ASSERT_TRUE(ds.AppendSample(s));
  }
}

}  // namespace grendalux::test
