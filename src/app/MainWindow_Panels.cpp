// The real-time, minimum and maximum displays.

#include "app/LedMatrix.h"
#include "app/MainWindow.h"
#include "core/NumberFormat.h"

namespace grendalux {
namespace {

struct TDisplayFormat {
  int Decimals;
  const char* Unit;  // nullptr: the degree sign and "C"
};

// Decimals and unit per channel index; the voltage decimals depend on the meter kind.
constexpr TDisplayFormat kFormats[kChannelCount] = {{2, "V"},     {2, "A"},     {0, "W"},
                                                    {3, "Ah"},    {1, "Wh"},    {0, "RPM"},
                                                    {1, nullptr}, {1, nullptr}, {1, "g"}};

QString DisplayText(float value, int channel, int decimals) {
  const TDisplayFormat& f = kFormats[channel];
  QString text = FormatFixed(static_cast<double>(value), decimals);
  if (f.Unit) {
    text += QLatin1String(f.Unit);
  } else {
    text += kDegreeChar;
    text += QLatin1Char('C');
  }
  return text;
}

void Show(TVrMatrix* display, float value, int channel, int voltageDecimals) {
  const int decimals = channel == chVoltage ? voltageDecimals : kFormats[channel].Decimals;
  display->SetText(DisplayText(value, channel, decimals));
}

}  // namespace

void TfrmMain::UpdateRTPanel(const TSample& sample) {
  const int vd = FConnectionKind == ckUsbCable ? 3 : 2;
  Show(vmtxRT[chVoltage], sample.Volts, chVoltage, vd);
  Show(vmtxRT[chCurrent], sample.Amps, chCurrent, vd);
  Show(vmtxRT[chAmpHours], sample.AmpHours, chAmpHours, vd);
  Show(vmtxRT[chWattHours], sample.WattHours, chWattHours, vd);
  Show(vmtxRT[chWatts], sample.Watts, chWatts, vd);
  Show(vmtxRT[chRPM], sample.RPM, chRPM, vd);
  Show(vmtxRT[chTemp1], sample.Temp1, chTemp1, vd);
  Show(vmtxRT[chTemp2], sample.Temp2, chTemp2, vd);
  Show(vmtxRT[chThrust], sample.Thrust, chThrust, vd);
}

void TfrmMain::UpdateMinMax(float minVoltage, float minCurrent, float minWatts, float minAmpHours,
                            float minWattHours, float minRPM, float minTemp1, float minTemp2,
                            float minThrust, float maxVoltage, float maxCurrent, float maxWatts,
                            float maxAmpHours, float maxWattHours, float maxRPM, float maxTemp1,
                            float maxTemp2, float maxThrust) {
  const int vd = (FConnectionKind == ckUsbCable || FConnectionKind == ckProMeter) ? 3 : 2;
  const float maxima[kChannelCount] = {maxVoltage, maxCurrent, maxWatts, maxAmpHours, maxWattHours,
                                       maxRPM,     maxTemp1,   maxTemp2, maxThrust};
  const float minima[kChannelCount] = {minVoltage, minCurrent, minWatts, minAmpHours, minWattHours,
                                       minRPM,     minTemp1,   minTemp2, minThrust};
  for (int ch = 0; ch < kChannelCount; ++ch) {
    Show(vmtxMax[static_cast<std::size_t>(ch)], maxima[ch], ch, vd);
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    Show(vmtxMin[static_cast<std::size_t>(ch)], minima[ch], ch, vd);
  }
}

void TfrmMain::ClearRTPanel() {
  for (TVrMatrix* m : vmtxRT) m->SetText(QString());
}

}  // namespace grendalux
