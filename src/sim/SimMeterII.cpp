/*
 * Simulates second-generation meters behind the FT layer's virtual device interface, together with
 * the motor or battery they measure. Request bytes enter through Receive, which assembles lines
 * for HandleRequest; its replies go into an output queue that Transmit empties. While the stream
 * is on, Advance takes one reading from the model for each frame due and puts it in the same
 * queue, so replies and stream frames leave in the order they were made. The model counts its own
 * time in fixed sample intervals and knows nothing of the clock passed to Advance.
 */
#include "sim/SimMeterII.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace grendalux::sim {

namespace {

// Fills from the right to a fixed width and drops digits that do not fit: 0x1234 in 2 digits is
// "34".
std::string Hex(std::uint64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out;
}

// Takes either letter case and returns -1 at the first character that is not a hex digit; empty
// text gives 0. "1F" is 31.
int HexValue(const std::string& s) {
  int v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return -1;
    v = v * 16 + d;
  }
  return v;
}

// Adds the character codes, not the hex values they spell: "021" is 0x30 + 0x32 + 0x31 = 0x93.
unsigned Sum(const std::string& s) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  return sum & 0xFF;
}

}  // namespace

// ---------------------------------------------------------------- the measured system

namespace {

constexpr double kIntervalS = kStreamPeriodMs / 1000.0;

// A 3-cell lithium-polymer pack's open-circuit volts against its state of charge.
double PackVolts(double charge) {
  static const double kCell[] = {3.20, 3.55, 3.67, 3.72, 3.76, 3.80,
                                 3.85, 3.90, 3.98, 4.08, 4.20};  // 0 %, 10 %, ... 100 %
  const double x = std::clamp(charge, 0.0, 1.0) * 10.0;
  // Below 10 % the curve falls steeply: 3.40 V at 5 %.
  if (x < 1.0)
    return 3.0 *
           (x < 0.5 ? 3.20 + (3.40 - 3.20) * x / 0.5 : 3.40 + (3.55 - 3.40) * (x - 0.5) / 0.5);
  // The limit of 9 keeps a full pack in the last segment, where x - i is 1 and the result 3 * 4.20
  // = 12.6 V. At 55 %, i is 5 and the result 3 * 3.825 = 11.475 V.
  const int i = std::min(9, static_cast<int>(x));
  return 3.0 * (kCell[i] + (kCell[i + 1] - kCell[i]) * (x - i));
}

double Quantize(double value, double step) { return std::round(value / step) * step; }

// A first-order lag's share of the remaining distance covered in dt.
double Lag(double dt, double tau) { return 1.0 - std::exp(-dt / tau); }

// The propulsion set: a motor and propeller at throttle 0..1 on a 3-cell pack.
constexpr double kPropPackAh = 5.0;
constexpr double kPropPackOhm = 0.020;
constexpr double kMotorLagS = 0.35;
// Current grows with the cube of the throttle, speed in proportion and thrust with the square. At
// 0.6 that is 6.78 A, 5400 RPM and 504 g.
double MotorAmps(double throttle) { return 0.3 + 30.0 * throttle * throttle * throttle; }
double MotorRpm(double throttle) { return 9000.0 * throttle; }
double MotorThrust(double throttle) { return 1400.0 * throttle * throttle; }  // g

// The sweep: 1.5 s idle, then six plateaus up and five back down, each reached by a 1 s ramp
// and held 5 s, then a 1 s ramp back to idle.
constexpr double kSweepLevels[] = {0.30, 0.42, 0.54, 0.66, 0.78, 0.90};
constexpr int kSweepPlateaus = 11;
constexpr double kSweepIdleS = 1.5;
constexpr double kSweepRampS = 1.0;
constexpr double kSweepHoldS = 5.0;
// 1.5 + 11 * 6 + 1 = 68.5 s.
constexpr double kSweepCycleS =
    kSweepIdleS + kSweepPlateaus * (kSweepRampS + kSweepHoldS) + kSweepRampS;

double SweepLevel(int plateau) {
  if (plateau < 0) return 0.0;
  // Mirrors the way down onto the six levels: plateau 6 takes index 4 (0.78), plateau 10 index 0
  // (0.30). Idle, as plateau -1, is where the first ramp starts.
  return kSweepLevels[plateau < 6 ? plateau : 10 - plateau];
}

double SweepThrottle(double t) {
  double s = std::fmod(t, kSweepCycleS);
  if (s < kSweepIdleS) return 0.0;
  s -= kSweepIdleS;
  const int plateau = static_cast<int>(s / (kSweepRampS + kSweepHoldS));
  // Past the last hold only the ramp to idle is left: at 68 s, s is 66.5, the ramp is half done
  // and the throttle 0.15.
  if (plateau >= kSweepPlateaus) {
    const double ramp =
        std::min(1.0, (s - kSweepPlateaus * (kSweepRampS + kSweepHoldS)) / kSweepRampS);
    return SweepLevel(kSweepPlateaus - 1) * (1.0 - ramp);
  }
  // At 38 s, s is 36.5 and the plateau 6; 0.5 s into its ramp the throttle is halfway from 0.90 to
  // 0.78, at 0.84.
  const double into = s - plateau * (kSweepRampS + kSweepHoldS);
  const double from = SweepLevel(plateau - 1);
  const double to = SweepLevel(plateau);
  return into < kSweepRampS ? from + (to - from) * into / kSweepRampS : to;
}

constexpr double kSteadyThrottle = 0.6;

// The discharge: a 0.5 Ah pack, 45 milliohm, under a constant 8 A after 2 s at rest, with
// 4 s steps to 12 A; the load stops when the pack is below 9.5 V and a fresh pack follows a
// 20 s rest.
constexpr double kDischargePackAh = 0.5;
constexpr double kDischargePackOhm = 0.045;
constexpr double kDischargeRestS = 2.0;
constexpr double kDischargeAmps = 8.0;
constexpr double kDischargeStepAmps = 12.0;
// All four fit into one discharge: when the last ends at 154 s, 8 * 154 + 4 * 16 = 1296 of the
// pack's 1800 ampere-seconds are used.
constexpr double kDischargeStepAt[] = {30.0, 70.0, 110.0, 150.0};  // s under load
constexpr double kDischargeStepS = 4.0;
constexpr double kDischargeEndVolts = 9.5;
constexpr double kDischargeRecoverS = 20.0;

}  // namespace

const char* SimProfileName(TSimProfile profile) {
  switch (profile) {
    case TSimProfile::Sweep:
      return "sweep";
    case TSimProfile::Discharge:
      return "discharge";
    case TSimProfile::Steady:
      // Leaves the switch for the return below, which also gives values outside the enum a name.
      break;
  }
  return "steady";
}

// Compares with the names SimProfileName gives, so the two cannot drift apart. The match is exact,
// case included; a new profile must be added to this list to be found.
std::optional<TSimProfile> ParseSimProfile(std::string_view name) {
  for (TSimProfile p : {TSimProfile::Steady, TSimProfile::Sweep, TSimProfile::Discharge})
    if (name == SimProfileName(p)) return p;
  return std::nullopt;
}

TSimMeterIIModel::TSimMeterIIModel(TSimProfile profile, std::uint32_t seed)
    : FProfile(profile), FRandom(seed) {
  switch (profile) {
    case TSimProfile::Steady:
      FCharge = 0.55;
      FThrottle = kSteadyThrottle;  // already running
      break;
    case TSimProfile::Sweep:
      FCharge = 0.9;
      break;
    case TSimProfile::Discharge:
      FCharge = 1.0;
      break;
  }
}

// Uniform within plus or minus amplitude. Each call advances the one shared generator, so adding
// or reordering calls changes the readings that follow for a given seed.
double TSimMeterIIModel::Noise(double amplitude) {
  return amplitude * std::uniform_real_distribution<double>(-1.0, 1.0)(FRandom);
}

// Takes the gross thrust of the latest sample without its noise; later samples subtract it. Tared
// at a steady 504 g, the meter then reads 0 give or take 2 g.
void TSimMeterIIModel::Tare() { FTareOffset = FThrustNow; }

// Works down the chain within one sample: throttle, current, charge, voltage, power, temperatures.
// Each step uses the value just computed, so the order matters. The results are unrounded; Next
// brings them to the stream's resolution.
void TSimMeterIIModel::NextPropulsion(double dt) {
  const double target = FProfile == TSimProfile::Sweep ? SweepThrottle(FTimeS) : kSteadyThrottle;
  // One 229 ms sample covers about 48 % of the remaining distance. In the first sample dt is 0 and
  // the throttle stays where the constructor set it.
  FThrottle += (target - FThrottle) * Lag(dt, kMotorLagS);
  const double amps = MotorAmps(FThrottle) * (1.0 + Noise(0.01));
  FCharge -= amps * dt / 3600.0 / kPropPackAh;
  if (FCharge < 0.15) FCharge = 0.95;  // a fresh pack after a long demo
  const double volts = PackVolts(FCharge) - amps * kPropPackOhm + Noise(0.003);
  const double watts = volts * amps;
  // Heads for a level set by the power: at 77 W the motor settles near 34 degrees, and a fresh
  // pack does not cool it.
  FTemp1 += (25.0 + 0.12 * watts - FTemp1) * Lag(dt, 40.0);  // motor
  FTemp2 += (25.0 + 0.05 * watts - FTemp2) * Lag(dt, 25.0);  // speed controller
  FThrustNow = MotorThrust(FThrottle);
  FOut.Volts = volts;
  FOut.Amps = amps;
  FOut.Rpm = MotorRpm(FThrottle) * (1.0 + Noise(0.004));
  FOut.Thrust = FThrustNow - FTareOffset + Noise(2.0);
  FOut.Temp1 = FTemp1 + Noise(0.1);
  FOut.Temp2 = FTemp2 + Noise(0.1);
}

// Runs through rest, load and recovery. FRestS tells recovery (0 or more) from the other two,
// which FCycleS separates at 2 s. Current stays 0 unless the load branch sets it.
void TSimMeterIIModel::NextDischarge(double dt) {
  double amps = 0;
  if (FRestS >= 0) {
    FRestS += dt;
    if (FRestS >= kDischargeRecoverS) {  // a fresh pack
      FRestS = -1;
      FCycleS = 0;
      FCharge = 1.0;
    }
  } else if (FCycleS >= kDischargeRestS) {
    const double loaded = FCycleS - kDischargeRestS;
    amps = kDischargeAmps;
    // Each step includes its start and excludes its end: 30 s under load draws 12 A, 34 s draws 8
    // A again.
    for (double at : kDischargeStepAt)
      if (loaded >= at && loaded < at + kDischargeStepS) amps = kDischargeStepAmps;
    // Tested with this sample's current and without noise, so a random dip cannot end the
    // discharge. The load is off from this very sample.
    if (PackVolts(FCharge) - amps * kDischargePackOhm < kDischargeEndVolts) {
      FRestS = 0;
      amps = 0;
    }
  }
  FCycleS += dt;
  // No noise at rest, so the current streams as exactly 0 and the counters stand still.
  if (amps > 0) amps += Noise(0.01);
  FCharge -= amps * dt / 3600.0 / kDischargePackAh;
  const double volts = PackVolts(FCharge) - amps * kDischargePackOhm + Noise(0.002);
  // Settles 3 degrees above 25 for each watt lost in the pack: 8 A loses 2.88 W, which leads to
  // about 33.6.
  FTemp1 += (25.0 + 3.0 * amps * amps * kDischargePackOhm - FTemp1) * Lag(dt, 60.0);  // pack
  FTemp2 = 24.0;                                                                      // room
  FThrustNow = 0;
  FOut.Volts = volts;
  FOut.Amps = amps;
  FOut.Rpm = 0;
  FOut.Thrust = FThrustNow - FTareOffset + Noise(0.3);
  FOut.Temp1 = FTemp1 + Noise(0.1);
  FOut.Temp2 = FTemp2 + Noise(0.1);
}

const TSimReadings& TSimMeterIIModel::Next() {
  // The first sample shows the state at time 0: no time passes and the counters stay at 0.
  const bool first = !FStarted;
  const double dt = first ? 0.0 : kIntervalS;
  if (!first) FTimeS += dt;
  // A copy, because the profile functions overwrite FOut and the integrals below need both ends of
  // the interval.
  const TSimReadings previous = FOut;
  if (FProfile == TSimProfile::Discharge)
    NextDischarge(dt);
  else
    NextPropulsion(dt);

  // At the stream's resolution, and the counters integrate exactly what is streamed.
  FOut.Volts = Quantize(std::max(0.0, FOut.Volts), 0.001);
  FOut.Amps = Quantize(FOut.Amps, 0.01);
  // Uses volts and amps already rounded, so the power agrees with the other fields of the frame.
  FOut.Watts = std::round(FOut.Volts * FOut.Amps);
  FOut.Temp1 = Quantize(FOut.Temp1, 0.1);
  FOut.Temp2 = Quantize(FOut.Temp2, 0.1);
  FOut.Thrust = Quantize(FOut.Thrust, 0.1);
  FOut.Rpm = std::round(std::max(0.0, FOut.Rpm));
  if (!first) {
    FAmpHours += (previous.Amps + FOut.Amps) / 2.0 * dt / 3600.0;
    FWattHours += (previous.Volts * previous.Amps + FOut.Volts * FOut.Amps) / 2.0 * dt / 3600.0;
  }
  // The sums stay unrounded in their own fields. At 6 A one sample adds about 0.00038 Ah, which
  // would round away each time if the streamed value were summed instead.
  FOut.AmpHours = Quantize(FAmpHours, 0.001);
  FOut.WattHours = Quantize(FWattHours, 0.1);
  FStarted = true;
  return FOut;
}

// ---------------------------------------------------------------- the meter

TSimMeterII::TSimMeterII(TFraming framing, std::uint32_t periodMs, TSimProfile profile)
    : FFraming(framing), FPeriodMs(periodMs), FModel(profile) {}

// Only Receive asks this. The rate starts at 0, so requests are ignored until SetBaud has given
// the right one.
bool TSimMeterII::BaudMatches() const {
  // A meter on the wrong bit rate hears only noise.
  return FBaud == (FFraming == TFraming::Pro ? 250000u : 19200u);
}

// The checksum covers code and payload but not the start character: ':', 2 and "1" give ":02193"
// and the carriage return.
std::string TSimMeterII::Frame(char start, int code, const std::string& payload) {
  const std::string body = Hex(static_cast<std::uint64_t>(code) & 0xFF, 2) + payload;
  return std::string(1, start) + body + Hex(Sum(body), 2) + "\r";
}

std::string TSimMeterII::StreamPayload(const TSimReadings& r) {
  // Going through a signed integer keeps negative values defined: a thrust of -1.5 g becomes -15
  // and is sent as FFFFFFF1.
  const auto word = [](double value) {  // two's complement in the field's width
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value)));
  };
  // Field order and widths are the format; they add up to the 58 digits. 11.475 V goes out as
  // 2CD3.
  return Hex(word(r.Volts * 1000), 4) + Hex(word(r.Amps * 100), 8) + Hex(0, 4) +
         Hex(word(r.Temp1 * 10), 4) + Hex(word(r.Temp2 * 10), 4) + Hex(word(r.Thrust * 10), 8) +
         Hex(word(r.Watts) & 0xFFFF, 4) + Hex(word(r.Rpm), 4) + Hex(word(r.AmpHours * 1000), 8) +
         Hex(word(r.WattHours * 10), 8) + Hex(0, 2);
}

// Only queues the frame; the bytes leave when Transmit is called.
void TSimMeterII::Send(int code, const std::string& payload) {
  const std::string f = Frame(FFraming == TFraming::Pro ? ':' : '>', code, payload);
  FOut.insert(FOut.end(), f.begin(), f.end());
}

// A request may arrive in pieces, since the partial line is kept between calls. A start character
// in mid-frame begins anew, and bytes outside a frame are ignored.
void TSimMeterII::Receive(const std::uint8_t* data, std::size_t size) {
  if (!BaudMatches()) return;
  const char start = FFraming == TFraming::Pro ? ':' : '<';
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == start) {
      FInFrame = true;
      FLine.clear();
    } else if (c == '\r') {
      if (FInFrame) HandleRequest(FLine);
      FInFrame = false;
      FLine.clear();
    } else if (FInFrame && FLine.size() < 300) {
      FLine.push_back(c);
    }
  }
}

void TSimMeterII::HandleRequest(const std::string& body) {
  static const std::string kAck(1, '\x06');
  static const std::string kNak(1, '\x15');
  // Two digits of code and two of checksum are the least a request can have. Shorter ones, and
  // those whose code is not hex, get no reply, as there is no code to answer with.
  if (body.size() < 4) return;
  const std::string content = body.substr(0, body.size() - 2);
  const int code = HexValue(content.substr(0, 2));
  if (code < 0) return;
  // Checksum digits that are not hex give -1, which no sum equals, so they are refused as well.
  if (HexValue(body.substr(body.size() - 2)) != static_cast<int>(Sum(content))) {
    Send(code, kNak);
    return;
  }
  const std::string data = content.substr(2);
  switch (code) {
    case 0x01: {
      const bool pro = FFraming == TFraming::Pro;
      const int item = HexValue(data);
      static const char* kProItems[] = {"TP20", "020514", "0103", "QPRO0001"};
      static const char* kCableItems[] = {"TQ11", "010907", "0102", "QCBL0001"};
      const char* text = (item >= 1 && item <= 4) ? (pro ? kProItems : kCableItems)[item - 1] : "";
      // Echoes the item number before the text: item 1 on the Pro gives "01TP20". An unknown item
      // gets its number back alone.
      Send(code, data.substr(0, 2) + text);
      break;
    }
    case 0x02:
      if (data == "1") {
        // A repeated start is acknowledged but leaves the frame schedule as it is. Any data other
        // than "1" stops the stream.
        if (!FStreaming) {
          FStreaming = true;
          FNextFrameMs = FNowMs + FPeriodMs;
        }
      } else {
        FStreaming = false;
      }
      Send(code, kAck);
      break;
    case 0x08:
      // Malformed data leaves the blade count unchanged, yet is still acknowledged.
      if (data.size() >= 2 && HexValue(data.substr(0, 2)) >= 0)
        FBlades = HexValue(data.substr(0, 2));
      Send(code, kAck);
      break;
    case 0x0B:
      ++FTares;
      FModel.Tare();
      Send(code, kAck);
      break;
    default:
      Send(code, kNak);
      break;
  }
}

// Hands over as much as fits, even part of a frame; the rest waits for the next call.
std::size_t TSimMeterII::Transmit(std::uint8_t* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n < size && !FOut.empty()) {
    buffer[n++] = FOut.front();
    FOut.pop_front();
  }
  return n;
}

// Returns the milliseconds until the next frame is due, or -1 while the stream is off.
int TSimMeterII::Advance(std::uint64_t nowMs) {
  FNowMs = nowMs;
  if (!FStreaming) return -1;
  if (FNextFrameMs == 0) FNextFrameMs = nowMs + FPeriodMs;
  // A late call sends every frame that has come due. With a 229 ms period and the next frame at
  // 229, a call at 500 sends two and returns 187. The loop needs a period above 0 to end.
  while (nowMs >= FNextFrameMs) {
    for (int i = 0; i < FFramesPerPeriod; ++i) Send(0x80, StreamPayload(FModel.Next()));
    FNextFrameMs += FPeriodMs;
  }
  return static_cast<int>(FNextFrameMs - nowMs);
}

void InstallSimulatedMeters(TSimProfile proProfile) {
  std::string proDescription = kProDescription;
  if (proProfile != TSimProfile::Steady)
    proDescription += std::string(" (") + SimProfileName(proProfile) + ")";
  usb::FT_SetVirtualDevices({
      {kProSerial, proDescription,
       [proProfile] {
         return std::make_unique<TSimMeterII>(TSimMeterII::TFraming::Pro, kStreamPeriodMs,
                                              proProfile);
       }},
      {kCableSerial, kCableDescription,
       [] { return std::make_unique<TSimMeterII>(TSimMeterII::TFraming::Cable); }},
  });
}

void RemoveSimulatedMeters() { usb::FT_SetVirtualDevices({}); }

}  // namespace grendalux::sim
