#pragma once
// One row per measured channel: every name, unit, number format, display row, graph page and
// export column the program gives a channel. The panels, graphs, statistics, XY choices,
// exports and streams read their column here, so a new channel is a row of this table, a
// field of the file record (TSample, kRecordFields) and the meter that measures it.
//
// The texts differ on purpose from one consumer to the next ("Voltage" on a display's object
// name, "Volts" on an axis, "volts" as a key, "Voltage (V)" in a workbook): each role has
// its own column, and every text is UTF-8.

#include "core/Channels.h"

#include <QString>

#include <array>

namespace grendalux {

struct TChannelInfo {
  // The sample field that holds the channel.
  float TSample::*Member;
  // Only the Pro meter measures it: samples of the other meters hold 0 there.
  bool ProOnly;
  // Key in JSON and the live streams (`info --samples`, `stats --json`, `record --stream`)
  // and of the XY page's saved choice.
  const char* Key;
  // The LED displays' object names: "vmtxRT" + Name, "vmtxMin" + Name, "vmtxMax" + Name.
  const char* Name;
  // The channel of a file's stored extremes in `info`.
  const char* InfoName;
  // Unit after a display's figure (ChannelUnit); U+0080 is the LED font's degree sign.
  const char* Unit;
  // Decimals on the displays; the voltage's depend on the meter kind instead.
  int Decimals;
  // Row of the channel's display on the Real-Time page (both temperatures above RPM); the
  // Min and Max pages follow the channel order.
  int RealTimeRow;
  // The channel graph that draws it (plot/GraphScale.h); channels sharing a graph are its
  // curves in channel order.
  int GraphPage;
  // Y axis and curve label on the custom graph (ChannelAxisLabels).
  const char* AxisLabel;
  // Check box of the custom graph's channel dialog.
  const char* BoxLabel;
  // Axis label and list text on the XY page.
  const char* XYLabel;
  // Decimals of an XY page's read-out.
  int ReadoutDecimals;
  // Column heading of the delimited text export.
  const char* ExportColumn;
  // Column heading of a workbook's sample sheet.
  const char* WorkbookColumn;
};

// Indexed by TChannel.
inline constexpr std::array<TChannelInfo, kChannelCount> kChannelTable = {{
    {&TSample::Volts, false, "volts", "Voltage", "Voltage", "V", 2, 0, 0, "Volts", "Voltage",
     "Volts (V)", 3, "Voltage", "Voltage (V)"},
    {&TSample::Amps, false, "amps", "Current", "Current", "A", 2, 1, 1, "Amps", "Amps", "Amps (A)",
     3, "Current", "Current (A)"},
    {&TSample::Watts, false, "watts", "Watts", "Power", "W", 0, 2, 2, "Watts", "Watts", "Watts (W)",
     3, "Power", "Power (W)"},
    {&TSample::AmpHours, false, "ampHours", "AmpHours", "AmpHours", "Ah", 3, 3, 3, "Amp-Hours",
     "Amp-Hours", "Amp-Hours (Ah)", 4, "Ah", "Charge (Ah)"},
    {&TSample::WattHours, false, "wattHours", "WattHours", "WattHours", "Wh", 1, 4, 4, "Watt-Hours",
     "Watt-Hours", "Watt-Hours (Wh)", 4, "Wh", "Energy (Wh)"},
    {&TSample::RPM, true, "rpm", "RPM", "RPM", "RPM", 0, 7, 5, "RPM", "RPM", "RPM", 0, "RPM",
     "RPM"},
    {&TSample::Temp1, true, "temp1", "Temp1", "Temp1", "\u0080C", 1, 5, 6,
     "Degrees Centigrade (T1)", "Temp1", "Temp1 (\u00b0C)", 1, "Temp1", "Temp1 (\u00b0C)"},
    {&TSample::Temp2, true, "temp2", "Temp2", "Temp2", "\u0080C", 1, 6, 6,
     "Degrees Centigrade (T2)", "Temp2", "Temp2 (\u00b0C)", 1, "Temp2", "Temp2 (\u00b0C)"},
    {&TSample::Thrust, true, "thrust", "Thrust", "Thrust", "g", 1, 8, 7, "Thrust (g)", "Thrust",
     "Thrust (g)", 1, "Thrust", "Thrust (g)"},
}};

// The row of a channel (0 <= channel < kChannelCount).
[[nodiscard]] constexpr const TChannelInfo& ChannelInfo(int channel) {
  return kChannelTable[static_cast<std::size_t>(channel)];
}

// The nine float fields of the file record in their order there (Volts at offset 0 ...
// Thrust at 32).
inline constexpr std::array<float TSample::*, kChannelCount> kRecordFields = {
    &TSample::Volts, &TSample::Amps,  &TSample::AmpHours, &TSample::Watts, &TSample::WattHours,
    &TSample::RPM,   &TSample::Temp1, &TSample::Temp2,    &TSample::Thrust};

// A channel's position among the record's float fields.
[[nodiscard]] constexpr int RecordSlot(int channel) {
  for (int i = 0; i < kChannelCount; ++i)
    if (kRecordFields[static_cast<std::size_t>(i)] == ChannelInfo(channel).Member) return i;
  return -1;
}

// The channel stored in a record slot.
[[nodiscard]] constexpr int ChannelAtSlot(int slot) {
  for (int c = 0; c < kChannelCount; ++c)
    if (RecordSlot(c) == slot) return c;
  return -1;
}

// A text of the table as shown.
[[nodiscard]] inline QString ChannelText(const char* text) { return QString::fromUtf8(text); }

}  // namespace grendalux
