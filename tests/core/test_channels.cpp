/*
 * Checks how meter readings turn into stored samples and how a sample lies in its 44 bytes. One
 * fully filled reading is converted for each of three connection kinds; a sample filled by hand is
 * then copied to bytes and back, and a few labels and units are looked up.
 */
#include "core/Channels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace grendalux {
namespace {

// Fills the pro fields with nonzero values, so a channel copied for the wrong meter shows up.
TDataReadings ProReadings() {
  TDataReadings r;
  r.Volts = 12.3456789;
  r.Amps = 3.21;
  r.Aux = 99;
  r.Temp1 = 23.4;
  r.Temp2 = 31.2;
  r.Thrust = 812.5;
  r.Watts = -40.0;
  r.RPM = 10234;
  r.AmpHours = 1.234;
  r.WattHours = 15.6;
  r.AuxWord = 0xAB;
  r.RawText = QStringLiteral("payload");
  return r;
}

TEST(Channels, ConversionCopiesProChannelsOnlyForTheProMeter) {
  const TDataReadings r = ProReadings();
  for (const TConnectionKind kind : {ckComPort, ckUsbCable, ckProMeter}) {
    const TSample s = ReadingsToSample(r, kind);
    // 12.3456789 has more digits than a float holds, so the expected value is narrowed in the same
    // way.
    EXPECT_EQ(s.Volts, static_cast<float>(r.Volts));
    EXPECT_EQ(s.Amps, 3.21f);
    EXPECT_EQ(s.AmpHours, 1.234f);
    EXPECT_EQ(s.Watts, -40.0f);  // negative power keeps its sign
    EXPECT_EQ(s.WattHours, 15.6f);
    // The readings set no time, and the conversion leaves it at zero.
    EXPECT_EQ(s.Time, 0u);
    const bool pro = kind == ckProMeter;
    EXPECT_EQ(s.RPM, pro ? 10234.0f : 0.0f);
    EXPECT_EQ(s.Temp1, pro ? 23.4f : 0.0f);
    EXPECT_EQ(s.Temp2, pro ? 31.2f : 0.0f);
    EXPECT_EQ(s.Thrust, pro ? 812.5f : 0.0f);
    EXPECT_EQ(s.AuxByte, pro ? 0xAB : 0);
    EXPECT_EQ(std::memcmp(s.Padding, "\0\0\0", 3), 0);
  }
}

TEST(Channels, SampleBytesAreTheFileLayout) {
  TSample s{};
  s.Volts = 1.0f;
  s.AmpHours = 2.0f;
  s.Watts = 3.0f;
  s.AuxByte = 7;
  s.Time = 0x01020304;
  unsigned char bytes[44];
  std::memcpy(bytes, &s, 44);
  EXPECT_EQ(bytes[3], 0x3F);   // 1.0f little-endian: 00 00 80 3F
  EXPECT_EQ(bytes[11], 0x40);  // 2.0f at offset 8 (amp-hours before watts)
  EXPECT_EQ(bytes[15], 0x40);  // 3.0f at offset 12
  EXPECT_EQ(bytes[36], 7);
  EXPECT_EQ(bytes[37] | bytes[38] | bytes[39], 0);
  // Lowest byte of 0x01020304 first: little-endian again, at offset 40.
  EXPECT_EQ(bytes[40], 0x04);
  TSample back{};
  std::memcpy(&back, bytes, 44);
  // Byte for byte, as the file holds it.
  EXPECT_EQ(std::memcmp(&back, bytes, 44), 0);  // NOLINT(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(SampleChannel(s, chWatts), 3.0f);
  EXPECT_EQ(SampleChannel(s, chAmpHours), 2.0f);
}

TEST(Channels, LabelTables) {
  EXPECT_STREQ(ChannelAxisLabels[6], "Degrees Centigrade (T1)");
  EXPECT_EQ(ChannelUnit(chTemp2), QString(QChar(0x80)) + QLatin1Char('C'));
  EXPECT_EQ(ChannelUnit(chRPM), QStringLiteral("RPM"));
}

}  // namespace
}  // namespace grendalux
