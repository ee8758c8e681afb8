// The real-time, minimum and maximum displays.

#include "app/LedMatrix.h"
#include "app/MainWindow.h"
#include "core/ChannelTable.h"
#include "core/NumberFormat.h"

namespace grendalux {
namespace {

// A display's figure with the channel's unit; the voltage's decimals depend on the meter kind.
void Show(TVrMatrix* display, float value, int channel, int voltageDecimals) {
  // The channel number selects the unit and the decimals, so it must be the channel that the
  // display and the value belong to.
  const TChannelInfo& info = ChannelInfo(channel);
  const int decimals = channel == chVoltage ? voltageDecimals : info.Decimals;
  display->SetText(FormatFixed(static_cast<double>(value), decimals) + ChannelText(info.Unit));
}

}  // namespace

void TfrmMain::UpdateRTPanel(const TSample& sample) {
  const int vd = FMeter->Kind() == ckUsbCable ? 3 : 2;
  // The channel table's Member is a pointer to the sample's field for that channel. Displays,
  // table and channel numbers therefore have to share one order.
  for (int ch = 0; ch < kChannelCount; ++ch)
    Show(vmtxRT[static_cast<std::size_t>(ch)], sample.*ChannelInfo(ch).Member, ch, vd);
}

void TfrmMain::UpdateMinMax(float minVoltage, float minCurrent, float minWatts, float minAmpHours,
                            float minWattHours, float minRPM, float minTemp1, float minTemp2,
                            float minThrust, float maxVoltage, float maxCurrent, float maxWatts,
                            float maxAmpHours, float maxWattHours, float maxRPM, float maxTemp1,
                            float maxTemp2, float maxThrust) {
  // The parameters list all minima first, but each row here is maximum, then minimum: 12.6 and
  // 11.1 volts become {12.6, 11.1}. The rows must follow the channel numbers, because the other
  // overload uses the channel as index.
  const std::array<TChannelStats, kChannelCount> stats = {{{maxVoltage, minVoltage},
                                                           {maxCurrent, minCurrent},
                                                           {maxWatts, minWatts},
                                                           {maxAmpHours, minAmpHours},
                                                           {maxWattHours, minWattHours},
                                                           {maxRPM, minRPM},
                                                           {maxTemp1, minTemp1},
                                                           {maxTemp2, minTemp2},
                                                           {maxThrust, minThrust}}};
  UpdateMinMax(stats);
}

// Expects an entry for every channel. During a recording RecordData leaves the channels beyond the
// basic ones at zero; StopDataRecording then passes the full statistics.
void TfrmMain::UpdateMinMax(std::span<const TChannelStats, kChannelCount> stats) {
  const int vd = (FMeter->Kind() == ckUsbCable || FMeter->Kind() == ckProMeter) ? 3 : 2;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    Show(vmtxMax[static_cast<std::size_t>(ch)], stats[static_cast<std::size_t>(ch)].Max, ch, vd);
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    Show(vmtxMin[static_cast<std::size_t>(ch)], stats[static_cast<std::size_t>(ch)].Min, ch, vd);
  }
}

void TfrmMain::ClearRTPanel() {
  // Blank rather than zero, so that a lost or stopped link does not look like a reading of 0. The
  // minimum and maximum displays keep their figures.
  for (TVrMatrix* m : vmtxRT) m->SetText(QString());
}

}  // namespace grendalux
