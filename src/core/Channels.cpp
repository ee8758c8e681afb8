/*
 * Answers questions about a channel from its row in kChannelTable, with an empty text or 0 for an
 * index outside the table, and turns a second-generation meter's reading into the sample record
 * that files store.
 */
#include "core/Channels.h"

#include "core/ChannelTable.h"

namespace grendalux {

namespace {

constexpr std::array<const char*, kChannelCount> AxisLabelColumn() {
  std::array<const char*, kChannelCount> labels{};
  for (int c = 0; c < kChannelCount; ++c)
    labels[static_cast<std::size_t>(c)] = ChannelInfo(c).AxisLabel;
  return labels;
}

}  // namespace

const std::array<const char*, kChannelCount> ChannelAxisLabels = AxisLabelColumn();

QString ChannelUnit(int channel) {
  if (channel < 0 || channel >= kChannelCount) return {};
  return ChannelText(ChannelInfo(channel).Unit);
}

float SampleChannel(const TSample& s, int channel) {
  if (channel < 0 || channel >= kChannelCount) return 0.0f;
  return s.*ChannelInfo(channel).Member;
}

TSample ReadingsToSample(const TDataReadings& r, TConnectionKind kind) {
  // Zeroes the padding, Time and, for other meters, the Pro fields, as the record is stored byte
  // for byte.
  TSample s{};
  s.Volts = static_cast<float>(r.Volts);
  s.Amps = static_cast<float>(r.Amps);
  s.AmpHours = static_cast<float>(r.AmpHours);
  s.Watts = static_cast<float>(r.Watts);
  s.WattHours = static_cast<float>(r.WattHours);
  if (kind == ckProMeter) {
    s.RPM = static_cast<float>(r.RPM);
    s.Temp1 = static_cast<float>(r.Temp1);
    s.Temp2 = static_cast<float>(r.Temp2);
    s.Thrust = static_cast<float>(r.Thrust);
    // Keeps the low byte only: 0x1234 becomes 0x34.
    s.AuxByte = static_cast<std::uint8_t>(r.AuxWord);
  }
  return s;
}

}  // namespace grendalux
