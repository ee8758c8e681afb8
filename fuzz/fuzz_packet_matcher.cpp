// The packet matcher fed arbitrary bytes under arbitrary settings, with its callers and its
// own handlers enabling, disabling, reconfiguring, adding, removing and purging packets.

#include "core/PacketMatcher.h"
#include "fuzz/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace grendalux;

namespace {

TPacketSettings SettingsFrom(fuzz::TFuzzInput& in) {
  TPacketSettings s;
  const std::uint8_t flags = in.Byte();
  s.StartCond = (flags & 1) ? TPacketStartCond::scAnyData : TPacketStartCond::scString;
  s.EndCond = static_cast<TPacketEndSet>((flags >> 1) & 3);
  s.IgnoreCase = (flags & 8) != 0;
  s.IncludeStrings = (flags & 16) != 0;
  s.AutoEnable = (flags & 32) != 0;
  s.StartString = in.Text(4);
  s.EndString = in.Text(4);
  s.PacketSize = (flags & 64) ? in.Int32() : in.Byte() % 24;
  s.TimeOut = (flags & 128) ? in.Int32() : in.Byte() % 8;
  return s;
}

struct THarness {
  explicit THarness(fuzz::TFuzzInput& in) : In(in) {
    M.SetClock([this] { return Now; });
    M.OnPacket = [this](int, const std::uint8_t* data, std::size_t size, TPacketEnd) {
      // The handler acts (feeds, removes, reconfigures) before or after reading its bytes:
      // they stay readable either way.
      const bool actFirst = In.Bit();
      if (actFirst) Act(In.Byte());
      unsigned sum = 0;
      for (std::size_t i = 0; i < size; ++i) sum += data[i];  // every byte must be readable
      Sink += sum;
      if (!actFirst) Act(In.Byte());
    };
    M.OnTimeout = [this](int) { Act(In.Byte()); };
  }

  int AnyId() {
    if (Ids.empty()) return 0;
    return Ids[In.Byte() % Ids.size()];
  }

  // One operation; from a handler as from the outside.
  void Act(std::uint8_t op) {
    if (Depth > 4) return;
    ++Depth;
    try {
      switch (op % 10) {
        case 0: {
          // Now and then more than the buffer's step, so a feed from a handler grows it.
          const std::uint8_t* bytes = nullptr;
          const std::size_t n = In.Chunk(32, &bytes);
          if (n > 0 && bytes[0] == 0xFF) {
            M.Feed(std::string(9000, static_cast<char>(n > 1 ? bytes[1] : 0)));
          } else {
            M.Feed(bytes, n);
          }
          break;
        }
        case 1:
          M.SetEnabled(AnyId(), true);
          break;
        case 2:
          M.SetEnabled(AnyId(), false);
          break;
        case 3:
          M.RemovePacket(AnyId());
          break;
        case 4:
          if (Ids.size() < 8) Ids.push_back(M.AddPacket(SettingsFrom(In)));
          break;
        case 5:
          M.SetSettings(AnyId(), SettingsFrom(In));
          break;
        case 6:
          Now += In.Byte() * 8u;
          M.CheckTimeout();
          break;
        case 7:
          M.TimerExpired();
          break;
        case 8:
          M.SetListening(In.Bit());
          break;
        case 9: {
          // Both halves of the two-step feed.
          const std::uint8_t* bytes = nullptr;
          const std::size_t n = In.Chunk(16, &bytes);
          std::uint8_t* space = M.AppendSpace(n);
          for (std::size_t i = 0; i < n; ++i) space[i] = bytes[i];
          M.Appended(n);
          break;
        }
      }
    } catch (const TPacketMatchError& e) {
      if (e.ErrorCode > ecStartStringEmpty || e.ErrorCode < ecPacketTooLong) std::abort();
    } catch (const std::out_of_range&) {
      // a removed or unknown packet id
    }
    --Depth;
  }

  fuzz::TFuzzInput& In;
  TPacketMatcher M;
  std::vector<int> Ids;
  std::uint64_t Now = 0;
  unsigned Sink = 0;
  int Depth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TFuzzInput in(data, size);
  THarness h(in);
  const int packets = 1 + in.Byte() % 3;
  for (int k = 0; k < packets; ++k) h.Ids.push_back(h.M.AddPacket(SettingsFrom(in)));
  for (const int id : h.Ids) {
    try {
      h.M.SetEnabled(id, true);
    } catch (const TPacketMatchError&) {
    }
  }
  while (!in.Empty()) h.Act(in.Byte());
  if (h.M.InEvent()) std::abort();  // every event ended
  return 0;
}
