// The second-generation receive path on arbitrary bytes: frames cut by a packet matcher set
// up as the protocol thread sets it up (":" or ">" to a carriage return), parsed for code,
// checksum and payload, then decoded as a stream reading (turned into a sample as the window
// does) or a device-information item.

#include "core/Channels.h"
#include "core/PacketMatcher.h"
#include "fuzz/FuzzInput.h"
#include "link/UsbInterfaceThread.h"
#include "link/UsbProtocolThread.h"
#include "platform/Win1252.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace grendalux;

namespace {

void CheckFrame(const QString& text, TConnectionKind kind) {
  const TParsedFrame frame = ParseFrameText(text);
  if (frame.Result != kResultOk && frame.Result != kResultChecksum) std::abort();
  if (frame.Payload.size() > kBlockTextMax) std::abort();
  if (frame.Code == kStreamCode) {
    const TDataReadings r = DecodeStreamPayload(frame.Payload);
    for (double v :
         {r.Volts, r.Amps, r.Aux, r.Temp1, r.Temp2, r.Thrust, r.Watts, r.AmpHours, r.WattHours})
      if (!std::isfinite(v)) std::abort();
    const TSample s = ReadingsToSample(r, kind);
    if (!std::isfinite(s.Volts) || !std::isfinite(s.Watts)) std::abort();
  } else {
    const TDeviceInfoItem info = DecodeDeviceInfo(frame.Payload);
    if (info.Text.size() > DeviceInfoTextLength(info.Item)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TFuzzInput in(data, size);
  const bool pro = in.Bit();
  const TConnectionKind kind = pro ? ckProMeter : ckUsbCable;

  TPacketMatcher matcher;
  std::uint64_t now = 0;
  matcher.SetClock([&] { return now; });
  TPacketSettings settings;
  settings.StartString = pro ? ":" : ">";
  settings.EndCond = EndBit(ecString);
  settings.EndString = "\r";
  settings.IncludeStrings = false;
  settings.TimeOut = kReplyTicks;
  const int id = matcher.AddPacket(settings);
  matcher.OnPacket = [&](int, const std::uint8_t* frame, std::size_t n, TPacketEnd) {
    CheckFrame(FromAnsi(reinterpret_cast<const char*>(frame), n), kind);
  };
  // The protocol thread re-enables its packet from inside the time-out.
  matcher.OnTimeout = [&](int which) { matcher.SetEnabled(which, true); };
  matcher.SetEnabled(id, true);
  while (!in.Empty()) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t n = in.Chunk(96, &bytes);
    matcher.Feed(bytes, n);
    now += in.Byte() * 4;  // sometimes past the reply time-out
    matcher.CheckTimeout();
  }
  return 0;
}
