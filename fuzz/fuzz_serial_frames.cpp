// The first-generation path on arbitrary bytes: bursts judged for their version, then frames
// cut by a packet matcher set up as the link sets it up, checked and decoded.

#include "core/PacketMatcher.h"
#include "fuzz/FuzzInput.h"
#include "link/SerialMeterLink.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace grendalux;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TFuzzInput in(data, size);
  // Negotiation: a few bursts, each judged whole.
  char version = 0;
  for (int burst = 0; burst < 3 && !in.Empty(); ++burst) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t n = in.Chunk(kCollectLimit, &bytes);
    const char v = BurstVersion(bytes, static_cast<int>(n));
    if (v != 0 && v != kVersionA && v != kVersionB) std::abort();
    if (v != 0) version = v;
  }
  if (version == 0) version = in.Bit() ? kVersionA : kVersionB;
  const int frameSize = FrameSizeOfVersion(version);

  TPacketMatcher matcher;
  std::uint64_t now = 0;
  matcher.SetClock([&] { return now; });
  TPacketSettings settings;
  settings.StartString = std::string(1, static_cast<char>(kFrameStart));
  settings.EndCond = EndBit(ecPacketSize);
  settings.IncludeStrings = true;
  settings.PacketSize = frameSize;
  settings.TimeOut = 3;
  const int id = matcher.AddPacket(settings);
  matcher.OnPacket = [&](int, const std::uint8_t* frame, std::size_t n, TPacketEnd) {
    if (static_cast<int>(n) != frameSize || frame[0] != kFrameStart) std::abort();
    if (frame[1] != static_cast<std::uint8_t>(version) || !FrameChecksumOk(frame, frameSize))
      return;
    const TSample s = DecodeFrame(frame, version);
    if (!std::isfinite(s.Volts) || !std::isfinite(s.Amps)) std::abort();
  };
  matcher.OnTimeout = [&](int which) { matcher.SetEnabled(which, true); };
  matcher.SetEnabled(id, true);
  while (!in.Empty()) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t n = in.Chunk(48, &bytes);
    matcher.Feed(bytes, n);
    now += in.Byte();  // sometimes long enough for the frame's time-out
    matcher.CheckTimeout();
  }
  return 0;
}
