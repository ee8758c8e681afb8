#pragma once
// The measurement vocabulary shared by links, recording, files and graphs.

#include <QChar>
#include <QString>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace grendalux {

static_assert(std::endian::native == std::endian::little,
              "file records are stored byte for byte and are little-endian");

// Channel indices, in the fixed order used by labels, statistics and the custom graph.
enum TChannel : int {
  chVoltage = 0,
  chCurrent = 1,
  chWatts = 2,
  chAmpHours = 3,
  chWattHours = 4,
  chRPM = 5,
  chTemp1 = 6,
  chTemp2 = 7,
  chThrust = 8,
};
inline constexpr int kChannelCount = 9;

// Voltage ... watt-hours: the channels whose curve colours, styles and Y ranges a data file
// keeps.
inline constexpr int kBasicGraphCount = 5;
// A data file's scale: Y maximum and minimum of each basic graph, then X minimum and maximum.
inline constexpr int kSavedScaleCount = 2 * kBasicGraphCount + 2;

enum TConnectionKind : std::int32_t {
  ckComPort = 0,   // first-generation meter on a COM port
  ckUsbCable = 1,  // second-generation meter through the Quandrelo USB cable
  ckProMeter = 2,  // Tolvandrimeter Pro on USB
};

// Character 128 of the LED font: the degree sign. Kept as U+0080 in program texts.
inline constexpr QChar kDegreeChar{char16_t{0x80}};

extern const std::array<const char*, kChannelCount> ChannelAxisLabels;

// Unit text of a channel as shown on the displays ("V", ..., degree sign + "C", "g").
QString ChannelUnit(int channel);

// One reading, 44 bytes, stored byte for byte in data files.
struct TSample {
  float Volts;
  float Amps;
  float AmpHours;  // note: amp-hours before watts, unlike the channel order
  float Watts;
  float WattHours;
  float RPM;
  float Temp1;
  float Temp2;
  float Thrust;
  std::uint8_t AuxByte;
  std::uint8_t Padding[3];
  // Milliseconds from the start of the recording; stays below 2^31, read as unsigned.
  std::uint32_t Time;
};
static_assert(sizeof(TSample) == 44);
static_assert(offsetof(TSample, Volts) == 0);
static_assert(offsetof(TSample, Amps) == 4);
static_assert(offsetof(TSample, AmpHours) == 8);
static_assert(offsetof(TSample, Watts) == 12);
static_assert(offsetof(TSample, WattHours) == 16);
static_assert(offsetof(TSample, RPM) == 20);
static_assert(offsetof(TSample, Temp1) == 24);
static_assert(offsetof(TSample, Temp2) == 28);
static_assert(offsetof(TSample, Thrust) == 32);
static_assert(offsetof(TSample, AuxByte) == 36);
static_assert(offsetof(TSample, Time) == 40);
static_assert(std::is_trivially_copyable_v<TSample>);

// Smallest and largest value of a channel in a data set; stored in data files.
struct TChannelStats {
  float Max;
  float Min;
};
static_assert(sizeof(TChannelStats) == 8);

// The value of a channel (by channel index) of a sample.
float SampleChannel(const TSample& sample, int channel);

// A decoded stream record of a second-generation meter.
struct TDataReadings {
  double Volts = 0;
  double Amps = 0;
  double Aux = 0;
  double Temp1 = 0;
  double Temp2 = 0;
  double Thrust = 0;
  double Watts = 0;
  std::int32_t RPM = 0;
  double AmpHours = 0;
  double WattHours = 0;
  std::uint16_t AuxWord = 0;
  QString RawText;
};

// Identification of a connected second-generation meter; all empty = not identified yet.
struct TQMIIDeviceInfo {
  QString Info1;
  QString Info2;
  QString Info4;
  QString Info3;

  [[nodiscard]] bool IsEmpty() const {
    return Info1.isEmpty() && Info2.isEmpty() && Info4.isEmpty() && Info3.isEmpty();
  }
};

// The main window's conversion of a second-generation reading; the Pro channels are
// copied only for the Pro meter. Time stays 0.
TSample ReadingsToSample(const TDataReadings& readings, TConnectionKind kind);

}  // namespace grendalux
