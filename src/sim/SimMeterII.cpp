#include "sim/SimMeterII.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace grendalux::sim {

namespace {

std::string Hex(std::uint64_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out;
}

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

unsigned Sum(const std::string& s) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  return sum & 0xFF;
}

}  // namespace

TSimMeterII::TSimMeterII(TFraming framing, std::uint32_t periodMs)
    : FFraming(framing), FPeriodMs(periodMs) {}

bool TSimMeterII::BaudMatches() const {
  // A meter on the wrong bit rate hears only noise.
  return FBaud == (FFraming == TFraming::Pro ? 250000u : 19200u);
}

std::string TSimMeterII::Frame(char start, int code, const std::string& payload) {
  const std::string body = Hex(static_cast<std::uint64_t>(code) & 0xFF, 2) + payload;
  return std::string(1, start) + body + Hex(Sum(body), 2) + "\r";
}

std::string TSimMeterII::StreamPayload(std::uint64_t n, int tares) {
  const double t = static_cast<double>(n) * kStreamPeriodMs / 1000.0;
  const auto volts = static_cast<std::uint32_t>(11100 + 400 * std::sin(t / 3));  // mV
  const auto amps = static_cast<std::int32_t>(2500 + 1500 * std::sin(t / 2));    // cA
  const auto temp1 = static_cast<std::uint32_t>(250 + 20 * std::sin(t / 10));    // 0.1 C
  const auto temp2 = static_cast<std::uint32_t>(260 + 15 * std::cos(t / 10));
  const auto thrust = static_cast<std::int32_t>(5000 + 800 * std::sin(t / 2)) - 50 * tares;
  const auto watts = static_cast<std::int32_t>(static_cast<double>(volts) * amps / 100000.0);
  const auto rpm = static_cast<std::uint32_t>(6000 + 2000 * std::sin(t / 2));
  const auto ampHours = static_cast<std::uint32_t>(n * 2);   // mAh
  const auto wattHours = static_cast<std::uint32_t>(n * 3);  // 0.1 Wh
  return Hex(volts, 4) + Hex(static_cast<std::uint32_t>(amps), 8) + Hex(0, 4) + Hex(temp1, 4) +
         Hex(temp2, 4) + Hex(static_cast<std::uint32_t>(thrust), 8) +
         Hex(static_cast<std::uint16_t>(watts), 4) + Hex(rpm, 4) + Hex(ampHours, 8) +
         Hex(wattHours, 8) + Hex(0, 2);
}

void TSimMeterII::Send(int code, const std::string& payload) {
  const std::string f = Frame(FFraming == TFraming::Pro ? ':' : '>', code, payload);
  FOut.insert(FOut.end(), f.begin(), f.end());
}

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
  if (body.size() < 4) return;
  const std::string content = body.substr(0, body.size() - 2);
  const int code = HexValue(content.substr(0, 2));
  if (code < 0) return;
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
      Send(code, data.substr(0, 2) + text);
      break;
    }
    case 0x02:
      if (data == "1") {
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
      if (data.size() >= 2 && HexValue(data.substr(0, 2)) >= 0)
        FBlades = HexValue(data.substr(0, 2));
      Send(code, kAck);
      break;
    case 0x0B:
      ++FTares;
      Send(code, kAck);
      break;
    default:
      Send(code, kNak);
      break;
  }
}

std::size_t TSimMeterII::Transmit(std::uint8_t* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n < size && !FOut.empty()) {
    buffer[n++] = FOut.front();
    FOut.pop_front();
  }
  return n;
}

int TSimMeterII::Advance(std::uint64_t nowMs) {
  FNowMs = nowMs;
  if (!FStreaming) return -1;
  if (FNextFrameMs == 0) FNextFrameMs = nowMs + FPeriodMs;
  while (nowMs >= FNextFrameMs) {
    Send(0x80, StreamPayload(FFrameCount++, FTares));
    FNextFrameMs += FPeriodMs;
  }
  return static_cast<int>(FNextFrameMs - nowMs);
}

void InstallSimulatedMeters() {
  usb::FT_SetVirtualDevices({
      {kProSerial, kProDescription,
       [] { return std::make_unique<TSimMeterII>(TSimMeterII::TFraming::Pro); }},
      {kCableSerial, kCableDescription,
       [] { return std::make_unique<TSimMeterII>(TSimMeterII::TFraming::Cable); }},
  });
}

void RemoveSimulatedMeters() { usb::FT_SetVirtualDevices({}); }

}  // namespace grendalux::sim
