#pragma once
// Simulated second-generation meters, speaking the ASCII hex protocol: a Tolvandrimeter Pro
// (":" framing, 250000 baud) and a meter behind a Quandrelo USB Cable ("<" requests, ">"
// replies, 19200 baud). They answer the device-information items, start and stop their
// measurement stream (a frame every 229 ms while on), tare, and accept settings.

#include "usb/FtLayer.h"

#include <cstdint>
#include <deque>
#include <string>

namespace grendalux::sim {

constexpr const char* kProSerial = "QPRO0001";
constexpr const char* kProDescription = "Tolvandrimeter Pro";
constexpr const char* kCableSerial = "QCBL0001";
constexpr const char* kCableDescription = "Quandrelo USB Cable";
constexpr int kStreamPeriodMs = 229;

class TSimMeterII : public usb::IFtVirtualDevice {
 public:
  enum class TFraming { Pro, Cable };
  explicit TSimMeterII(TFraming framing, std::uint32_t periodMs = kStreamPeriodMs);

  void Receive(const std::uint8_t* data, std::size_t size) override;
  std::size_t Transmit(std::uint8_t* buffer, std::size_t size) override;
  [[nodiscard]] std::size_t Pending() const override { return FOut.size(); }
  int Advance(std::uint64_t nowMs) override;
  void SetBaud(std::uint32_t baud) override { FBaud = baud; }

  [[nodiscard]] bool Streaming() const { return FStreaming; }
  [[nodiscard]] int Blades() const { return FBlades; }
  [[nodiscard]] int Tares() const { return FTares; }

  // The frame for a code and payload: start, code, payload, checksum, carriage return.
  static std::string Frame(char start, int code, const std::string& payload);
  // The stream payload (58 hex digits) of frame number n.
  static std::string StreamPayload(std::uint64_t n, int tares);

 private:
  void HandleRequest(const std::string& body);
  void Send(int code, const std::string& payload);
  [[nodiscard]] bool BaudMatches() const;

  TFraming FFraming;
  std::uint32_t FPeriodMs;
  std::uint32_t FBaud = 0;
  std::string FLine;
  bool FInFrame = false;
  std::deque<std::uint8_t> FOut;
  bool FStreaming = false;
  std::uint64_t FNextFrameMs = 0;
  std::uint64_t FFrameCount = 0;
  std::uint64_t FNowMs = 0;
  int FBlades = 2;
  int FTares = 0;
};

// Registers both simulated meters with the FT layer (demo mode and tests) / removes them.
void InstallSimulatedMeters();
void RemoveSimulatedMeters();

}  // namespace grendalux::sim
