// The second-generation protocol's texts: hex helpers, request frames, device-information
// replies and the stream payload decode.
#include "core/HexLib.h"
#include "link/UsbInterfaceThread.h"
#include "link/UsbProtocolThread.h"

#include <gtest/gtest.h>

#include <string>

namespace grendalux {
namespace {

// The argument is an int, not a byte: 0x1C2 loses its leading 1 and gives C2, 256 wraps to 00, and
// -1 gives FF because its low eight bits are set.
TEST(HexLib, ByteToHexTakesTheLowByteInUpperCase) {
  const struct {
    int Number;
    const char* Text;
  } cases[] = {
      {0, "00"},     {9, "09"},   {10, "0A"},  {194, "C2"},
      {0x1C2, "C2"}, {255, "FF"}, {256, "00"}, {-1, "FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ByteToHex(c.Number), QLatin1String(c.Text)) << "number " << c.Number;
}

// Parsing has no error result: empty text, a leading space or a leading G gives 0, just like a
// real 0. Digits shift in from the right, so of the 22 digits in the last case the final eight,
// EFABCDEF, remain.
TEST(HexLib, HexToIntStopsAtTheFirstNonHexCharacter) {
  const struct {
    const char* Text;
    std::uint32_t Value;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"C2", 194},
      {"c2", 194},
      {"a", 10},
      {"1G", 1},  // the second character ends it: the first one's value
      {"G1", 0},
      {" 1", 0},
      {"12:34", 0x12},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"1FFFFFFFF", 0xFFFFFFFF},  // beyond eight digits the value wraps
      {"0123456789abcdefABCDEF", 0xEFABCDEF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexToInt(QString::fromLatin1(c.Text)), c.Value) << "\"" << c.Text << "\"";
    EXPECT_EQ(HexToInt(std::string_view(c.Text)), c.Value) << "\"" << c.Text << "\"";
  }
  // Letters beyond F, accented ones included, are not digits.
  EXPECT_EQ(HexToInt(QStringLiteral("1\u00E9")), 1u);
}

// The sum runs over the character codes of the command's two hex digits and the data, without the
// prefix or the carriage return: 0101 is 48+49+48+49 = 194, sent as C2. So : and < frames with the
// same command and data end in the same two digits.
TEST(UsbProtocol, RequestFramesCarryTheChecksumOfCodeAndData) {
  const struct {
    const char* Prefix;
    int Command;
    const char* Data;
    const char* Frame;
  } cases[] = {
      {":", 0x01, "01", ":0101C2\r"},
      {":", 0x01, "04", ":0104C5\r"},
      {":", 0x02, "1", ":02193\r"},
      {":", 0x02, "0", ":02092\r"},
      {":", 0x08, "0202000001100000", ":0802020000011000006E\r"},
      {":", 0x0B, "03", ":0B03D5\r"},
      {"<", 0x02, "0", "<02092\r"},
      {"<", 0x01, "01", "<0101C2\r"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RequestFrame(QLatin1String(c.Prefix), c.Command, QLatin1String(c.Data)),
              QLatin1String(c.Frame));
  // The sum keeps its low 8 bits only.
  EXPECT_EQ(FrameSum(QStringLiteral("zzz")), (3 * 'z') & 0xFF);
}

// The first two digits pick the item, and the item limits how much of the remainder is text: item
// 3 takes four characters, so 0301020304 yields 0102. A lone digit still names its item, here 2,
// with empty text.
TEST(UsbProtocol, DeviceInformationItemsHaveTheirLengths) {
  const struct {
    const char* Payload;
    int Item;
    const char* Text;
  } cases[] = {
      {"01TP20", 1, "TP20"},
      {"02010203", 2, "010203"},
      {"030103", 3, "0103"},
      {"04QPRO0001", 4, "QPRO0001"},
      {"0301020304", 3, "0102"},  // longer than the item: cut
      {"0401", 4, "01"},          // shorter: what there is
      {"05ABCD", 5, ""},          // unknown item: no text
      {"00ABCD", 0, ""},
      {"", 0, ""},  // a timed-out reply
      {"2", 2, ""},
  };
  for (const auto& c : cases) {
    const TDeviceInfoItem d = DecodeDeviceInfo(QLatin1String(c.Payload));
    EXPECT_EQ(d.Item, c.Item) << c.Payload;
    EXPECT_EQ(d.Text, QLatin1String(c.Text)) << c.Payload;
  }
}

// A stream payload from its eleven fields.
QString Payload(const char* volts, const char* amps, const char* aux, const char* temp1,
                const char* temp2, const char* thrust, const char* watts, const char* rpm,
                const char* ampHours, const char* wattHours, const char* auxWord) {
  // The fields have no separators, so their order and widths are the format: 4, 8, 4, 4, 4, 8, 4,
  // 4, 8, 8 and 2 digits, 58 in total. Widths aren't checked here; an argument one digit short
  // would shift the fields after it.
  return QString::fromLatin1(volts) + QLatin1String(amps) + QLatin1String(aux) +
         QLatin1String(temp1) + QLatin1String(temp2) + QLatin1String(thrust) +
         QLatin1String(watts) + QLatin1String(rpm) + QLatin1String(ampHours) +
         QLatin1String(wattHours) + QLatin1String(auxWord);
}

TEST(UsbProtocol, StreamPayloadDecodesAllElevenFields) {
  const QString p = Payload("02EE", "00000BB8", "0000", "00FA", "0104", "000003E8", "0064", "1388",
                            "000003E8", "0000000A", "03");
  ASSERT_EQ(p.size(), kStreamPayloadDigits);
  const TDataReadings r = DecodeStreamPayload(p);
  // The fields are integers with implied decimals: 02EE is 750, divided by 1000 for volts, and
  // 0BB8 is 3000, divided by 100 for amps. Temperatures, thrust and watt-hours divide by 10 and
  // amp-hours by 1000, while Aux, watts, rpm and the last word stay unscaled.
  EXPECT_DOUBLE_EQ(r.Volts, 0.750);
  EXPECT_DOUBLE_EQ(r.Amps, 30.00);
  EXPECT_DOUBLE_EQ(r.Aux, 0);
  EXPECT_DOUBLE_EQ(r.Temp1, 25.0);
  EXPECT_DOUBLE_EQ(r.Temp2, 26.0);
  EXPECT_DOUBLE_EQ(r.Thrust, 100.0);
  EXPECT_DOUBLE_EQ(r.Watts, 100);
  EXPECT_EQ(r.RPM, 5000);
  EXPECT_DOUBLE_EQ(r.AmpHours, 1.000);
  EXPECT_DOUBLE_EQ(r.WattHours, 1.0);
  EXPECT_EQ(r.AuxWord, 3);
  EXPECT_EQ(r.RawText, p);
}

TEST(UsbProtocol, SignedFieldsKeepTheirSign) {
  // Watts is 16-bit two's complement; the 8-digit fields are 32-bit two's complement.
  const struct {
    const char* Watts;
    double Value;
  } watts[] = {{"F000", -4096}, {"FFFF", -1},   {"8000", -32768},
               {"7FFF", 32767}, {"1000", 4096}, {"0000", 0}};
  // F000 is 61440, less 65536 for the set top bit, giving -4096; 7FFF has that bit clear and stays
  // positive.
  for (const auto& w : watts) {
    const TDataReadings r =
        DecodeStreamPayload(Payload("0000", "00000000", "0000", "0000", "0000", "00000000", w.Watts,
                                    "0000", "00000000", "00000000", "00"));
    EXPECT_DOUBLE_EQ(r.Watts, w.Value) << w.Watts;
  }
  const struct {
    const char* Field;
    double Amps;  // the field read as current (/100)
  } longs[] = {{"FFFFFF9C", -1.00},
               {"FFFFFFFF", -0.01},
               {"80000000", -21474836.48},
               {"7FFFFFFF", 21474836.47},
               {"00000BB8", 30.00}};
  // The same eight digits go into the four wide fields, and the ratio of their divisors turns one
  // expected current into the other values: FFFFFF9C is -100, so amps read -1.00, thrust -10,
  // amp-hours -0.1 and watt-hours -10.
  for (const auto& l : longs) {
    const TDataReadings r = DecodeStreamPayload(Payload(
        "0000", l.Field, "0000", "0000", "0000", l.Field, "0000", "0000", l.Field, l.Field, "00"));
    EXPECT_DOUBLE_EQ(r.Amps, l.Amps) << l.Field;
    EXPECT_DOUBLE_EQ(r.Thrust, l.Amps * 10) << l.Field;
    EXPECT_DOUBLE_EQ(r.AmpHours, l.Amps / 10) << l.Field;
    EXPECT_DOUBLE_EQ(r.WattHours, l.Amps * 10) << l.Field;
  }
  // The 4-digit fields other than Watts are unsigned.
  const TDataReadings r =
      DecodeStreamPayload(Payload("FFFF", "00000000", "FFFF", "FFFF", "FFFF", "00000000", "0000",
                                  "FFFF", "00000000", "00000000", "FF"));
  EXPECT_DOUBLE_EQ(r.Volts, 65.535);
  EXPECT_DOUBLE_EQ(r.Aux, 65535);
  EXPECT_DOUBLE_EQ(r.Temp1, 6553.5);
  EXPECT_EQ(r.RPM, 65535);
  EXPECT_EQ(r.AuxWord, 255);
}

TEST(UsbProtocol, ShortOrDamagedPayloadsReadWhatIsThere) {
  // Cut inside the current field: the digits there, the rest 0.
  TDataReadings r = DecodeStreamPayload(QStringLiteral("02EE00000B"));
  EXPECT_DOUBLE_EQ(r.Volts, 0.75);
  // Six of the eight current digits arrived; 00000B is read as 11, thus 0.11, with no zeros added
  // on the right for the two absent digits.
  EXPECT_DOUBLE_EQ(r.Amps, 0.11);
  EXPECT_DOUBLE_EQ(r.Temp1, 0);
  EXPECT_EQ(r.AuxWord, 0);
  EXPECT_EQ(r.RawText, QStringLiteral("02EE00000B"));
  // A non-hex character ends its field only.
  r = DecodeStreamPayload(Payload("02X0", "00000BB8", "0000", "00FA", "0104", "000003E8", "0064",
                                  "1388", "000003E8", "0000000A", "03"));
  // 02X0 stops at X with 2, hence 0.002; the next field still starts at its fixed offset, so the
  // current reads 30 as usual.
  EXPECT_DOUBLE_EQ(r.Volts, 0.002);
  EXPECT_DOUBLE_EQ(r.Amps, 30.00);
  EXPECT_EQ(r.RPM, 5000);
  r = DecodeStreamPayload(QString());
  EXPECT_DOUBLE_EQ(r.Volts, 0);
  EXPECT_EQ(r.RPM, 0);
  EXPECT_TRUE(r.RawText.isEmpty());
}

}  // namespace
}  // namespace grendalux
