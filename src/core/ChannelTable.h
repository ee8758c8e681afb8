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
    {.Member = &TSample::Volts,
     .ProOnly = false,
     .Key = "volts",
     .Name = "Voltage",
     .InfoName = "Voltage",
     .Unit = "V",
     .Decimals = 2,
     .RealTimeRow = 0,
     .GraphPage = 0,
     .AxisLabel = "Volts",
     .BoxLabel = "Voltage",
     .XYLabel = "Volts (V)",
     .ReadoutDecimals = 3,
     .ExportColumn = "Voltage",
     .WorkbookColumn = "Voltage (V)"},
    {.Member = &TSample::Amps,
     .ProOnly = false,
     .Key = "amps",
     .Name = "Current",
     .InfoName = "Current",
     .Unit = "A",
     .Decimals = 2,
     .RealTimeRow = 1,
     .GraphPage = 1,
     .AxisLabel = "Amps",
     .BoxLabel = "Amps",
     .XYLabel = "Amps (A)",
     .ReadoutDecimals = 3,
     .ExportColumn = "Current",
     .WorkbookColumn = "Current (A)"},
    {.Member = &TSample::Watts,
     .ProOnly = false,
     .Key = "watts",
     .Name = "Watts",
     .InfoName = "Power",
     .Unit = "W",
     .Decimals = 0,
     .RealTimeRow = 2,
     .GraphPage = 2,
     .AxisLabel = "Watts",
     .BoxLabel = "Watts",
     .XYLabel = "Watts (W)",
     .ReadoutDecimals = 3,
     .ExportColumn = "Power",
     .WorkbookColumn = "Power (W)"},
    {.Member = &TSample::AmpHours,
     .ProOnly = false,
     .Key = "ampHours",
     .Name = "AmpHours",
     .InfoName = "AmpHours",
     .Unit = "Ah",
     .Decimals = 3,
     .RealTimeRow = 3,
     .GraphPage = 3,
     .AxisLabel = "Amp-Hours",
     .BoxLabel = "Amp-Hours",
     .XYLabel = "Amp-Hours (Ah)",
     .ReadoutDecimals = 4,
     .ExportColumn = "Ah",
     .WorkbookColumn = "Charge (Ah)"},
    {.Member = &TSample::WattHours,
     .ProOnly = false,
     .Key = "wattHours",
     .Name = "WattHours",
     .InfoName = "WattHours",
     .Unit = "Wh",
     .Decimals = 1,
     .RealTimeRow = 4,
     .GraphPage = 4,
     .AxisLabel = "Watt-Hours",
     .BoxLabel = "Watt-Hours",
     .XYLabel = "Watt-Hours (Wh)",
     .ReadoutDecimals = 4,
     .ExportColumn = "Wh",
     .WorkbookColumn = "Energy (Wh)"},
    {.Member = &TSample::RPM,
     .ProOnly = true,
     .Key = "rpm",
     .Name = "RPM",
     .InfoName = "RPM",
     .Unit = "RPM",
     .Decimals = 0,
     .RealTimeRow = 7,
     .GraphPage = 5,
     .AxisLabel = "RPM",
     .BoxLabel = "RPM",
     .XYLabel = "RPM",
     .ReadoutDecimals = 0,
     .ExportColumn = "RPM",
     .WorkbookColumn = "RPM"},
    {.Member = &TSample::Temp1,
     .ProOnly = true,
     .Key = "temp1",
     .Name = "Temp1",
     .InfoName = "Temp1",
     .Unit = "\u0080C",
     .Decimals = 1,
     .RealTimeRow = 5,
     .GraphPage = 6,
     .AxisLabel = "Degrees Centigrade (T1)",
     .BoxLabel = "Temp1",
     .XYLabel = "Temp1 (\u00b0C)",
     .ReadoutDecimals = 1,
     .ExportColumn = "Temp1",
     .WorkbookColumn = "Temp1 (\u00b0C)"},
    {.Member = &TSample::Temp2,
     .ProOnly = true,
     .Key = "temp2",
     .Name = "Temp2",
     .InfoName = "Temp2",
     .Unit = "\u0080C",
     .Decimals = 1,
     .RealTimeRow = 6,
     .GraphPage = 6,
     .AxisLabel = "Degrees Centigrade (T2)",
     .BoxLabel = "Temp2",
     .XYLabel = "Temp2 (\u00b0C)",
     .ReadoutDecimals = 1,
     .ExportColumn = "Temp2",
     .WorkbookColumn = "Temp2 (\u00b0C)"},
    {.Member = &TSample::Thrust,
     .ProOnly = true,
     .Key = "thrust",
     .Name = "Thrust",
     .InfoName = "Thrust",
     .Unit = "g",
     .Decimals = 1,
     .RealTimeRow = 8,
     .GraphPage = 7,
     .AxisLabel = "Thrust (g)",
     .BoxLabel = "Thrust",
     .XYLabel = "Thrust (g)",
     .ReadoutDecimals = 1,
     .ExportColumn = "Thrust",
     .WorkbookColumn = "Thrust (g)"},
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
