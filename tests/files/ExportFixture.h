#pragma once

#include "model/DataSet.h"

namespace grendalux::testing {

// The data set behind the comma-delimited example: its first line is known byte for byte.
inline void FillExportDataSet(TDataSet& ds) {
  ds.SetName(QStringLiteral("Run \u00e9 1"));
  ds.SetDescription(QStringLiteral("Motor: X\r\nProp: 10x5"));
  TSample a{};
  a.Time = 229;
  a.Volts = 12.345f;
  a.Amps = 1.5f;
  a.Watts = 18.518f;
  a.AmpHours = 0.001f;
  a.WattHours = 0.004f;
  TSample b{};
  b.Time = 12345678;
  b.Volts = -0.5f;
  b.Amps = 123456.7f;
  b.Watts = 98765432.0f;
  b.RPM = 9000.0f;
  b.Temp1 = 23.45f;
  b.Temp2 = -4.0f;
  b.Thrust = 812.5f;
  (void)ds.AppendSample(a);
  (void)ds.AppendSample(b);
}

}  // namespace grendalux::testing
