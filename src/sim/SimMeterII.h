#pragma once
// Simulated second-generation meters, speaking the ASCII hex protocol: a Tolvandrimeter Pro
// (":" framing, 250000 baud) and a meter behind a Quandrelo USB Cable ("<" requests, ">"
// replies, 19200 baud). They answer the device-information items, start and stop their
// measurement stream (a frame every 229 ms while on), tare, and accept settings. What they
// measure follows a test profile: a steady run, a throttle sweep or a battery discharge.

#include "usb/FtLayer.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace grendalux::sim {

constexpr const char* kProSerial = "QPRO0001";
constexpr const char* kProDescription = "Tolvandrimeter Pro";
constexpr const char* kCableSerial = "QCBL0001";
constexpr const char* kCableDescription = "Quandrelo USB Cable";
constexpr int kStreamPeriodMs = 229;

// What the simulated meter is connected to:
// - Steady: a motor held at a steady throttle on a part-charged pack;
// - Sweep: the throttle stepped up through six plateaus and back down, with the motor's lag
//   between them and noise on every reading;
// - Discharge: an electronic load drawing a constant current from a charged 3-cell pack
//   (12.6 V) until it is below 10 V, with a few short load steps; then the load rests and a
//   fresh pack follows.
enum class TSimProfile { Steady, Sweep, Discharge };
[[nodiscard]] const char* SimProfileName(TSimProfile profile);
[[nodiscard]] std::optional<TSimProfile> ParseSimProfile(std::string_view name);

// One stream frame's readings in their units (V, A, W, degrees C, g, RPM, Ah, Wh), already
// at the stream's resolution.
struct TSimReadings {
  double Volts = 0;
  double Amps = 0;
  double Watts = 0;
  double Temp1 = 0;
  double Temp2 = 0;
  double Thrust = 0;
  double Rpm = 0;
  double AmpHours = 0;
  double WattHours = 0;
};

// The measured system. Each frame stands for one sample interval (229 ms) of the meter's own
// time, however fast the frames are sent, so a recording's time stamps match the counters:
// amp-hours and watt-hours are the trapezoid integrals of the streamed amps and volts x amps.
// Deterministic per seed.
class TSimMeterIIModel {
 public:
  explicit TSimMeterIIModel(TSimProfile profile = TSimProfile::Steady, std::uint32_t seed = 1);

  // Moves on by one sample interval and returns what the meter then streams.
  const TSimReadings& Next();
  // The thrust now measured becomes the zero of the load cell.
  void Tare();
  [[nodiscard]] TSimProfile Profile() const { return FProfile; }
  [[nodiscard]] double TimeS() const { return FTimeS; }

 private:
  void NextPropulsion(double dt);
  void NextDischarge(double dt);
  double Noise(double amplitude);

  TSimProfile FProfile;
  std::minstd_rand FRandom;
  double FTimeS = 0;
  bool FStarted = false;
  double FThrottle = 0;  // the motor's actual throttle, lagging the commanded one
  double FCharge = 0;    // state of charge of the pack, 0..1
  double FCycleS = 0;    // time into the discharge cycle
  double FRestS = -1;    // time since the load stopped at the end of a discharge; -1 while on
  double FTemp1 = 25;
  double FTemp2 = 25;
  double FThrustNow = 0;  // the load cell's gross reading, before tare
  double FTareOffset = 0;
  double FAmpHours = 0;
  double FWattHours = 0;
  TSimReadings FOut;
};

class TSimMeterII : public usb::IFtVirtualDevice {
 public:
  enum class TFraming { Pro, Cable };
  explicit TSimMeterII(TFraming framing, std::uint32_t periodMs = kStreamPeriodMs,
                       TSimProfile profile = TSimProfile::Steady);

  void Receive(const std::uint8_t* data, std::size_t size) override;
  std::size_t Transmit(std::uint8_t* buffer, std::size_t size) override;
  [[nodiscard]] std::size_t Pending() const override { return FOut.size(); }
  int Advance(std::uint64_t nowMs) override;
  void SetBaud(std::uint32_t baud) override { FBaud = baud; }

  // Frames sent each period: more than one plays the meter faster than life, for long runs
  // measured in minutes. The frames' contents are those of the real rate.
  void SetFramesPerPeriod(int frames) { FFramesPerPeriod = frames > 0 ? frames : 1; }

  [[nodiscard]] bool Streaming() const { return FStreaming; }
  [[nodiscard]] int Blades() const { return FBlades; }
  [[nodiscard]] int Tares() const { return FTares; }

  // The frame for a code and payload: start, code, payload, checksum, carriage return.
  static std::string Frame(char start, int code, const std::string& payload);
  // The stream payload (58 hex digits) of a frame's readings.
  static std::string StreamPayload(const TSimReadings& r);

 private:
  void HandleRequest(const std::string& body);
  void Send(int code, const std::string& payload);
  [[nodiscard]] bool BaudMatches() const;

  TFraming FFraming;
  std::uint32_t FPeriodMs;
  int FFramesPerPeriod = 1;
  std::uint32_t FBaud = 0;
  std::string FLine;
  bool FInFrame = false;
  std::deque<std::uint8_t> FOut;
  bool FStreaming = false;
  std::uint64_t FNextFrameMs = 0;
  TSimMeterIIModel FModel;
  std::uint64_t FNowMs = 0;
  int FBlades = 2;
  int FTares = 0;
};

// Registers both simulated meters with the FT layer (demo mode and tests) / removes them. The
// Pro meter follows proProfile; any other than Steady is named in its adapter's description
// ("Tolvandrimeter Pro (sweep)"), so a listing shows what it plays.
void InstallSimulatedMeters(TSimProfile proProfile = TSimProfile::Steady);
void RemoveSimulatedMeters();

}  // namespace grendalux::sim
